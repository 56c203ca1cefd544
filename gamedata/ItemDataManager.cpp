// The item registry and the reader of ".itm" item files.
//
// An .itm file, little-endian u32 words; a string is a u32 length and that many
// bytes without terminator (its text ends at its first zero byte):
//   version (1 to 4: compared with 2, 3 and 4 only, so 0 reads as 1, above 4 as 4)
//   4 bytes never read
//   type, flags, stack limit
//   string picture A, string picture B (extensions dropped), animated
//   string text                                   version 4 and later
//   param1, weight, param3, blow cost, param5, param6, armour class
//   hit bonus                                     version 2 and later
//   param9                                        version 3 and later (else -1)
//   string shot effect                            version 4 and later, flags & 0x10
//   requirements: level, strength, wisdom, constitution, intelligence, perception,
//     dexterity (not the record's order)
//   the type block: 0 to 9 words by type
//   special count n, then n times: id, value, flags, window, and an extra word
//     only when flags & 0x200 (else the extra is -1)
// The file comes from archives and updates, so every read is bounded: a string
// keeps at most 259 characters (the rest skipped), reads past the end give 0 or an
// empty text, and the special count is capped at what the remaining bytes hold.
#include "gamedata/ItemDataManager.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/TextCopy.h"
#include "runtime/api/IFileSystem.h"
#include "runtime/api/ItemSpecials.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t TEXT_BUFFER = 260;
// The animated picture's name is picture B's with "a_" inserted.
constexpr uint32_t MAX_ANIM_SOURCE = TEXT_BUFFER - 1 - 2;
constexpr uint32_t SPECIAL_FILE_SIZE = 16;
constexpr uint32_t TRANSPARENT_COLOUR = 0xff00ff;
constexpr uint32_t FLAG_RANGED = 0x10;
const char* const kNotIndexed = "Ресурс был зарегистрирован, но не идексирован";

uint32_t Word(CByteReader& reader)
{
    uint32_t value = 0;
    reader.ReadU32(value);
    return value;
}

// A string into a 260-byte buffer: at most 259 characters, ending at its first
// zero byte; the rest of it is skipped. A string that runs past the end of the
// file reads as empty and ends the file.
void ReadText(CByteReader& reader, char (&out)[TEXT_BUFFER])
{
    out[0] = '\0';
    uint32_t length = 0;
    if (!reader.ReadU32(length))
        return;
    if (length > reader.Remaining())
    {
        reader.Skip(reader.Remaining());
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(reader.Current());
    std::size_t text = strnlen(bytes, length);
    CopyCut(out, sizeof(out), bytes, text);
    reader.Skip(length);
}

void CutAtLastDot(char* text)
{
    char* dot = std::strrchr(text, '.');
    if (dot != nullptr)
        *dot = '\0';
}

// How many type words each type's group has (version 2 and later for potions and
// food: a version-1 file has none).
uint32_t TypeWordCount(uint32_t type, uint32_t version)
{
    switch (type)
    {
    case T_CROSIER:
        return 9;
    case T_AMMO:
    case T_BOLTS:
    case T_ARROWS:
    case T_BOOK:
        return 1;
    case T_POTIONS:
    case T_FOOD:
        return version >= 2 ? 2 : 0;
    case T_ROLLS:
        return 2;
    case T_RECIPE:
        return 3;
    case T_BRACELET:
    case T_AMULET:
    case T_RING:
    case T_MONEY:
    case T_MATERIAL:
    case T_REAGENT:
    case T_QUEST_ITEM:
    case T_GARBAGE:
        return 0;
    default:
        return 6;
    }
}

// A ".." component would reach outside "items\res".
bool LeavesItsFolder(const char* name)
{
    const char* part = name;
    for (const char* p = name;; ++p)
    {
        if (*p == '\\' || *p == '/' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            part = p + 1;
        }
    }
}

[[noreturn]] void ThrowPicture(const char* resourceName)
{
    throw CException(FormatTemp("Не могу загрузить спрайт: '%s'", resourceName));
}
} // namespace

CItemSpriteLoader::~CItemSpriteLoader()
{
    uintptr_t* values = nullptr;
    uint32_t count = m_pictures.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* entry = reinterpret_cast<SItemSprite*>(values[i]);
        FreeSprite(&entry);
    }
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    m_pictures.Clear();
}

