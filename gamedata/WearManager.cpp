// The wear tables of the hero's outfits: the looks of the items, the weapon stances
// and the wear key.
//
// "scripts\herowear.scr", case-insensitive keywords:
//   category <part>                       weapon, armor, shield, helmet, elbarms
//   group "<look>" ["<stance>"]           the stance only in the weapon part
//   item "<item tech name>"               shows the last group read
// A look's variant is its order of first naming within its part, from 1. A part
// has four bits of the key (eight for weapons), so the looks past 15 (255) are not
// entered and their items show nothing.
#include "gamedata/WearManager.h"

#include "runtime/Allocation.h"
#include "runtime/NameTable.h"
#include "runtime/PairArray.h"
#include "runtime/Script.h"
#include "runtime/Sprite.h"
#include "runtime/TextParser.h"
#include "runtime/api/IPersonData.h"

#include <cctype>
#include <cstring>

namespace
{
// Indexed by part number. Besides matching the category keyword, these names become the folder and
// file names that LoadWearSet builds, so a changed spelling changes the paths too.
const char* const kPartNames[WEAR_PART_COUNT] = {"weapon", "armor", "shield", "helmet", "elbarms"};
const char* const kStanceNames[WEAR_STANCE_COUNT] = {"noweapon_thrw",  "onehand_wpn",       "two_swords",
                                                     "two_axes_maces", "two_spears_staffs", "bows",
                                                     "xbows_guns"};
// Indexed by animation slot. LoadWearSet skips a slot whose entry is null before it formats any
// path from the name.
const char* const kActionNames[CWearManager::ANIMATIONS] = {
    "rt_stay", "rt_fun",    "tb_stay", "tb_fun", "tb_go", "rt_go", nullptr, "suffer",
    "die",     "ss_attack", nullptr,   "hits0",  "hits1", "hits2", "hits3", "run"};
// Key field of each part: shift and widest variant.
const int kKeyShift[WEAR_PART_COUNT] = {16, 0, 4, 8, 12};
// Each limit is also the mask UnpackKey applies after shifting, so it must be all ones in binary
// and as wide as the part's field: 255 for bits 16 to 23, 15 for each four-bit field below them.
const int32_t kMaxVariant[WEAR_PART_COUNT] = {255, 15, 15, 15, 15};

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        // The casts keep bytes above 127 from reaching tolower as negative numbers, for which its
        // behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // At least one string has ended here, so this holds only when both have: "bow" does not match
    // "bows".
    return *a == *b;
}

int FindNoCase(const char* const* names, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
    {
        if (EqualsNoCase(names[i], name))
            return i;
    }
    return -1;
}
} // namespace

CWearManager::CWearManager()
{
    // LAYER_NONE equals none of the layers 0 to 4, so a part stays undrawn until ReadSeq has
    // filled its rows.
    std::memset(m_layerOrder, LAYER_NONE, sizeof(m_layerOrder));
}

CWearManager::~CWearManager()
{
    Clear();
}

const char* CWearManager::PartName(int part)
{
    return part >= 0 && part < WEAR_PART_COUNT ? kPartNames[part] : nullptr;
}

const char* CWearManager::StanceName(int32_t stance)
{
    return stance >= 0 && stance < WEAR_STANCE_COUNT ? kStanceNames[stance] : nullptr;
}

const char* CWearManager::ActionName(int slot)
{
    return slot >= 0 && slot < ANIMATIONS ? kActionNames[slot] : nullptr;
}

// The number of body rows in a slot's sprite. ComposeAnimation derives the shadow rows from it as
// 2 * D - 2, which gives 16 for 9 directions and 8 for 5.
int CWearManager::Directions(int slot)
{
    return slot == PERSON_ANIMATION_TB_GO || slot == PERSON_ANIMATION_RT_GO || slot == PERSON_ANIMATION_RT_RUN
               ? 9
               : 5;
}

// The slot is not simply the bit's position: 0x200 gives 15, 0x400 gives 9 and 0x10000 goes on at
// 11. A combined mask such as 0x3 matches no case, so bits must be passed one at a time.
int CWearManager::SlotOfBit(uint32_t bit)
{
    switch (bit)
    {
    case 0x1:
        return 0;
    case 0x2:
        return 1;
    case 0x4:
        return 2;
    case 0x8:
        return 3;
    case 0x10:
        return 4;
    case 0x20:
        return 5;
    case 0x40:
        return 6;
    case 0x80:
        return 7;
    case 0x100:
        return 8;
    case 0x200:
        return 15;
    case 0x400:
        return 9;
    case 0x10000:
        return 11;
    case 0x20000:
        return 12;
    case 0x40000:
        return 13;
    case 0x80000:
        return 14;
    default:
        return -1;
    }
}

