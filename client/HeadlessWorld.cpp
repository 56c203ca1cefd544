// The headless client's view of the world's time, weather and diary, kept from
// the host's calls and printed by "headless_world".
#include "client/HeadlessWorld.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"

#include <cstdio>
#include <map>
#include <utility>

namespace
{
struct SWorld
{
    SGameTimeSync m_time{};
    int32_t m_weather = 0;
    // (quest, stage) -> state; stage -1 is the quest's own record.
    std::map<std::pair<int32_t, int32_t>, int32_t> m_diary;
};

SWorld& World()
{
    static SWorld world;
    return world;
}

// The engine the commands were registered with: the level's name comes from its
// location map, since after a load the location variable holds the slot number.
SEngineApi* s_pWorldEngine = nullptr;

void Print(const char* line)
{
    RecordEvent("%s", line);
    PrintConsoleLine(line);
}

void Cmd_HeadlessWorld(CArgList*)
{
    const SWorld& world = World();
    char line[128];
    std::snprintf(line, sizeof(line), "date %04d-%02d-%02d weekday %d running %d speed %.2f",
                  world.m_time.m_year, world.m_time.m_month, world.m_time.m_day, world.m_time.m_weekday,
                  world.m_time.m_running, static_cast<double>(world.m_time.m_speed));
    Print(line);
    std::snprintf(line, sizeof(line), "weather %d", world.m_weather);
    Print(line);
    CLocationMap* location = s_pWorldEngine != nullptr ? s_pWorldEngine->m_pLocation : nullptr;
    const char* name = location != nullptr ? location->GetName() : nullptr;
    std::snprintf(line, sizeof(line), "location %.100s", name != nullptr && name[0] != 0 ? name : "none");
    Print(line);
    for (const auto& [key, state] : world.m_diary)
    {
        std::snprintf(line, sizeof(line), "quest %d stage %d state %d", key.first, key.second, state);
        Print(line);
    }
}
} // namespace

void HeadlessWorldTime(const SGameTimeSync& time)
{
    World().m_time = time;
}

void HeadlessWorldWeather(int32_t weather)
{
    World().m_weather = weather;
}

void HeadlessWorldQuests(int32_t count, const SDiaryQuest* quests)
{
    for (int32_t i = 0; quests != nullptr && i < count; ++i)
        World().m_diary[{quests[i].m_questId, quests[i].m_stageId}] = quests[i].m_state;
}

void HeadlessWorldClear()
{
    World() = SWorld{};
}

void RegisterHeadlessWorldCommands(SEngineApi* engine)
{
    s_pWorldEngine = engine;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_world", Cmd_HeadlessWorld, 0);
}
