// CItemManager: every item of the world by item id and every inventory by
// inventory id, the removed ids the clients still have to hear of, the wear
// descriptions of worn items, and the fills from inventory scripts that go on in
// later frames. One instance, g_pItemManager, from the server's Init to its
// Shutdown; Reset empties it when a level is left for a new game.
#pragma once

#include "runtime/ObjectArray.h"
#include "runtime/PairArray.h"
#include "runtime/api/Records.h"
#include "server/items/InventoryScript.h"

#include <cstdint>
#include <vector>

class CInventory;
class CItem;

class CItemManager
{
  public:
    static constexpr uint32_t INITIAL_ITEM_CAPACITY = 1000;
    // A removed id stays listed this long, so no client sees it reused at once.
    static constexpr uint32_t ZOMBIE_LIFETIME = 3000;

    CItemManager();
    virtual ~CItemManager();
    CItemManager(const CItemManager&) = delete;
    CItemManager& operator=(const CItemManager&) = delete;

    // Every inventory and item goes, the inventory ids start again at 1 and the
    // cached script is dropped; the zombies stay listed.
    void Reset();

    int32_t CreateInventory();
    // 1 when it existed; *pId becomes -1 either way.
    int DeleteInventory(int32_t* pId);
    CInventory* GetInventory(int32_t id) const;
    void ValidateInventoryId(int32_t* pId) const;
    void IdentifyAllItems(int32_t inventoryId);
    // Two wear descriptions of six words (stance, weapon, elbarms, armour, helm,
    // shield; either may be null) from an equipment inventory; 0 when it does not
    // exist.
    int GetWornItems(int32_t inventoryId, int32_t* descA, int32_t* descB);
    // The listed ids into the buffer, which also ages them; without a buffer only
    // the size. Returns 4 bytes per listed id.
    int32_t GetItemZombies(uint32_t* buffer);

    CItem* GetItem(int32_t itemId) const;
    int32_t GetItemCount() const { return m_itemCount; }
    int32_t GetItemCapacity() const { return static_cast<int32_t>(m_items.GetCapacity()); }

    // Inventory scripts (InventoryScript.cpp).
    int FillPersonInventories(int32_t tradeInventoryId, int32_t mainInventoryId, const char* scriptName,
                              int force);
    int32_t CreateInventoryFromScript(const char* scriptPath);
    void ApplyRegenerateChance(int32_t inventoryId, const char* scriptPath);
    void RegenerateInventories();
    uint32_t ApplyQualityUpgrades(CItem* item, uint32_t count);
    void ClearInventoryScript() { m_script.Clear(); }
    // The script under the key (a script name or a path): the cached one, or the
    // file read and parsed; false when it cannot be read.
    bool LoadInventoryScript(const char* key, const char* path);
    const CInventoryScript& GetInventoryScript() const { return m_script; }
    // The source of the 15-bit draws of the fills (the run-time generator unless a
    // test hands in its own).
    void SetDrawSource(int (*draw)()) { m_pfnDraw = draw; }
    const std::vector<int32_t>& GetRegenerationList() const { return m_regeneration; }

    // Item transactions (ItemTransactions.cpp): every movement of an existing item
    // and every change of its place, on behalf of a person (-1 for none). No request
    // makes or loses a piece: the destination receives first and the source gives
    // what was placed; a request that cannot be carried out whole in its own terms
    // changes nothing and gives 0.
    int TransferItem(int32_t personId, int32_t itemId, int32_t fromInv, int32_t toInv, uint32_t context,
                     int32_t quantity);
    int MoveAllItems(int32_t fromInv, int32_t toInv, int32_t context);
    int TransferItemsByName(const char* techName, int32_t fromInv, int32_t toInv, int32_t quantity);
    void ReportDialogTransfer(int32_t fromInv, int32_t toInv, int32_t techIndex, int32_t quantity);
    // Only money that `from` holds moves: 0 when it holds less than the amount.
    int TransferMoney(int32_t fromInv, int32_t toInv, uint32_t amount);
    // Putting on and taking off (Equipping.cpp), with the curse rule: a cursed item
    // leaves a worn place only for a person whose identification skill is 10 or
    // more; anyone else gets text 177 and the result 0.
    int EquipItem(int32_t personId, int32_t itemId, CInventory* from, CInventory* to, uint32_t context);
    int TakeOffItem(int32_t personId, int32_t itemId, CInventory* from, CInventory* to);
    int WearItemByKind(int32_t personId, int32_t itemId, CInventory* from, CInventory* to, uint32_t context);
    void SwapJewelPlace(int32_t personId, int32_t itemId, CInventory* inventory);

