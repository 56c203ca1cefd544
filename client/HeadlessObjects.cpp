// "headless_objects": every object of the client's game state as the host last sent
// it. A person's resource is named through the person data (engine word 38), a
// magic effect's spell through the magic data (word 39); the objects come from the
// game object of the client table (engine word 51).
#include "client/HeadlessObjects.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/MagicDataContainer.h"

#include <cstdio>
#include <string>

namespace
{
SEngineApi* s_pEngine = nullptr;
constexpr int32_t MAX_OBJECTS = 256;
// Pixels of a cell of the level grid: the line ends with the cell a body stands on.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;

const char* ResourceName(const SObjectState& state)
{
    IPersonData* data = s_pEngine->m_pPersonData;
    if ((state.m_type & 0x3e) != OBJECT_PERSON || state.m_hSprite < 0 || data == nullptr)
        return "";
    const char* name = data->GetTechName(state.m_hSprite);
    return name != nullptr ? name : "";
}

// A person by its resource, a magic effect as "magic <tech name>" of its spell (the
// magic data's id in its picture index, engine word 39); nothing for other kinds.
std::string ObjectName(const SObjectState& state)
{
    if ((state.m_type & 0x3e) != OBJECT_MAGIC)
        return ResourceName(state);
    CMagicDataContainer* magic = s_pEngine->m_pMagicData;
    const char* name = magic != nullptr ? magic->GetTechName(state.m_hSprite) : nullptr;
    return std::string("magic ") + (name != nullptr ? name : "?");
}

void Cmd_Objects(CArgList*)
{
    SClientApi* table = s_pEngine->m_pfnGetClientApi != nullptr ? s_pEngine->m_pfnGetClientApi() : nullptr;
    IClientGame* game = table != nullptr ? table->m_pGame : nullptr;
    if (game == nullptr)
    {
        PrintConsoleLine("headless_objects: no game");
        return;
    }
    for (int32_t id = 0; id < MAX_OBJECTS; ++id)
    {
        const SObjectState* state = game->HasObject(id) ? game->GetObjectState(id) : nullptr;
        if (state == nullptr)
            continue;
        char line[512];
        std::snprintf(line, sizeof(line),
                      "headless_objects: %d type 0x%x \"%s\" at %d %d animation %d direction %d "
                      "values %d %d %d %d %d cell %d,%d",
                      state->m_id, static_cast<unsigned>(state->m_type), ObjectName(*state).c_str(),
                      state->m_x, state->m_y, state->m_animation, state->m_direction, state->m_values[0],
                      state->m_values[1], state->m_values[2], state->m_values[3], state->m_values[4],
                      state->m_x / CELL_WIDTH, state->m_y / CELL_HEIGHT);
        RecordEvent("%s", line);
        PrintConsoleLine(line);
    }
}
} // namespace

void RegisterHeadlessObjectCommands(SEngineApi* engine)
{
    s_pEngine = engine;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_objects", Cmd_Objects, 0);
}
