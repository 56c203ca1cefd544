// The server's singletons (path finder, rules object, turn manager, tribes, script
// variables, dialog server, weather, game clock, item manager, quest diary, random
// persons): made by the server object's Init and destroyed by its Shutdown, each in
// its fixed order.
#pragma once

class CObjectTable;

// Each is made and kept in its global; one that cannot be had stops Init with the
// host's text. The rules object hears of every object that leaves the table.
void CreateServerSingletons(CObjectTable& objects);
// The game's start date on the clock, which then runs.
void StartGameClock();
// What the singletons hold of a game goes before any of them is destroyed: the
// tribes, the path finder's grid, the clock's alarms, the open dialogs.
void CloseServerSingletons();
// Each global is cleared after its object is destroyed.
void DestroyServerSingletons(CObjectTable& objects);
