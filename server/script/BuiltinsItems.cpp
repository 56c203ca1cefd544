// Family 05, items: what an owner holds, moves between owners, items made and
// taken away in a main or trade inventory, and the hero's money.
#include "runtime/NameTable.h"
#include "runtime/api/VarTable.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/ScriptBuiltins.h"
#include "server/world/Person.h"

#include <cstring>

namespace
{
using namespace builtins;

// The clients are told of an inventory whose flag went from 0 to 1, then to 2.
void MarkChanged(CInventory* inventory)
{
    // Null is accepted so that callers can pass the result of MainInventory straight in. A flag of
    // 0 becomes 1, and 1 or 2 becomes 2, so a second change is still distinct from the first and
    // the value never grows past 2.
    if (inventory != nullptr)
        inventory->m_changed = inventory->m_changed == 0 ? 1 : 2;
}

// Gives -1 both when the name table is absent and when the name is not in it; the caller has to
// test for -1 before treating the result as an index.
int32_t TechIndexOf(const char* item)
{
    int32_t index = -1;
    if (g_pItemTechName == nullptr || !g_pItemTechName->GetId(item, &index))
        return -1;
    return index;
}

// A null main inventory and a count of zero give the same 0.0, so a script cannot tell the two
// cases apart.
double Builtin_RS_TestPersonHasItem()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    const CInventory* main = MainInventory(RequireOwner("RS_TestPersonHasItem", TextArg(0)));
    return main != nullptr && main->CountItemsByName(TextArg(1)) > 0 ? 1.0 : 0.0;
}

// Answers 1.0 only when the item manager accepted the transfer. Wrong arguments, a missing end and
// a refused transfer all answer 0.0.
double Builtin_RS_PersonTransferItemI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_STRING, VAR_INT, -1) || g_pGameServer == nullptr ||
        g_pItemManager == nullptr)
        return 0.0;
    const char* fromName = TextArg(0);
    const char* toName = TextArg(1);
    // Both ends in one pass: the first person or trigger zone of each name.
    CServerObject* from = nullptr;
    CServerObject* to = nullptr;
    CObjectTable& objects = g_pGameServer->Objects();
    // The scan stops once both ends are found or the ids run negative. The two name tests in the
    // body are independent, so when the script gives one name twice a single object fills both
    // ends.
    for (int32_t id = objects.First(); id >= 0 && (from == nullptr || to == nullptr); id = objects.Next(id))
    {
        CServerObject* object = objects.Get(id);
        // The type word also carries state bits, such as the one RS_EnableTrigger switches. The
        // mask keeps bits 1 to 5, so the kind compares equal whatever the lowest bit or the higher
        // bits hold.
        const int32_t kind = object->m_state.m_type & 0x3e;
        if (kind != OBJECT_PERSON && kind != OBJECT_TRIGGER)
            continue;
        if (from == nullptr && std::strcmp(object->m_techName.c_str(), fromName) == 0)
            from = object;
        if (to == nullptr && std::strcmp(object->m_techName.c_str(), toName) == 0)
            to = object;
    }
    // Both ends are tested before returning, so one call reports both names when both are wrong.
    if (from == nullptr)
        ReportMissing("RS_PersonTransferItemI", "owner", fromName);
    if (to == nullptr)
        ReportMissing("RS_PersonTransferItemI", "owner", toName);
    if (from == nullptr || to == nullptr)
        return 0.0;
    if (!g_pItemManager->TransferItemsByName(TextArg(2), from->m_state.m_inventoryId,
                                             to->m_state.m_inventoryId, g_scriptArgs[3].m_int))
        return 0.0;
    // Marked only after success: a refused transfer leaves both flags as they were.
    MarkChanged(MainInventory(from));
    MarkChanged(MainInventory(to));
    return 1.0;
}

// Looks the name up with RequirePerson, where RS_TestPersonHasItem uses RequireOwner. The answer
// is the number of pieces rather than a yes or no.
double Builtin_RS_GetItemCountI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    const CInventory* main = MainInventory(RequirePerson("RS_GetItemCountI", TextArg(0)));
    return main != nullptr ? main->CountItemsByName(TextArg(1)) : 0.0;
}

// Both owners are looked up before either is tested, and both inventories are marked only when
// MoveAllItems succeeds.
double Builtin_RS_PersonTransferAllItemsI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) || g_pItemManager == nullptr)
        return 0.0;
    CServerObject* from = RequireOwner("RS_PersonTransferAllItemsI", TextArg(0));
    CServerObject* to = RequireOwner("RS_PersonTransferAllItemsI", TextArg(1));
    if (from == nullptr || to == nullptr ||
        !g_pItemManager->MoveAllItems(from->m_state.m_inventoryId, to->m_state.m_inventoryId, 0))
        return 0.0;
    MarkChanged(MainInventory(from));
    MarkChanged(MainInventory(to));
    return 1.0;
}

