// The person cache: acquiring and releasing resources by name, by tech-name id and,
// for the hero, by outfit or wear key.
#include "gamedata/PersonDataContainer.h"

#include "gamedata/WearManager.h"
#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/NameTable.h"
#include "runtime/Sprite.h"
#include "runtime/api/IWearManager.h"

#include <cstdio>
#include <cstring>

// The name buffer is kept by pointer and never freed here, so it must outlive the container. A
// table that could not be allocated leaves m_pTechNames null, which each later lookup checks for.
CPersonDataContainer::CPersonDataContainer(char* nameBuffer) : m_pName(nameBuffer)
{
    m_pTechNames = SYS_NEW CNameTable(8);
    if (m_pTechNames != nullptr)
        m_pTechNames->LoadSDB("sdb\\persons\\technames.sdb");
}

CPersonDataContainer::~CPersonDataContainer()
{
    // The host releases everything before the libraries go; whatever a pass that
    // ended early left behind is freed here rather than lost.
    ReleaseAll();
    delete m_pTechNames;
}

SPersonData* CPersonDataContainer::NewRecord(const char* name)
{
    SPersonData* record = SYS_NEW SPersonData{};
    if (record == nullptr)
        return nullptr;
    record->m_name.Assign(name);
    for (int32_t& sound : record->m_sounds)
        sound = -1;
    record->m_reloadSounds = 1;
    return record;
}

// Also takes an animation whose reading stopped halfway: LoadStateAnimation starts it zeroed, so
// parts not yet read are null.
void CPersonDataContainer::FreeAnimation(SPersonAnim* anim)
{
    if (anim == nullptr)
        return;
    delete anim->m_pSprite;
    delete anim->m_pShadow;
    SysFree(anim->m_pFrameData);
    SysFree(anim->m_pShadowData);
    delete anim;
}

int CPersonDataContainer::FreeContainer(SPersonData** record)
{
    if (record == nullptr || *record == nullptr)
        return 1;
    SPersonData* data = *record;
    for (int slot = 0; slot < PERSON_ANIMATION_COUNT; ++slot)
    {
        // A borrowed slot points at another slot's animation, which is freed through its owner.
        // With RT_STAY borrowed from TB_STAY, freeing both would delete one animation twice.
        if (!data->m_borrowed[slot])
            FreeAnimation(data->m_anims[slot]);
        data->m_anims[slot] = nullptr;
    }
    SysFree(data->m_pFootprint);
    delete data;
    *record = nullptr;
    return 1;
}

SPersonData* CPersonDataContainer::FindCached(const char* name) const
{
    uintptr_t value = 0;
    if (name == nullptr || !m_cache.Lookup(name, &value))
        return nullptr;
    return reinterpret_cast<SPersonData*>(value);
}

// A hit only raises the count. A miss builds the record through InitContainer and caches it with a
// count of 1. A failed build or an exception leaves the cache as it was, so the next request tries
// again.
SPersonData* CPersonDataContainer::AcquireByName(const char* name)
{
    if (SPersonData* cached = FindCached(name))
    {
        ++cached->m_refCount;
        return cached;
    }
    SPersonData* record = nullptr;
    if (!InitContainer(name, &record) || record == nullptr)
        return nullptr;
    record->m_refCount = 1;
    m_cache.Set(name, reinterpret_cast<uintptr_t>(record));
    return record;
}

SPersonData* CPersonDataContainer::AcquirePerson(const char* name, int32_t* id)
{
    if (name == nullptr)
        return nullptr;
    SPersonData* record = AcquireByName(name);
    // The id is written even when no record could be loaded, and is -1 for a name absent from the
    // tech names. A null name returns earlier and leaves *id untouched.
    if (id != nullptr)
    {
        int32_t found = -1;
        *id = m_pTechNames != nullptr && m_pTechNames->GetId(name, &found) ? found : -1;
    }
    if (record != nullptr)
        LoadSoundShader(record);
    return record;
}

// Unlike AcquirePerson, this does not call LoadSoundShader.
SPersonData* CPersonDataContainer::AcquirePersonById(int32_t id)
{
    char name[NAME_SIZE];
    if (m_pTechNames == nullptr || !m_pTechNames->GetName(static_cast<uint32_t>(id), name, sizeof(name)))
        return nullptr;
    return AcquireByName(name);
}