// Clearing first lets Init run again without leaking the earlier tables. The item name table is
// borrowed: Clear does not delete it, so it must outlive the loading. The result is 1 even when
// the wear file could not be read; the tables are then just empty.
int CWearManager::Init(const char* path, CNameTable* itemTechNames)
{
    Clear();
    m_pItemTechNames = itemTechNames;
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        m_pPartMaps[part] = SYS_NEW CPairArray;
        m_pPartNames[part] = SYS_NEW CNameTable(8);
    }
    m_pStanceMap = SYS_NEW CPairArray;
    LoadHeroWear(path);
    return 1;
}

// Every deleted pointer is set to null, so a second call, or the destructor after it, deletes
// nothing twice, and lookups made afterwards find no look.
void CWearManager::Clear()
{
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        delete m_pPartMaps[part];
        m_pPartMaps[part] = nullptr;
        delete m_pPartNames[part];
        m_pPartNames[part] = nullptr;
    }
    delete m_pStanceMap;
    m_pStanceMap = nullptr;
    DeleteCompositionSprites();
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
        FreePartLayouts(part);
}

void CWearManager::LoadHeroWear(const char* path)
{
    if (path == nullptr || m_pItemTechNames == nullptr)
        return;
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        if (m_pPartMaps[part] == nullptr || m_pPartNames[part] == nullptr)
            return;
    }
    if (m_pStanceMap == nullptr)
        return;
    char* text = LoadFileToMemory(path, nullptr);
    if (text == nullptr)
        return;

    CTextParser parser;
    parser.OpenMemory(text);
    int part = -1;
    int32_t variant = -1;
    int32_t stance = -1;
    char token[260];
    char name[260];
    // GetToken and GetString return 0 on success, so a nonzero result ends the loop or drops the
    // current keyword.
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (EqualsNoCase(token, "category"))
        {
            if (parser.GetToken(token, sizeof(token)) != 0)
                break;
            // The variant and stance stay: an item before the next group shows the
            // last group read.
            part = FindNoCase(kPartNames, WEAR_PART_COUNT, token);
            continue;
        }
        // An unknown category leaves part at -1, which skips its groups and items until a known
        // category follows.
        if (part < 0)
            continue;
        if (EqualsNoCase(token, "group"))
        {
            // Both are reset before the names are read, so items after a malformed group are
            // skipped instead of joining the previous look.
            variant = -1;
            stance = -1;
            if (parser.GetString(name, sizeof(name)) != 0)
                continue;
            if (part == WEAR_WEAPON)
            {
                char stanceName[260];
                if (parser.GetString(stanceName, sizeof(stanceName)) != 0)
                    continue;
                // An unknown stance name gives -1, but the look is still entered; GetStance later
                // reports -1 for its weapons.
                stance = FindNoCase(kStanceNames, WEAR_STANCE_COUNT, stanceName);
            }
            CNameTable* names = m_pPartNames[part];
            int32_t id = -1;
            // A name seen before keeps its number, so a group may be split over the file. New
            // numbers start at 1 because 0 means no look: with 14 armor looks stored the next gets
            // 15, and the one after would be 16, over the limit, so variant stays -1.
            if (names->GetId(name, &id))
                variant = id;
            else if (static_cast<int32_t>(names->Count()) + 1 <= kMaxVariant[part])
            {
                id = static_cast<int32_t>(names->Count()) + 1;
                if (names->Add(name, static_cast<uint32_t>(id)))
                    variant = id;
            }
            continue;
        }
        if (variant < 0)
            continue;
        if (EqualsNoCase(token, "item"))
        {
            if (parser.GetString(name, sizeof(name)) != 0)
                continue;
            int32_t item = -1;
            if (!m_pItemTechNames->GetId(name, &item))
                continue;
            m_pPartMaps[part]->InsertSorted(static_cast<uint32_t>(item), static_cast<uintptr_t>(variant));
            // The stance hangs on the look, not the item. Going through uint32_t keeps -1 from
            // being widened to 64 one-bits, and GetStance reverses the same casts.
            if (part == WEAR_WEAPON)
                m_pStanceMap->InsertSorted(static_cast<uint32_t>(variant),
                                           static_cast<uintptr_t>(static_cast<uint32_t>(stance)));
        }
    }
    // The parser is closed before the text it was opened on is freed.
    parser.Close();
    SysFree(text);
}

