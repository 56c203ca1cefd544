// One item stack of the server (CItem): the words it copies from the host's item
// record when it is made, its own state, what it tells the host and the clients,
// the words the rules formulas read, and its 192-byte saved image.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"
#include "server/rules/ItemData.h"

#include <cstdint>

class CMemStream;
struct SItemRecord;

// Bits of an item's flags word. Bits 12 to 23 hold where the item sits: a worn
// place in an equipment inventory, else a quick slot or a window position.
enum EItemFlag : uint32_t
{
    IF_TWO_HANDED = 0x1,
    IF_UPGRADABLE = 0x4,
    IF_NO_WEAR = 0x8,
    IF_THROWABLE = 0x10,
    IF_UNIQUE = 0x20,
    IF_CURSED = 0x40,
    IF_UNIDENTIFIED = 0x80,
    IF_UPGRADED = 0x200,
    IF_PLACE_MASK = 0xfff000,
};

enum EWornPlace : uint32_t
{
    WP_WEAPON_1 = 0x1000,
    WP_WEAPON_2 = 0x2000,
    WP_HELM = 0x4000,
    WP_AMULET = 0x8000,
    WP_RING_1 = 0x10000,
    WP_RING_2 = 0x20000,
    WP_BRACELET_1 = 0x40000,
    WP_BRACELET_2 = 0x80000,
    WP_ARMOUR = 0x100000,
    WP_ELBARMS = 0x200000,
    WP_OFFHAND_1 = 0x400000,
    WP_OFFHAND_2 = 0x800000,
};

class CItem
{
  public:
    static constexpr uint32_t IMAGE_SIZE = 192;
    static constexpr uint32_t SPECIAL_SIZE = 20;
    static constexpr uint32_t KIND_WORDS = 9;
    static constexpr uint32_t REQUIREMENTS = 7;

    CItem() = default;
    // Releases the tech name's registration with the host's item data.
    virtual ~CItem();
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    // Registers the tech name with the host's item data and copies its record: 1,
    // or 0 for a name the item tech names do not hold or without a record (nothing
    // stays registered then). Quantity 1, condition 100.
    int Init(int32_t itemId, const char* techName);
    // Init for a name whose tech-name index is known; the specials are the given
    // item's instead of the record's when one is given.
    int Init(int32_t itemId, const char* techName, int32_t techIndex, const CItem* specialsOf = nullptr);
    void GetInfo(SItemInfo* out) const;
    // The image, the special count and the specials.
    void Save(CMemStream* stream) const;
    void GetShotMagicName(SText260* out) const;
    // The words the rules formulas read, as they stand now.
    const SItemData* GetRulesData() const;

    // The specials become a copy of the records; false (and nothing changed) when
    // the memory manager refuses the block.
    bool SetSpecials(const SRoleState* specials, uint32_t count);
    // The most a stack may hold: the record's limit, 0 counting as 1.
    int64_t StackLimit() const;
    int64_t Room() const { return StackLimit() - m_quantity; }

    void WriteImage(uint8_t (&image)[IMAGE_SIZE]) const;
    // The fields a reader takes from an image: flags, tech-name index, quantity,
    // condition, charges and the reserved word.
    void ReadImage(const uint8_t (&image)[IMAGE_SIZE]);

    // Copied from the host's record.
    int32_t m_kind = 0; // EItemType
    uint32_t m_flags = 0;
    uint32_t m_value = 0;
    uint32_t m_weight = 0;
    uint32_t m_wearChance = 0;
    uint32_t m_blowCost = 0;
    uint32_t m_itemLevel = 0;
    uint32_t m_word8 = 0;
    uint32_t m_armourValue = 0;
    uint32_t m_accuracy = 0;
    int32_t m_soundGroup = 0;
    uint32_t m_stackLimit = 0;
    // Level, strength, constitution, wisdom, perception, dexterity, intelligence.
    uint32_t m_requirements[REQUIREMENTS] = {};
    uint32_t m_animated = 0;
    // The record's text, valid while the item holds its registration.
    const char* m_pShotEffect = nullptr;
    uint32_t m_kindWords[KIND_WORDS] = {};

    // The item's own state.
    int32_t m_id = -1;
    int32_t m_techIndex = -1;
    int32_t m_inventoryId = -1;
    // The slot of its inventory that holds it, -1 while it is in none.
    int32_t m_slot = -1;
    int32_t m_quantity = 1;
    int32_t m_condition = 100;
    int32_t m_charges = 0;
    int32_t m_reserved = 0;
    SRoleState* m_pSpecials = nullptr; // a block of the memory manager
    uint32_t m_specialCount = 0;

  private:
    void CopyRecord(const SItemRecord& record);

    bool m_registered = false;
    mutable SItemData m_rulesData;
};

// The stack limit of a tech name's record, looked up through a registration of
// its own that is released again; false for a name without a record.
bool LookUpStackLimit(const char* techName, int64_t* limit);
