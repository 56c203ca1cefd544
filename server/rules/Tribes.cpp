// The tribes: the tribes file read at a game's reset, the relation table, and the
// savegame block they travel in.
#include "server/rules/Tribes.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/MemStream.h"
#include "runtime/Script.h"
#include "server/world/PersonScript.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

CTribes* g_pTribes = nullptr;

namespace
{
// Names the server keeps are cut to this many characters.
constexpr uint32_t MAX_NAME = 259;

// The script's text goes back to the memory manager whatever the reading throws.
struct SScriptGuard
{
    CScript& script;
    ~SScriptGuard() { script.Free(); }
};

// n rows of n bytes, each NEUTRAL, behind an array of n row pointers; null when
// refused.
int8_t** NewRows(int32_t count)
{
    auto** rows =
        static_cast<int8_t**>(SysAlloc(sizeof(int8_t*) * static_cast<size_t>(count == 0 ? 1 : count)));
    if (rows == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        rows[i] = static_cast<int8_t*>(SysAlloc(static_cast<size_t>(count)));
        if (rows[i] == nullptr)
        {
            for (int32_t j = 0; j < i; ++j)
                SysFree(rows[j]);
            SysFree(rows);
            return nullptr;
        }
        std::memset(rows[i], NEUTRAL, static_cast<size_t>(count));
    }
    return rows;
}

bool InRange(int32_t id, int32_t count)
{
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(count);
}

struct SSavedTribe
{
    uint32_t m_id;
    std::string m_name;
};
} // namespace

CTribes::CTribes() = default;

CTribes::~CTribes()
{
    Clear();
}

void CTribes::Clear()
{
    if (m_ppRows != nullptr)
    {
        for (int32_t i = 0; i < m_count; ++i)
            SysFree(m_ppRows[i]);
        SysFree(m_ppRows);
        m_ppRows = nullptr;
    }
    m_names.Clear();
    m_count = 0;
}

void CTribes::Init()
{
    CScript script;
    if (!script.LoadFile(FILE_NAME))
        throw CException(FormatTemp("CTribes::Init() - скрипт '%s' не найден", FILE_NAME));
    SScriptGuard guard{script};
    Clear();
    if (!script.FindToken("Tribes:", 1, 1))
        throw CException(FormatTemp("CTribes::Init(): Token '%s' not found", "Tribes:"));
    script.ExpectToken("{");
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script.GetToken(token, 0);
        if (std::strcmp(token, "}") == 0 || (token[0] == '\0' && script.AtEnd()))
            break;
        // A savegame holds at most this many; a longer list could not come back.
        // Names without rows would make a table no block can hold: none stays.
        if (m_count >= MAX_TRIBES)
        {
            Clear();
            throw CException(FormatTemp("CTribes::Init(): more than %d tribes", MAX_TRIBES));
        }
        m_names.Add(token, static_cast<uint32_t>(m_count));
        ++m_count;
    }
    m_ppRows = NewRows(m_count);
    if (m_ppRows == nullptr)
    {
        m_names.Clear();
        m_count = 0;
        throw CException("CTribes::Init(): out of memory");
    }
    for (int32_t i = 0; i < m_count; ++i)
    {
        const char* name = m_names.GetNamePtr(static_cast<uint32_t>(i));
        const std::string section = FormatTemp("[%s]", name != nullptr ? name : "");
        if (!script.FindToken(section.c_str(), 1, 1))
            throw CException(FormatTemp("CTribes::Init(): Token %s not found", section.c_str()));
        script.ExpectToken("{");
        for (;;)
        {
            script.GetToken(token, 0);
            if (std::strcmp(token, "}") == 0)
                break;
            int32_t other = -1;
            if (!m_names.GetId(token, &other) || !InRange(other, m_count))
                throw CException(FormatTemp("Не найден токен: %s", token));
            char word[CScript::BUFFER_SIZE];
            script.GetDelimited(word, '"');
            // A later pair for the same tribe wins.
            m_ppRows[i][other] = static_cast<int8_t>(ParseRelation(word));
        }
        // Whatever the section says of the tribe itself.
        m_ppRows[i][i] = GOOD;
    }
}

ERelation CTribes::GetRelation(int32_t a, int32_t b) const
{
    if (!InRange(a, m_count) || !InRange(b, m_count) || m_ppRows == nullptr)
        return NEUTRAL;
    return static_cast<ERelation>(m_ppRows[a][b]);
}

int32_t CTribes::SetRelation(int32_t a, int32_t b, ERelation value)
{
    if (a == b || !InRange(a, m_count) || !InRange(b, m_count) || m_ppRows == nullptr)
        return 0;
    m_ppRows[a][b] = static_cast<int8_t>(value);
    return 1;
}

int32_t CTribes::SetRelationRow(int32_t a, ERelation value)
{
    if (!InRange(a, m_count) || m_ppRows == nullptr)
        return 0;
    for (int32_t b = 0; b < m_count; ++b)
        if (b != a)
            m_ppRows[a][b] = static_cast<int8_t>(value);
    return 1;
}

int32_t CTribes::GetTribeId(const char* name)
{
    int32_t id = 0;
    return m_names.GetId(name, &id) ? id : 0;
}

void CTribes::GetTribeName(int32_t id, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (id < 0 || !m_names.GetName(static_cast<uint32_t>(id), out, size))
        out[0] = '\0';
}

void CTribes::Save(CMemStream* stream)
{
    stream->WriteLong(m_count);
    m_names.First();
    uint32_t id = 0;
    char name[MAX_NAME + 1];
    while (m_names.Next(&id, name, sizeof(name)))
    {
        stream->WriteLong(static_cast<int32_t>(id));
        stream->WriteString(name);
    }
    for (int32_t i = 0; i < m_count && m_ppRows != nullptr; ++i)
        stream->Write(m_ppRows[i], static_cast<uint32_t>(m_count));
}

bool CTribes::Load(CMemStream* stream)
{
    const uint32_t position = stream->GetPosition();
    const uint32_t size = stream->GetSize();
    CByteReader reader(stream->GetData() + (position < size ? position : size),
                       position < size ? size - position : 0);
    // The whole block is checked before anything of the table changes: a count no
    // savegame can hold, entries or rows that run past the block, or ids that do
    // not name the rows once each refuse it.
    uint32_t count = 0;
    if (!reader.ReadU32(count) || count > static_cast<uint32_t>(MAX_TRIBES))
        return false;
    std::vector<SSavedTribe> tribes(count);
    std::vector<bool> seen(count, false);
    for (SSavedTribe& tribe : tribes)
    {
        uint32_t length = 0;
        if (!reader.ReadU32(tribe.m_id) || tribe.m_id >= count || seen[tribe.m_id] ||
            !reader.ReadU32(length) || length > reader.Remaining())
            return false;
        seen[tribe.m_id] = true;
        const char* text = reinterpret_cast<const char*>(reader.Current());
        tribe.m_name.assign(text, strnlen(text, std::min(length, MAX_NAME)));
        reader.Skip(length);
    }
    if (reader.Remaining() < static_cast<size_t>(count) * count)
        return false;

    const int32_t n = static_cast<int32_t>(count);
    int8_t** rows = NewRows(n);
    if (rows == nullptr)
        return false;
    Clear();
    m_ppRows = rows;
    for (const SSavedTribe& tribe : tribes)
        m_names.Add(tribe.m_name.c_str(), tribe.m_id);
    for (int32_t i = 0; i < n; ++i)
        reader.ReadBytes(m_ppRows[i], count);
    m_count = n;
    stream->Seek(static_cast<int32_t>(position + reader.Position()), 0);
    return true;
}