int32_t CWearManager::ItemOf(const SWearDesc* desc, int part)
{
    switch (part)
    {
    case WEAR_WEAPON:
        return desc->m_weapon;
    case WEAR_ARMOR:
        return desc->m_armor;
    case WEAR_SHIELD:
        return desc->m_shield;
    case WEAR_HELMET:
        return desc->m_helmet;
    case WEAR_ELBARMS:
        return desc->m_elbarms;
    default:
        return -1;
    }
}

// An empty place (-1), an item without a look and a table not yet created all give 0, which
// GroupName turns into null and PackKey into an empty field.
int32_t CWearManager::Variant(int part, int32_t item) const
{
    if (part < 0 || part >= WEAR_PART_COUNT || m_pPartMaps[part] == nullptr || item == -1)
        return 0;
    uintptr_t value = 0;
    if (!m_pPartMaps[part]->Find(static_cast<uint32_t>(item), &value))
        return 0;
    return static_cast<int32_t>(value);
}

const char* CWearManager::GroupName(int part, int32_t variant) const
{
    if (part < 0 || part >= WEAR_PART_COUNT || m_pPartNames[part] == nullptr || variant <= 0)
        return nullptr;
    return m_pPartNames[part]->GetNamePtr(static_cast<uint32_t>(variant));
}

// A bare hand has a stance of its own, while -1 means a weapon whose look or stance is not known.
// Callers must keep the two apart: LoadWearSet refuses -1.
int32_t CWearManager::GetStance(SWearDesc* desc)
{
    if (desc == nullptr)
        return -1;
    if (desc->m_weapon == -1)
        return WEAR_STANCE_NOWEAPON;
    int32_t variant = Variant(WEAR_WEAPON, desc->m_weapon);
    uintptr_t stance = 0;
    if (variant == 0 || m_pStanceMap == nullptr ||
        !m_pStanceMap->Find(static_cast<uint32_t>(variant), &stance))
        return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(stance));
}

// Writes the computed stance back into desc as well. For armor look 3, shield 2, no helmet,
// elbarms 1, weapon 5 and stance 1 the key is 0x01051023, combined with the mark.
uint32_t CWearManager::PackKey(SWearDesc* desc)
{
    if (desc == nullptr)
        return 0xFFFFFFFFu;
    uint32_t key = 0;
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
        key |= static_cast<uint32_t>(Variant(part, ItemOf(desc, part))) << kKeyShift[part];
    desc->m_stance = GetStance(desc);
    // The mask keeps an unknown stance, -1, to the value 15 in its four bits, so it cannot spill
    // into the bits above.
    key |= (static_cast<uint32_t>(desc->m_stance) & 0xFu) << 24;
    return key | WEAR_KEY_MARK;
}

// Compares looks, not items: two armors of the same group do not differ. A null first outfit gives
// 0 even when the second is present. Both outfits get their m_stance refreshed by PackKey.
int32_t CWearManager::Differs(SWearDesc* a, SWearDesc* b)
{
    if (a == nullptr)
        return 0;
    if (b == nullptr)
        return 1;
    return PackKey(a) != PackKey(b) ? 1 : 0;
}

// The way back from a key is not exact, since several items can share a look: each part gets the
// first item in its map that has the look. A key without the mark leaves out untouched.
int CWearManager::UnpackKey(uint32_t key, SWearDesc* out)
{
    if ((key & WEAR_KEY_MARK) == 0 || out == nullptr)
        return 0;
    *out = SWearDesc{-1, -1, -1, -1, -1, -1};
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        uint32_t field = (key >> kKeyShift[part]) & static_cast<uint32_t>(kMaxVariant[part]);
        if (field == 0 || m_pPartMaps[part] == nullptr)
            continue;
        SPair* pairs = nullptr;
        uint32_t count = m_pPartMaps[part]->GetData(&pairs);
        int32_t item = -1;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (pairs[i].m_value == field)
            {
                item = static_cast<int32_t>(pairs[i].m_key);
                break;
            }
        }
        switch (part)
        {
        case WEAR_WEAPON:
            out->m_weapon = item;
            break;
        case WEAR_ARMOR:
            out->m_armor = item;
            break;
        case WEAR_SHIELD:
            out->m_shield = item;
            break;
        case WEAR_HELMET:
            out->m_helmet = item;
            break;
        case WEAR_ELBARMS:
            out->m_elbarms = item;
            break;
        default:
            break;
        }
    }
    // The stance bits of the key are not read; the stance is worked out again from the weapon just
    // found.
    out->m_stance = GetStance(out);
    return 1;
}