int CItemSpriteLoader::LoadSprite(const char* name, SItemSprite** out)
{
    char resource[TEXT_BUFFER + 16];
    std::snprintf(resource, sizeof(resource), "items\\res\\%s", name);
    *out = nullptr;
    if (LeavesItsFolder(name))
        ThrowPicture(resource);
    auto* entry = SYS_NEW SItemSprite{0, nullptr};
    if (entry == nullptr)
        ThrowPicture(resource);
    entry->m_pSprite = SYS_NEW CSprite;
    if (entry->m_pSprite == nullptr ||
        entry->m_pSprite->Load(resource, GetHostLink().pPixelFormat, TRANSPARENT_COLOUR,
                               static_cast<int>(*m_pKeepCompressed)) != 0)
    {
        FreeSprite(&entry);
        ThrowPicture(resource);
    }
    *out = entry;
    return 1;
}

int CItemSpriteLoader::FreeSprite(SItemSprite** sprite)
{
    if (*sprite != nullptr)
    {
        delete (*sprite)->m_pSprite;
        delete *sprite;
    }
    *sprite = nullptr;
    return 1;
}

CSprite* CItemSpriteLoader::Acquire(const char* name)
{
    uintptr_t value = 0;
    if (m_pictures.Lookup(name, &value))
    {
        auto* entry = reinterpret_cast<SItemSprite*>(value);
        ++entry->m_refCount;
        return entry->m_pSprite;
    }
    SItemSprite* entry = nullptr;
    LoadSprite(name, &entry);
    entry->m_refCount = 1;
    m_pictures.Set(name, reinterpret_cast<uintptr_t>(entry));
    if (m_pictures.FindEntry(name) == nullptr)
    {
        // The map could not take it: nothing would ever free the picture.
        FreeSprite(&entry);
        throw CException(FormatTemp("Не могу загрузить спрайт: '%s'", name));
    }
    return entry->m_pSprite;
}

void CItemSpriteLoader::Release(const char* name)
{
    uintptr_t value = 0;
    if (name == nullptr || !m_pictures.Lookup(name, &value))
        return;
    auto* entry = reinterpret_cast<SItemSprite*>(value);
    if (--entry->m_refCount == 0)
    {
        FreeSprite(&entry);
        m_pictures.Remove(name);
    }
}

CItemDataManager::CItemDataManager() : m_sprites(&m_keepCompressed), m_indexTable(8) {}

CItemDataManager::~CItemDataManager()
{
    // Records still registered go too, with their pictures, before the maps do.
    uintptr_t* values = nullptr;
    uint32_t count = m_records.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
        ReleaseRecord(reinterpret_cast<SItemRecord*>(values[i]));
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    m_records.Clear();
}

void CItemDataManager::ReleaseRecord(SItemRecord* record)
{
    if (record == nullptr)
        return;
    m_sprites.Release(record->m_spriteNameA);
    m_sprites.Release(record->m_spriteNameB);
    m_sprites.Release(record->m_animSpriteName);
    SysFree(record->m_spriteNameA);
    SysFree(record->m_spriteNameB);
    SysFree(record->m_animSpriteName);
    SysFree(record->m_text);
    SysFree(record->m_shotEffect);
    SysFree(record->m_pSpecials);
    record->m_specialCount = 0;
    delete record;
}

void CItemDataManager::Remember(SStrHashEntry* entry, int32_t index)
{
    m_recent = {entry, reinterpret_cast<SItemRecord*>(entry->m_value), index};
}

bool CItemDataManager::IsRecent(const char* techName) const
{
    return m_recent.entry != nullptr && techName != nullptr &&
           std::strcmp(m_recent.entry->m_name, techName) == 0;
}

int CItemDataManager::FreeItem(SItemRecord** record)
{
    m_recent = {};
    ReleaseRecord(*record);
    *record = nullptr;
    m_recordFreed = 1;
    return 1;
}

