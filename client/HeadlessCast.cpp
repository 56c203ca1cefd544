// "headless_cast <spell> <person name|id>" and "headless_cast <spell> <x> <y>": the
// spell's id from the magic data (engine word 39) and the event a click of the
// spell book makes (11 on a person, 10 at a pixel point). A person is named as
// "headless_objects" names it: by its resource name, the lowest id first.
#include "client/HeadlessCast.h"

#include "client/HeadlessInput.h"
#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/MagicDataContainer.h"

#include <string>

namespace
{
SEngineApi* s_pEngine = nullptr;
constexpr int32_t MAX_OBJECTS = 256;
constexpr int32_t EVENT_CAST_AT_POINT = 10;
constexpr int32_t EVENT_CAST_AT_OBJECT = 11;
constexpr const char* USAGE = "usage: headless_cast <spell> <person name|id> | headless_cast <spell> <x> <y>";

IClientGame* Game()
{
    SClientApi* table = s_pEngine != nullptr && s_pEngine->m_pfnGetClientApi != nullptr
                            ? s_pEngine->m_pfnGetClientApi()
                            : nullptr;
    return table != nullptr ? table->m_pGame : nullptr;
}

// The lowest id of a person whose resource the person data names so; -1.
int32_t FindPersonByName(const std::string& name)
{
    IClientGame* game = Game();
    IPersonData* data = s_pEngine->m_pPersonData;
    if (game == nullptr || data == nullptr)
        return -1;
    for (int32_t id = 0; id < MAX_OBJECTS; ++id)
    {
        const SObjectState* state = game->HasObject(id) ? game->GetObjectState(id) : nullptr;
        if (state == nullptr || (state->m_type & 0x3e) != OBJECT_PERSON || state->m_hSprite < 0)
            continue;
        const char* resource = data->GetTechName(state->m_hSprite);
        if (resource != nullptr && name == resource)
            return id;
    }
    return -1;
}

void Refuse(const std::string& why)
{
    PrintConsoleLine(("headless_cast: " + why).c_str());
}

void Cmd_Cast(CArgList* args)
{
    if (s_pEngine == nullptr || args->m_count < 2 || args->m_count > 3)
        return PrintConsoleLine(USAGE);
    const std::string spellName = args->GetString(0);
    CMagicDataContainer* magic = s_pEngine->m_pMagicData;
    const SMagicRecord* spell = magic != nullptr ? magic->GetMagic(spellName.c_str()) : nullptr;
    if (spell == nullptr || spell->m_techId < 0)
        return Refuse("no spell \"" + spellName + "\"");
    // The wire carries the event's two first arguments as 16-bit values.
    SInputEvent event{EVENT_CAST_AT_POINT, 0, 0, spell->m_techId};
    if (args->m_count == 3)
    {
        if (!HeadlessReadNumber(args->GetString(1), -32768, 32767, &event.m_first) ||
            !HeadlessReadNumber(args->GetString(2), -32768, 32767, &event.m_second))
            return PrintConsoleLine(USAGE);
    }
    else
    {
        event.m_type = EVENT_CAST_AT_OBJECT;
        const std::string target = args->GetString(1);
        if (!HeadlessReadNumber(target.c_str(), 0, MAX_OBJECTS - 1, &event.m_first))
        {
            // A name is looked up among the objects the client knows.
            event.m_first = HeadlessInputHasJoined() ? FindPersonByName(target) : -1;
            if (event.m_first < 0)
                return Refuse("no person \"" + target + "\"");
        }
    }
    RecordEvent("Cast %d %d %d %d", event.m_type, event.m_first, event.m_second, event.m_third);
    HeadlessQueueInputEvent(event);
}
} // namespace

void RegisterHeadlessCastCommands(SEngineApi* engine)
{
    s_pEngine = engine;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_cast", Cmd_Cast, 0);
}
