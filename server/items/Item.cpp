// CItem: an item stack made from the host's item record, and its saved image.
//
// The image, 192 bytes of little-endian 32-bit words, written field by field
// (pointers of the host's record and the unset words as 0):
//   offset  field
//   0       0 (once a table pointer)
//   4       0 (a word never set)
//   8       kind            12  flags           16  value          20  weight
//   24      wear chance     28  blow cost       32  item level     36  one more word
//   40      armour value    44  accuracy        48  sound group    52  stack limit
//   56      seven requirements (level, strength, constitution, wisdom, perception,
//           dexterity, intelligence)
//   84      0, 0, 0         picture names of the record
//   96      animated
//   100     0, 0            text and shot effect name of the record
//   108     0, 0, 0         pictures of the record
//   120     special count   124  0 (the specials follow the image)
//   128     nine kind words
//   164     item id         168  tech-name index  172  inventory id
//   176     quantity        180  condition        184  charges        188  reserved
// A reader takes only the flags, the tech-name index, the quantity, the condition,
// the charges and the reserved word: the rest comes from the record again.
#include "server/items/Item.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/api/IItemDataRegistry.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/ClientCalls.h"
#include "server/core/ServerGlobals.h"

#include <algorithm>
#include <cstring>

namespace
{
// Builds an item stack from the record the host's registry holds for a tech name, and turns it
// into the words that are saved. Init registers the name, copies the specials and then the
// record's fields; the destructor gives that registration back, so the two steps have to stay
// paired. From then on the item works from its own copies, except that the shot effect still
// points into the record's text and a crosier's magic name is looked up when asked for. ReadImage
// replaces only what belongs to the single stack. Stack limits are clamped in the same way whether
// asked of an item or by tech name.
constexpr int64_t MAX_QUANTITY = INT32_MAX;
// Both crosier indexes lie past the six words that weapons and armour keep, so they hold record
// data only for a crosier, which keeps nine.
constexpr uint32_t CROSIER_MAGIC_WORD = 6;
constexpr uint32_t CROSIER_CHARGES_WORD = 8;

// The engine is looked up afresh on each call and may not be there; callers test the result for
// null before using it.
IItemDataRegistry* ItemData()
{
    return g_pEngine != nullptr ? g_pEngine->m_pItemData : nullptr;
}

// How many kind words the item keeps, by its kind.
uint32_t KindWordCount(int32_t kind)
{
    // The count limits what CopyRecord takes: a kind with 2 words gets words 0 and 1 from the
    // record and zeros in 2 to 8. No count may exceed KIND_WORDS, the size of the item's array;
    // the crosier's 9 just reaches it. A new kind that has words in its record needs a case here,
    // or they are dropped.
    switch (kind)
    {
    case T_SWORD:
    case T_AXE:
    case T_SPEAR:
    case T_BOW:
    case T_CROSSBOW:
    case T_HANDGUNS:
    case T_MACE:
    case T_STONE:
    case T_HELM:
    case T_ARMOUR:
    case T_SHIELD:
    case T_ELBARMS:
        return 6;
    case T_CROSIER:
        return 9;
    case T_AMMO:
    case T_BOLTS:
    case T_ARROWS:
    case T_BOOK:
        return 1;
    case T_POTIONS:
    case T_FOOD:
    case T_ROLLS:
        return 2;
    case T_RECIPE:
        return 3;
    default:
        return 0;
    }
}

// The array reference fixes the image size at compile time, but the offset is not checked: offset
// + 4 must stay within 192. The last word in use starts at 188.
void Put(uint8_t (&image)[CItem::IMAGE_SIZE], uint32_t offset, uint32_t value)
{
    StoreU32(image + offset, value);
}

uint32_t Get(const uint8_t (&image)[CItem::IMAGE_SIZE], uint32_t offset)
{
    return LoadU32(image + offset);
}

int32_t GetSigned(const uint8_t (&image)[CItem::IMAGE_SIZE], uint32_t offset)
{
    return static_cast<int32_t>(LoadU32(image + offset));
}
} // namespace

