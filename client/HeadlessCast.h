// The headless client's casts ("headless_cast"): a spell of the magic data cast at
// a person of the client's game state or at a point, as the spell book's click
// would send it.
#pragma once

struct SEngineApi;

void RegisterHeadlessCastCommands(SEngineApi* engine);