    // While set, new items are made identified.
    int32_t m_bGenerating = 0;

    // One use of an item of a client's request (ItemUse.cpp): with context 0 the
    // item is used on the target, which stands as its user too, and the clients
    // hear of it; any other context changes nothing. Nothing at all unless the
    // inventory holds the item.
    void UseItem(int32_t client, int32_t personId, int32_t itemId, int32_t inventoryId, int32_t targetId,
                 uint32_t context);

    // For the inventories: ids, the table and the lists.
    // The first free id that is not a zombie.
    int32_t TakeItemId() const;
    bool StoreItem(CItem* item);
    // The table slot is freed; with listZombie the id is listed for the clients.
    void ReleaseItemId(int32_t itemId, bool listZombie);
    bool ExistsTechIndex(int32_t techIndex) const;
    void ListForRegeneration(int32_t inventoryId);
    void UnlistForRegeneration(int32_t inventoryId);

  private:
    // Up to `quantity` pieces of the item into `to` as copies of it (stacking
    // there), then the item gives what was placed and goes when it is empty.
    // Returns the pieces moved.
    int64_t MovePieces(CItem& item, CInventory& from, CInventory& to, int64_t quantity);
    // TransferItem once both inventories are looked up (either may be null).
    int TransferBetween(int32_t personId, int32_t itemId, CInventory* from, CInventory* to, int32_t toInv,
                        uint32_t context, int32_t quantity);
    int Steal(int32_t thiefId, CItem& item, CInventory& from, CInventory& to, int32_t quantity);
    int SplitOrMerge(CItem& item, CInventory& from, int32_t targetId, int32_t quantity);
    int PutIntoQuickSlot(CItem& item, CInventory& from, CInventory& to, uint32_t slot);
    void GivePosition(CItem& item, CInventory& from, uint32_t position);
    int TakeOffPieces(int32_t personId, CItem& item, CInventory& from, CInventory& to, int32_t quantity);

    struct SZombie
    {
        int32_t m_id;
        uint32_t m_age;
    };

    void DestroyAll();
    bool IsZombie(int32_t itemId) const;
    void ListZombie(int32_t itemId);
    // The fills' draws through the draw source.
    int32_t Chance(float p);
    int32_t Range(int32_t lo, int32_t hi);
    int32_t PartyLevel() const;
    uint32_t RollUpgradeCount(bool cursed);
    // Lines from the first on into the inventory until its stop; returns the line
    // after the one it stopped at, or the line count when all were done.
    int32_t FillLines(CInventory& inventory, int32_t firstLine, const SFillRule& rule);
    void AddLineItems(CInventory& inventory, const SInventoryLine& line, int32_t quantity, bool generating);
    SRoleState MakeUpgrade(uint32_t specialId);

    int32_t m_nextInventoryId = 0;
    CPairArray m_inventories; // id -> CInventory* (0 when its allocation failed)
    CObjectArray<CItem*> m_items;
    int32_t m_itemCount = 0;
    // Every id below it is used or a zombie.
    mutable int32_t m_searchFrom = 0;
    std::vector<SZombie> m_zombies;
    std::vector<bool> m_zombieIds;
    uint32_t m_lastAgingTime = 0;
    CInventoryScript m_script;
    std::vector<int32_t> m_regeneration;
    int (*m_pfnDraw)();
};

extern CItemManager* g_pItemManager;