CItem::~CItem()
{
    // The specials are freed before the early return below, because an item can own a block
    // without holding a registration.
    SysFree(m_pSpecials);
    IItemDataRegistry* registry = ItemData();
    // The flag is set only by an Init that succeeded. A failed one has already released the name
    // itself, so there is nothing left to give back.
    if (!m_registered || registry == nullptr)
        return;
    const char* name = g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(m_techIndex) : nullptr;
    // A destructor must not throw: the registry's complaint is printed, and a name
    // the tech names lost is released through the index the registry bound to it.
    try
    {
        if (name != nullptr)
            registry->UnregisterByName(name);
        else
        {
            ClientPrint("Erasing item: Item was not found in g_pItemTechName. Resource UID = %i",
                        m_techIndex);
            registry->UnregisterByIndex(m_techIndex);
        }
    }
    catch (const CException& error)
    {
        ClientPrint("%s", error.GetMessage());
    }
}

int CItem::Init(int32_t itemId, const char* techName)
{
    int32_t index = -1;
    if (techName == nullptr || g_pItemTechName == nullptr || !g_pItemTechName->GetId(techName, &index))
        return 0;
    return Init(itemId, techName, index);
}

int CItem::Init(int32_t itemId, const char* techName, int32_t index, const CItem* specialsOf)
{
    IItemDataRegistry* registry = ItemData();
    if (techName == nullptr || registry == nullptr)
        return 0;
    m_id = itemId;
    // The index the registry returns is the one kept, not the one passed in: the record lookup
    // here and the release in the destructor both go by it.
    m_techIndex = registry->Register(techName, index);
    const SItemRecord* record = registry->FindByIndex(m_techIndex);
    // The specials are copied before any field of the record because this step can still fail on
    // memory. A given item's specials replace the record's even when it has none, so a copy of a
    // plain stack stays plain.
    const bool copied =
        record != nullptr &&
        (specialsOf != nullptr ? SetSpecials(specialsOf->m_pSpecials, specialsOf->m_specialCount)
                               : SetSpecials(record->m_pSpecials, record->m_specialCount));
    if (!copied)
    {
        // m_registered is still false here and the destructor will skip the release, so the
        // registration made above has to be undone on the spot.
        registry->UnregisterByName(techName);
        return 0;
    }
    m_registered = true;
    CopyRecord(*record);
    m_quantity = 1;
    m_condition = 100;
    // Has to follow CopyRecord, which sets the kind and fills the kind words that the starting
    // charges are read from.
    m_charges = m_kind == T_CROSIER ? static_cast<int32_t>(m_kindWords[CROSIER_CHARGES_WORD]) : 0;
    m_reserved = 0;
    return 1;
}

void CItem::CopyRecord(const SItemRecord& record)
{
    m_kind = record.m_type;
    m_flags = record.m_flags;
    m_value = record.m_param1;
    m_weight = record.m_weight;
    m_wearChance = record.m_param3;
    m_blowCost = record.m_blowCost;
    m_itemLevel = record.m_param5;
    m_word8 = record.m_param6;
    m_armourValue = record.m_armourClass;
    m_accuracy = record.m_hitBonus;
    m_soundGroup = record.m_param9;
    m_stackLimit = record.m_stackLimit;
    m_requirements[0] = record.m_reqLevel;
    m_requirements[1] = record.m_reqStrength;
    m_requirements[2] = record.m_reqConstitution;
    m_requirements[3] = record.m_reqWisdom;
    m_requirements[4] = record.m_reqPerception;
    m_requirements[5] = record.m_reqDexterity;
    m_requirements[6] = record.m_reqIntelligence;
    m_animated = record.m_animated;
    m_pShotEffect = record.m_shotEffect;
    const uint32_t words = KindWordCount(m_kind);
    // The loop runs over the whole array, not just the words of this kind, so nothing from an
    // earlier Init is left behind.
    for (uint32_t i = 0; i < KIND_WORDS; ++i)
        m_kindWords[i] = i < words ? record.m_typeWords[i] : 0;
}