int CItemDataManager::LoadItem(const char* techName, SItemRecord** out)
{
    int32_t number = 0;
    if (m_pTechNames == nullptr || !m_pTechNames->GetId(techName, &number))
        throw CException(FormatTemp("Error - g_pItemTechName does not contain \"%s\" tech name.", techName));
    char resource[64];
    std::snprintf(resource, sizeof(resource), "items\\data\\%i.itm", number);
    IFileSystem* fs = g_pFileSystem;
    int handle = fs != nullptr ? fs->Open(resource, 0) : 0;
    if (handle == 0)
        return 0;
    // The file is small: read it whole and close it at once, so no exit of the
    // reader below can leave a handle open.
    uint32_t size = fs->GetSize(handle);
    auto* data = static_cast<uint8_t*>(size != UINT32_MAX ? SysAlloc(size == 0 ? 1 : size) : nullptr);
    uint32_t read = data != nullptr && size != 0 ? fs->Read(data, size, handle) : 0;
    // A failed read reports no byte as read; never more than was asked for.
    if (read > size)
        read = 0;
    fs->Close(&handle);
    if (data == nullptr)
        return 0;

    SItemRecord* record = SYS_NEW SItemRecord;
    if (record == nullptr)
    {
        SysFree(data);
        return 0;
    }
    *out = record;
    // One guard for every exit: a failed read leaves neither the data nor the partial
    // record (with the pictures it already holds) behind, and pictures load packed
    // again.
    struct SGuard
    {
        CItemDataManager* manager;
        SItemRecord** out;
        uint8_t* data;
        bool done = false;
        ~SGuard()
        {
            SysFree(data);
            manager->m_keepCompressed = 1;
            if (!done)
            {
                manager->ReleaseRecord(*out);
                *out = nullptr;
            }
        }
    } guard{this, out, data};
    ReadRecord(data, read, *record);
    guard.done = true;
    return 1;
}

void CItemDataManager::ReadRecord(const uint8_t* data, uint32_t size, SItemRecord& record)
{
    CByteReader reader(data, size);
    char text[TEXT_BUFFER];
    uint32_t version = Word(reader);
    reader.Skip(4);
    record.m_type = static_cast<int32_t>(Word(reader));
    record.m_flags = Word(reader);
    record.m_stackLimit = Word(reader);

    ReadText(reader, text);
    if (text[0] != '\0')
    {
        CutAtLastDot(text);
        record.m_spriteNameA = SysCopyText(text);
        if (record.m_spriteNameA != nullptr)
            record.m_pSpriteA = m_sprites.Acquire(record.m_spriteNameA);
    }
    char pictureB[TEXT_BUFFER];
    ReadText(reader, pictureB);
    if (pictureB[0] != '\0')
    {
        CopyCut(text, sizeof(text), pictureB);
        CutAtLastDot(text);
        record.m_spriteNameB = SysCopyText(text);
        if (record.m_spriteNameB != nullptr)
            record.m_pSpriteB = m_sprites.Acquire(record.m_spriteNameB);
    }
    record.m_animated = Word(reader);
    if (record.m_animated != 0)
    {
        // "a_" goes after the last backslash, unless that is the first character.
        pictureB[MAX_ANIM_SOURCE] = '\0';
        const char* slash = std::strrchr(pictureB, '\\');
        if (slash != nullptr && slash != pictureB)
        {
            std::size_t head = static_cast<std::size_t>(slash - pictureB) + 1;
            std::snprintf(text, sizeof(text), "%.*sa_%.*s", static_cast<int>(head), pictureB,
                          static_cast<int>(MAX_ANIM_SOURCE - head), pictureB + head);
        }
        else
            std::snprintf(text, sizeof(text), "a_%.*s", static_cast<int>(MAX_ANIM_SOURCE), pictureB);
        CutAtLastDot(text);
        record.m_animSpriteName = SysCopyText(text);
        if (record.m_animSpriteName != nullptr)
        {
            // The animated picture stays raw; the guard of LoadItem restores the flag.
            m_keepCompressed = 0;
            record.m_pAnimSprite = m_sprites.Acquire(record.m_animSpriteName);
            m_keepCompressed = 1;
        }
    }
    if (version >= 4)
    {
        ReadText(reader, text);
        if (text[0] != '\0')
            record.m_text = SysCopyText(text);
    }
    record.m_param1 = Word(reader);
    record.m_weight = Word(reader);
    record.m_param3 = Word(reader);
    record.m_blowCost = Word(reader);
    record.m_param5 = Word(reader);
    record.m_param6 = Word(reader);
    record.m_armourClass = Word(reader);
    record.m_hitBonus = version >= 2 ? Word(reader) : 0;
    record.m_param9 = version >= 3 ? static_cast<int32_t>(Word(reader)) : -1;
    if (version >= 4 && (record.m_flags & FLAG_RANGED) != 0)
    {
        ReadText(reader, text);
        if (text[0] != '\0')
            record.m_shotEffect = SysCopyText(text);
    }
    record.m_reqLevel = Word(reader);
    record.m_reqStrength = Word(reader);
    record.m_reqWisdom = Word(reader);
    record.m_reqConstitution = Word(reader);
    record.m_reqIntelligence = Word(reader);
    record.m_reqPerception = Word(reader);
    record.m_reqDexterity = Word(reader);

    uint32_t type = static_cast<uint32_t>(record.m_type);
    if (type >= ITEM_TYPE_COUNT)
        throw CException("Для данного типа предметов нет доп. параметров");
    uint32_t words = TypeWordCount(type, version);
    for (uint32_t i = 0; i < words; ++i)
        record.m_typeWords[i] = Word(reader);

    uint32_t count = Word(reader);
    if (count > reader.Remaining() / SPECIAL_FILE_SIZE)
        count = static_cast<uint32_t>(reader.Remaining() / SPECIAL_FILE_SIZE);
    if (count == 0)
        return;
    record.m_pSpecials =
        static_cast<SRoleState*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(SRoleState)));
    if (record.m_pSpecials == nullptr)
        throw CException(FormatTemp("Out of memory: %u item specials", count));
    record.m_specialCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        SRoleState& special = record.m_pSpecials[i];
        special.m_specialId = static_cast<int32_t>(Word(reader));
        special.m_value = static_cast<int32_t>(Word(reader));
        special.m_flags = Word(reader);
        special.m_window = static_cast<int32_t>(Word(reader));
        special.m_extra =
            (special.m_flags & SPECF_ANTI_MONSTER_SPECIFIED) != 0 ? static_cast<int32_t>(Word(reader)) : -1;
    }
}