// The key works both ways: with a desc it is computed and written back, without one the caller's
// key selects the outfit. At least one of the two must be given.
SPersonData* CPersonDataContainer::AcquireHero(SWearDesc* desc, uint32_t* key)
{
    if (m_pWearManager == nullptr)
        return nullptr;
    uint32_t localKey = 0;
    if (key == nullptr)
    {
        if (desc == nullptr)
            return nullptr;
        key = &localKey;
    }
    if (desc != nullptr)
        *key = m_pWearManager->PackKey(desc);
    // The longest text, "-2147483648", needs 12 bytes with its terminator. The key is printed as
    // signed, so 0xFFFFFFFF is cached under "-1".
    char name[16];
    std::snprintf(name, sizeof(name), "%d", static_cast<int32_t>(*key));

    SPersonData* record = FindCached(name);
    if (record != nullptr)
        ++record->m_refCount;
    else
    {
        // m_pWearDesc may point at this local, so every way out of the branch must clear it.
        SWearDesc unpacked{};
        m_pWearDesc = desc;
        if (desc == nullptr && m_pWearManager->UnpackKey(*key, &unpacked))
            m_pWearDesc = &unpacked;
        // The key is also the id of its text, so a hero travels like any person.
        int32_t known = -1;
        // Releasing a hero drops its record but keeps its tech name. When the same outfit is built
        // again Add may refuse the known name, and finding it with GetId is then enough.
        if (m_pTechNames == nullptr || (!m_pTechNames->Add(name, *key) && !m_pTechNames->GetId(name, &known)))
        {
            m_pWearDesc = nullptr;
            throw CException("Где Dorun?...");
        }
        try
        {
            record = AcquireByName(name);
        }
        catch (...)
        {
            m_pWearDesc = nullptr;
            throw;
        }
        m_pWearDesc = nullptr;
    }
    // Outside the client the hero's sounds are registered for the server's registry.
    if (GetExecContext() != EXEC_CLIENT && record != nullptr)
    {
        record->m_reloadSounds = 1;
        LoadSoundShader(record);
    }
    return record;
}

void CPersonDataContainer::ReleasePersonById(int32_t id)
{
    char name[NAME_SIZE];
    if (m_pTechNames == nullptr || !m_pTechNames->GetName(static_cast<uint32_t>(id), name, sizeof(name)))
        return;
    ReleasePerson(name);
}

// Each acquire needs one release: after two acquires the first call lowers the count to 1 and
// returns, the second reaches 0 and frees the record. Unknown names are ignored.
void CPersonDataContainer::ReleasePerson(const char* name)
{
    SPersonData* record = FindCached(name);
    if (record == nullptr)
        return;
    if (--record->m_refCount > 0)
        return;
    // The entry goes first, so the table never holds a freed record and a name that lies inside
    // the record is still readable.
    m_cache.Remove(name);
    FreeContainer(&record);
}

// Frees records whatever their count, so pointers still held by callers become invalid. The tech
// names stay, and ids keep their meaning.
void CPersonDataContainer::ReleaseAll()
{
    uintptr_t* values = nullptr;
    uint32_t count = m_cache.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
    {
        SPersonData* record = reinterpret_cast<SPersonData*>(values[i]);
        // Only the local copy is nulled; the table keeps the old pointers until Clear below.
        FreeContainer(&record);
    }
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    m_cache.Clear();
}

// Only sets the flag. LoadSoundShader is next called when a record is acquired through
// AcquirePerson, or through AcquireHero outside the client.
void CPersonDataContainer::MarkAllForReload()
{
    uintptr_t* values = nullptr;
    uint32_t count = m_cache.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
        reinterpret_cast<SPersonData*>(values[i])->m_reloadSounds = 1;
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
}

const char* CPersonDataContainer::GetTechName(int32_t id)
{
    // One buffer serves every call, so the returned text lasts only until the next one. An unknown
    // id gives an empty string, not null.
    static char s_name[NAME_SIZE];
    if (m_pTechNames == nullptr || !m_pTechNames->GetName(static_cast<uint32_t>(id), s_name, sizeof(s_name)))
        s_name[0] = '\0';
    return s_name;
}