bool CItem::SetSpecials(const SRoleState* specials, uint32_t count)
{
    // The new block is filled before the old one is freed. That keeps the old specials intact when
    // memory is refused, and lets a caller pass in the item's own block. A null pointer or a count
    // of 0 clears the specials, and the count is forced to 0 so that no loop runs over a null
    // block.
    SRoleState* copy = nullptr;
    if (count != 0 && specials != nullptr)
    {
        copy = static_cast<SRoleState*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(SRoleState)));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, specials, static_cast<std::size_t>(count) * sizeof(SRoleState));
    }
    else
        count = 0;
    SysFree(m_pSpecials);
    m_pSpecials = copy;
    m_specialCount = count;
    return true;
}

int64_t CItem::StackLimit() const
{
    // The limit is widened to 64 bits before clamping, so a large unsigned value does not turn
    // negative: 0 gives 1, 250 gives 250, and 4294967295 gives 2147483647, the most m_quantity can
    // hold.
    return std::clamp<int64_t>(m_stackLimit, 1, MAX_QUANTITY);
}

void CItem::GetInfo(SItemInfo* out) const
{
    out->m_number = m_id;
    out->m_techIndex = m_techIndex;
    out->m_inventoryId = m_inventoryId;
    out->m_flags = m_flags;
    out->m_quantity = m_quantity;
    out->m_values[0] = m_condition;
    out->m_values[1] = m_charges;
    out->m_values[2] = m_reserved;
    out->m_specialCount = static_cast<int32_t>(m_specialCount);
    // This hands out the item's own block, not a copy, so it must not be read after SetSpecials or
    // the destructor has freed it.
    out->m_pSpecials = m_pSpecials;
}

const SItemData* CItem::GetRulesData() const
{
    // The words are copied again on each call into one mutable member, which lets a const item
    // return a pointer. A caller that keeps the pointer sees later changes to the item only after
    // another call.
    m_rulesData.m_kind = m_kind;
    m_rulesData.m_flags = m_flags;
    m_rulesData.m_blowCost = static_cast<int32_t>(m_blowCost);
    m_rulesData.m_armourValue = m_armourValue;
    m_rulesData.m_accuracy = m_accuracy;
    m_rulesData.m_crushing[0] = m_kindWords[0];
    m_rulesData.m_crushing[1] = m_kindWords[1];
    m_rulesData.m_hacking[0] = m_kindWords[2];
    m_rulesData.m_hacking[1] = m_kindWords[3];
    m_rulesData.m_pricking[0] = m_kindWords[4];
    m_rulesData.m_pricking[1] = m_kindWords[5];
    return &m_rulesData;
}

void CItem::GetShotMagicName(SText260* out) const
{
    const char* name = nullptr;
    if (m_kind == T_CROSIER)
    {
        // A crosier whose magic the definitions do not hold launches nothing.
        CMagicDataContainer* magic = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
        name = magic != nullptr ? magic->GetTechName(static_cast<int32_t>(m_kindWords[CROSIER_MAGIC_WORD]))
                                : nullptr;
        out->Assign(name != nullptr ? name : "");
        return;
    }
    // Other kinds fall back to "wpn_gun" when the record names no effect. The null test has to
    // come before the first character is read.
    out->Assign(m_pShotEffect != nullptr && m_pShotEffect[0] != '\0' ? m_pShotEffect : "wpn_gun");
}