// A count of pieces to make: a negative one would stand for billions of pieces.
bool IsPieceCount(int32_t count)
{
    // Callers cast the count to uint32_t after this test; -1 would become 4294967295. Zero is
    // refused as well, so adding nothing does not mark the inventory as changed.
    return count > 0;
}

// The script gets 0.0 whether or not anything was added, so the result says nothing about success.
double Builtin_RS_PersonAddItem()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1))
        return 0.0;
    CServerObject* owner = RequireOwner("RS_PersonAddItem", TextArg(0));
    CInventory* main = MainInventory(owner);
    const char* item = TextArg(1);
    const int32_t count = g_scriptArgs[2].m_int;
    if (main == nullptr || !IsPieceCount(count))
        return 0.0;
    main->AddItemsByName(item, static_cast<uint32_t>(count), nullptr);
    MarkChanged(main);
    const int32_t techIndex = TechIndexOf(item);
    // An item without a technical index is left out of the report, though the inventory has been
    // marked already. The -1 in first place stands where the giving inventory would be, since
    // these pieces come from no other one; RS_PersonRemoveItem puts it second.
    if (techIndex != -1 && g_pItemManager != nullptr)
        g_pItemManager->ReportDialogTransfer(-1, main->GetId(), techIndex, count);
    return 0.0;
}

double Builtin_RS_PersonRemoveItem()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1))
        return 0.0;
    CInventory* main = MainInventory(RequireOwner("RS_PersonRemoveItem", TextArg(0)));
    const char* item = TextArg(1);
    const int32_t count = g_scriptArgs[2].m_int;
    // Only zero is turned away here, not negative counts as in RS_PersonAddItem, because a
    // negative count has a meaning of its own for removal.
    if (main == nullptr || count == 0)
        return 0.0;
    // A negative count, read as unsigned, takes every piece there is.
    main->RemoveItemsByName(item, static_cast<uint32_t>(count));
    MarkChanged(main);
    if (g_pItemManager != nullptr)
        g_pItemManager->ReportDialogTransfer(main->GetId(), -1, TechIndexOf(item), count);
    return 0.0;
}

// Works as RS_PersonAddItem does, but on the trade inventory, for a name found by RequirePerson,
// and without a dialog transfer report.
double Builtin_RS_PersonAddItemToTrade()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1))
        return 0.0;
    CInventory* trade = TradeInventory(RequirePerson("RS_PersonAddItemToTrade", TextArg(0)));
    if (trade == nullptr || !IsPieceCount(g_scriptArgs[2].m_int))
        return 0.0;
    trade->AddItemsByName(TextArg(1), static_cast<uint32_t>(g_scriptArgs[2].m_int), nullptr);
    MarkChanged(trade);
    return 0.0;
}

double Builtin_RS_PersonRemoveItemToTrade()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1))
        return 0.0;
    CInventory* trade = TradeInventory(RequirePerson("RS_PersonRemoveItemToTrade", TextArg(0)));
    // The same count rule as in RS_PersonRemoveItem: zero does nothing, and a negative number read
    // as unsigned takes every piece.
    if (trade == nullptr || g_scriptArgs[2].m_int == 0)
        return 0.0;
    trade->RemoveItemsByName(TextArg(1), static_cast<uint32_t>(g_scriptArgs[2].m_int));
    MarkChanged(trade);
    return 0.0;
}

double Builtin_RS_GetMoney()
{
    if (!ScriptCheckArgs(-1))
        return 0.0;
    // Money is read from the hero's main inventory; without one the answer is 0.0, the same as for
    // an empty purse.
    const CInventory* main = MainInventory(Hero());
    return main != nullptr ? main->GetMoney() : 0.0;
}
} // namespace

// The top byte of each id is the family and the rest a running number from zero: 0x05000004 is the
// fifth entry of family 05. A new entry takes the next free number.
void ScriptRegisterItemBuiltins()
{
    ScriptRegisterBuiltin("RS_TestPersonHasItem", 0x05000000, Builtin_RS_TestPersonHasItem);
    ScriptRegisterBuiltin("RS_PersonTransferItemI", 0x05000001, Builtin_RS_PersonTransferItemI);
    ScriptRegisterBuiltin("RS_GetItemCountI", 0x05000002, Builtin_RS_GetItemCountI);
    ScriptRegisterBuiltin("RS_PersonTransferAllItemsI", 0x05000003, Builtin_RS_PersonTransferAllItemsI);
    ScriptRegisterBuiltin("RS_PersonAddItem", 0x05000004, Builtin_RS_PersonAddItem);
    ScriptRegisterBuiltin("RS_PersonRemoveItem", 0x05000005, Builtin_RS_PersonRemoveItem);
    ScriptRegisterBuiltin("RS_PersonAddItemToTrade", 0x05000006, Builtin_RS_PersonAddItemToTrade);
    ScriptRegisterBuiltin("RS_PersonRemoveItemToTrade", 0x05000007, Builtin_RS_PersonRemoveItemToTrade);
    ScriptRegisterBuiltin("RS_GetMoney", 0x05000008, Builtin_RS_GetMoney);
}
