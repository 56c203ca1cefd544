// The game start mailbox between the client library and Server.
#include "host/HostStartInfo.h"

#include "runtime/TextCopy.h"

#include <cstring>

// Keeps the data for starting a level until the other side collects it: a time with its valid
// flag, an area name, a transition target, two switches and a list of names with counts. Setters
// copy what they are given, and the text getters return pointers into the object, so their text
// changes with the next Reset or setter.
CHostStartInfo* g_pStartInfo = nullptr;

// The initializer list sets just the two members that Reset leaves alone.
CHostStartInfo::CHostStartInfo() : m_bRandomArea(0), m_transitionTarget{0, 0}
{
    Reset();
}

CHostStartInfo::~CHostStartInfo()
{
    Reset();
}

// The random-area switch and the transition target outlive a reset; hostile goes back to 1, not 0.
void CHostStartInfo::Reset()
{
    m_bHostile = 1;
    m_bValid = 0;
    m_areaName[0] = '\0';
    m_personCount = 0;
    std::memset(m_personNames, 0, sizeof(m_personNames));
    std::memset(m_personCounts, 0, sizeof(m_personCounts));
    std::memset(&m_startTime, 0, sizeof(m_startTime));
}

int32_t CHostStartInfo::GetTime(SGameTime* out)
{
    if (out != nullptr)
        *out = m_startTime;
    // The time is copied out even when the result is 0, so callers must check the result before
    // using it.
    return m_bValid;
}

void CHostStartInfo::SetTime(const SGameTime* time)
{
    // A null time still marks the mailbox valid and keeps the time already stored.
    m_bValid = 1;
    if (time != nullptr)
        m_startTime = *time;
}

void CHostStartInfo::ClearValid()
{
    m_bValid = 0;
}

void CHostStartInfo::GetTransitionTarget(int32_t out[2])
{
    out[0] = m_transitionTarget[0];
    out[1] = m_transitionTarget[1];
}

void CHostStartInfo::SetTransitionTarget(const int32_t target[2])
{
    m_transitionTarget[0] = target[0];
    m_transitionTarget[1] = target[1];
}

void CHostStartInfo::SetHostile(int32_t hostile)
{
    m_bHostile = hostile;
}

int32_t CHostStartInfo::IsHostile()
{
    return m_bHostile;
}

void CHostStartInfo::SetRandomArea(int32_t random)
{
    m_bRandomArea = random;
}

int32_t CHostStartInfo::IsRandomArea()
{
    return m_bRandomArea;
}

void CHostStartInfo::SetAreaName(const char* name)
{
    CopyCut(m_areaName, sizeof(m_areaName), name != nullptr ? name : "");
}

const char* CHostStartInfo::GetAreaName()
{
    return m_areaName;
}

void CHostStartInfo::AddNamedCount(const char* name, int32_t count)
{
    if (m_personCount >= MAX_NAMED_COUNTS)
        return;
    if (name == nullptr)
        name = "";
    // Equal names share one entry: adding 2 and then 3 under one name leaves a single count of 5.
    for (int32_t i = 0; i < m_personCount; ++i)
    {
        if (std::strcmp(m_personNames[i], name) == 0)
        {
            m_personCounts[i] += count;
            return;
        }
    }
    CopyCut(m_personNames[m_personCount], PERSON_NAME_SIZE, name);
    m_personCounts[m_personCount] = count;
    ++m_personCount;
}

int32_t CHostStartInfo::GetNamedCountCount()
{
    return m_personCount;
}

int32_t CHostStartInfo::GetNamedCountValue(int32_t index)
{
    return index >= 0 && index < m_personCount ? m_personCounts[index] : 0;
}

// Null marks an index outside the list, which a count of 0 alone cannot show.
const char* CHostStartInfo::GetNamedCountName(int32_t index)
{
    return index >= 0 && index < m_personCount ? m_personNames[index] : nullptr;
}