int32_t CItemDataManager::Register(const char* techName, int32_t index)
{
    if (IsRecent(techName))
    {
        ++m_recent.record->m_refCount;
        return m_recent.index;
    }
    if (SStrHashEntry* known = m_records.FindEntry(techName))
    {
        ++reinterpret_cast<SItemRecord*>(known->m_value)->m_refCount;
        int32_t bound = 0;
        if (!m_indexTable.GetId(techName, &bound))
            throw CException(kNotIndexed);
        Remember(known, bound);
        return bound;
    }
    SItemRecord* record = nullptr;
    SStrHashEntry* entry = nullptr;
    if (LoadItem(techName, &record) == 1)
    {
        record->m_refCount = 1;
        m_records.Set(techName, reinterpret_cast<uintptr_t>(record));
        entry = m_records.FindEntry(techName);
        if (entry == nullptr)
        {
            FreeItem(&record);
            throw CException(FormatTemp("Out of memory: can't register \"%s\"", techName));
        }
    }
    // LoadItem has thrown for a name the tech names do not hold.
    if (index == -1)
        m_pTechNames->GetId(techName, &index);
    // The newest binding of a name is the one found by name: remember it only when
    // this one was made (the index may belong to another name already).
    if (m_indexTable.Add(techName, static_cast<uint32_t>(index)) && entry != nullptr)
        Remember(entry, index);
    return index;
}

void CItemDataManager::ReleaseReference(const char* techName)
{
    SItemRecord* record = nullptr;
    if (IsRecent(techName))
        record = m_recent.record;
    else
    {
        uintptr_t value = 0;
        if (!m_records.Lookup(techName, &value))
            return;
        record = reinterpret_cast<SItemRecord*>(value);
    }
    if (--record->m_refCount == 0)
    {
        FreeItem(&record);
        m_records.Remove(techName);
    }
}

void CItemDataManager::UnregisterByName(const char* techName)
{
    m_recordFreed = 0;
    ReleaseReference(techName);
    if (m_recordFreed == 1)
    {
        if (!m_indexTable.GetId(techName, nullptr))
            throw CException(kNotIndexed);
        m_indexTable.Remove(techName);
    }
}

void CItemDataManager::UnregisterByIndex(int32_t index)
{
    // The recent kind's index is bound to its name; a release that keeps the record
    // needs nothing else.
    if (m_recent.entry != nullptr && m_recent.index == index && m_recent.record->m_refCount > 1)
    {
        m_recordFreed = 0;
        --m_recent.record->m_refCount;
        return;
    }
    char name[TEXT_BUFFER];
    if (!m_indexTable.GetName(static_cast<uint32_t>(index), name, sizeof(name)))
        return;
    m_recordFreed = 0;
    ReleaseReference(name);
    if (m_recordFreed == 1)
        m_indexTable.Remove(name);
}

SItemRecord* CItemDataManager::FindByIndex(int32_t index)
{
    if (m_recent.entry != nullptr && m_recent.index == index)
        return m_recent.record;
    const char* name = m_indexTable.GetNamePtr(static_cast<uint32_t>(index));
    if (name == nullptr)
        return nullptr;
    return reinterpret_cast<SItemRecord*>(m_records.Get(name, 0));
}
