// What the headless client last heard of the world: the game time, the weather and
// the diary, as "headless_world" prints them.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

struct SEngineApi;

void HeadlessWorldTime(const SGameTimeSync& time);
void HeadlessWorldWeather(int32_t weather);
// Baselines and updates alike: a record replaces the one of its quest and stage.
void HeadlessWorldQuests(int32_t count, const SDiaryQuest* quests);
// Forgets everything, as a new game does.
void HeadlessWorldClear();

// "headless_world".
void RegisterHeadlessWorldCommands(SEngineApi* engine);
