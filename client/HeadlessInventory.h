// The headless client's inventory commands: "headless_inventory" lists every
// inventory of the local server with its stacks, and "headless_use_item" uses an
// item of the client's person on that person as a click on the item would.
#pragma once

struct SEngineApi;

// "headless_inventory": for each object of the local server (engine word 52), its
// main and trade inventories, then any other inventory that holds items:
//   inventory 7 (hero main)
//     12 ITEM_POTION_HEAL x3
//     13 ITEM_CROSIER_FIRE x1 charges 12
// The client's own person is "hero", another person "person <id>", a pile "pile
// <id>", a trigger zone "trigger <id>"; an item of an inventory no object names
// shows the worn place its flags give. "headless_use_item <tech name|id>" sends
// event 12 for the client's person; a name is looked up in the person's main
// inventory when the event goes out, after the join.
void RegisterHeadlessInventoryCommands(SEngineApi* engine);
void HeadlessInventoryJoinStarted();
void HeadlessInventoryJoined();
