// The headless client's input commands ("headless_click", "headless_use",
// "headless_event", "headless_take_all"): events a player's clicks would make and
// moves of everything between two inventories, sent once the client has joined a
// game, the line that tells where the client's own person stands and the lines of
// doors seen open or shut; a use may name a door of the level map.
// "headless_cell" prints a sub-cell's map bits.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

struct SEngineApi;

void RegisterHeadlessInputCommands(SEngineApi* engine);
// A command's argument as a whole number within [low, high], or false: the one
// reading of numbers the input and cast commands share.
bool HeadlessReadNumber(const char* text, long low, long high, int32_t* out);
// An input event of another command: sent once the client has joined a game,
// as the events of these commands are.
void HeadlessQueueInputEvent(const SInputEvent& event);
// Whether the client has joined a game and knows its objects.
bool HeadlessInputHasJoined();

// A game status begins a join: events typed from now on wait for its first frame,
// and the own person is unknown until the host names it again.
void HeadlessInputJoinStarted();
// The first frame of the game arrived: the waiting events go out.
void HeadlessInputJoined();
// The own person's object id, -1 before the host named one.
int32_t HeadlessInputPersonId();
// The host names a client's person; the client's own number picks its own.
void HeadlessInputClientInfo(int32_t client, int32_t ownClient, const SClientInfo* info);
// An object's new state: a changed cell of the own person, the start of its turn
// in a turn-based round ("Headless client: your turn") and a door's changed open
// state are printed.
void HeadlessInputObjectUpdated(const SObjectState& state);