void CItem::WriteImage(uint8_t (&image)[IMAGE_SIZE]) const
{
    // Save passes an uninitialised array, so clearing it first is what makes the words not written
    // below come out as 0.
    std::memset(image, 0, sizeof(image));
    Put(image, 8, static_cast<uint32_t>(m_kind));
    Put(image, 12, m_flags);
    Put(image, 16, m_value);
    Put(image, 20, m_weight);
    Put(image, 24, m_wearChance);
    Put(image, 28, m_blowCost);
    Put(image, 32, m_itemLevel);
    Put(image, 36, m_word8);
    Put(image, 40, m_armourValue);
    Put(image, 44, m_accuracy);
    Put(image, 48, static_cast<uint32_t>(m_soundGroup));
    Put(image, 52, m_stackLimit);
    // Seven words from 56 end with the one at 80, just before the zero words at 84.
    for (uint32_t i = 0; i < REQUIREMENTS; ++i)
        Put(image, 56 + 4 * i, m_requirements[i]);
    Put(image, 96, m_animated);
    Put(image, 120, m_specialCount);
    // Nine words from 128 end with the one at 160, so the item id follows directly at 164. Raising
    // KIND_WORDS would overwrite it.
    for (uint32_t i = 0; i < KIND_WORDS; ++i)
        Put(image, 128 + 4 * i, m_kindWords[i]);
    Put(image, 164, static_cast<uint32_t>(m_id));
    Put(image, 168, static_cast<uint32_t>(m_techIndex));
    Put(image, 172, static_cast<uint32_t>(m_inventoryId));
    Put(image, 176, static_cast<uint32_t>(m_quantity));
    Put(image, 180, static_cast<uint32_t>(m_condition));
    Put(image, 184, static_cast<uint32_t>(m_charges));
    Put(image, 188, static_cast<uint32_t>(m_reserved));
}

void CItem::ReadImage(const uint8_t (&image)[IMAGE_SIZE])
{
    // Only members are set and the registry is not asked. Init puts the flags, quantity,
    // condition, charges and reserved word back to their starting values, so values read here have
    // to be carried over any later Init.
    m_flags = Get(image, 12);
    m_techIndex = GetSigned(image, 168);
    m_quantity = GetSigned(image, 176);
    m_condition = GetSigned(image, 180);
    m_charges = GetSigned(image, 184);
    m_reserved = GetSigned(image, 188);
}

void CItem::Save(CMemStream* stream) const
{
    uint8_t image[IMAGE_SIZE];
    WriteImage(image);
    stream->Write(image, sizeof(image));
    // The count already stands in the image at 120; it is written again directly ahead of the
    // records it counts.
    stream->WriteLong(static_cast<int32_t>(m_specialCount));
    for (uint32_t i = 0; i < m_specialCount; ++i)
    {
        const SRoleState& special = m_pSpecials[i];
        uint8_t record[SPECIAL_SIZE];
        // The fields are stored one by one, so padding and byte order in memory do not reach the
        // stream. Five words of 4 bytes fill SPECIAL_SIZE exactly; two specials add 40 bytes.
        StoreU32(record, static_cast<uint32_t>(special.m_specialId));
        StoreU32(record + 4, static_cast<uint32_t>(special.m_value));
        StoreU32(record + 8, special.m_flags);
        StoreU32(record + 12, static_cast<uint32_t>(special.m_window));
        StoreU32(record + 16, static_cast<uint32_t>(special.m_extra));
        stream->Write(record, sizeof(record));
    }
}

bool LookUpStackLimit(const char* techName, int64_t* limit)
{
    IItemDataRegistry* registry = ItemData();
    int32_t index = -1;
    if (techName == nullptr || registry == nullptr || g_pItemTechName == nullptr ||
        !g_pItemTechName->GetId(techName, &index))
        return false;
    // The name is registered for the length of this call, so the lookup does not depend on some
    // item already holding it.
    const SItemRecord* record = registry->FindByIndex(registry->Register(techName, index));
    if (record != nullptr)
        *limit = std::clamp<int64_t>(record->m_stackLimit, 1, MAX_QUANTITY);
    // The release runs with or without a record, to match the Register above. The limit has been
    // copied out by now, and the return only compares the pointer and does not read through it.
    registry->UnregisterByName(techName);
    return record != nullptr;
}
