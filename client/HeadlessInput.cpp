// The headless client's input commands: each queues one input event as the client
// library would make it from a click, and the host sends one a frame. Events typed
// before the client has joined a game wait for its first frame, so that piped
// lines behave as if typed after the join.
#include "client/HeadlessInput.h"

#include "client/HeadlessServices.h"
#include "client/HeadlessTurns.h"
#include "runtime/ArgList.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

bool HeadlessReadNumber(const char* text, long low, long high, int32_t* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

namespace
{
// Pixels of a cell of the level grid.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;

constexpr int32_t MAX_OBJECTS = 256;

SEngineApi* s_pEngine = nullptr;
// An event typed before the join; a use by name finds its object at the join.
struct SWaitingEvent
{
    SInputEvent m_event;
    std::string m_name;
};
std::deque<SWaitingEvent> s_waiting;
std::deque<std::array<int32_t, 3>> s_waitingTransfers;
bool s_joined = false;
int32_t s_personId = -1;
int32_t s_cellX = 0;
int32_t s_cellY = 0;
bool s_cellKnown = false;
// The open state last printed of each door, -2 before any.
std::array<int32_t, MAX_OBJECTS> s_doorStates{};
// The server marks the person whose turn it is in a turn-based round; a player
// acts only then.
constexpr int32_t TYPE_HAS_TURN = 0x800;
bool s_ownTurn = false;

void Queue(const SInputEvent& event)
{
    if (s_joined)
        Record().m_inputEvents.push_back(event);
    else
        s_waiting.push_back({event, std::string()});
}

IClientGame* Game()
{
    SClientApi* table = s_pEngine != nullptr && s_pEngine->m_pfnGetClientApi != nullptr
                            ? s_pEngine->m_pfnGetClientApi()
                            : nullptr;
    return table != nullptr ? table->m_pGame : nullptr;
}

// The first object of the kind whose picture index (m_hSprite) is the given one.
int32_t FindObjectBySprite(int32_t kind, int32_t sprite)
{
    IClientGame* game = Game();
    if (game == nullptr || sprite < 0)
        return -1;
    for (int32_t id = 0; id < MAX_OBJECTS; ++id)
    {
        const SObjectState* state = game->HasObject(id) ? game->GetObjectState(id) : nullptr;
        if (state != nullptr && (state->m_type & 0x3e) == kind && state->m_hSprite == sprite)
            return id;
    }
    return -1;
}

// The object a name of the level map stands for: a door by its description in
// the map's door block, else a trigger zone by its trigger description. -1 when
// the map names none or no such object is known.
int32_t FindObjectByMapName(const char* name)
{
    CLocationMap* map = s_pEngine != nullptr ? s_pEngine->m_pLocation : nullptr;
    if (map == nullptr)
        return -1;
    const int32_t door = FindObjectBySprite(OBJECT_DOOR, map->FindDoor(name));
    return door >= 0 ? door : FindObjectBySprite(OBJECT_TRIGGER, map->FindTdsc(name));
}

// A use of a named object goes out once the object is known; false when it is not.
bool QueueNamedUse(SInputEvent event, const std::string& name)
{
    event.m_first = FindObjectByMapName(name.c_str());
    if (event.m_first < 0)
    {
        const std::string line = "headless_use: no object \"" + name + "\"";
        PrintConsoleLine(line.c_str());
        return false;
    }
    Record().m_inputEvents.push_back(event);
    return true;
}

// The wire carries the event's two first arguments as 16-bit values.
bool ReadShort(const char* text, int32_t* out)
{
    return HeadlessReadNumber(text, -32768, 32767, out);
}

// The optional "run" word; false for any other word.
bool ReadRun(CArgList* args, int index, int32_t* run)
{
    *run = 0;
    if (args->m_count <= index)
        return true;
    if (std::string_view(args->GetString(index)) != "run")
        return false;
    *run = 1;
    return true;
}

void Cmd_Click(CArgList* args)
{
    SInputEvent event{1, 0, 0, 0};
    if (args->m_count < 2 || args->m_count > 3 || !ReadShort(args->GetString(0), &event.m_first) ||
        !ReadShort(args->GetString(1), &event.m_second) || !ReadRun(args, 2, &event.m_third))
    {
        PrintConsoleLine("usage: headless_click <x> <y> [run]");
        return;
    }
    Queue(event);
}

bool IsNumberText(const char* text)
{
    return (text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+';
}

void Cmd_Use(CArgList* args)
{
    SInputEvent event{2, 0, 0, -1};
    const char* target = args->m_count >= 1 ? args->GetString(0) : "";
    const bool byName = target[0] != '\0' && !IsNumberText(target);
    if (args->m_count < 1 || args->m_count > 2 || (!byName && !ReadShort(target, &event.m_first)) ||
        !ReadRun(args, 1, &event.m_second))
    {
        PrintConsoleLine("usage: headless_use <id|door or trigger name> [run]");
        return;
    }
    if (!byName)
        Queue(event);
    else if (s_joined)
        QueueNamedUse(event, target);
    else
        s_waiting.push_back({event, target});
}

// "headless_cell <x> <y>": a sub-cell's walking and sight bits in the level map.
void Cmd_Cell(CArgList* args)
{
    int32_t x = 0;
    int32_t y = 0;
    if (args->m_count != 2 || !HeadlessReadNumber(args->GetString(0), INT32_MIN, INT32_MAX, &x) ||
        !HeadlessReadNumber(args->GetString(1), INT32_MIN, INT32_MAX, &y))
    {
        PrintConsoleLine("usage: headless_cell <x> <y>");
        return;
    }
    CLocationMap* map = s_pEngine != nullptr ? s_pEngine->m_pLocation : nullptr;
    char line[128];
    if (map == nullptr || map->GetCellColumns() == nullptr)
        std::snprintf(line, sizeof(line), "headless_cell %d %d: no level", x, y);
    else
    {
        const SPoint size = map->GetSubGridSize();
        if (x < 0 || y < 0 || x >= size.m_x || y >= size.m_y)
            std::snprintf(line, sizeof(line), "headless_cell %d %d: outside the grid", x, y);
        else
        {
            const bool walking = map->TestCellFlags(x, y, CELL_BLOCKS_WALKING) != 0;
            const bool sight = map->TestCellFlags(x, y, CELL_BLOCKS_SIGHT) != 0;
            std::snprintf(line, sizeof(line), "headless_cell %d %d: %s", x, y,
                          walking && sight ? "walking blocked, sight blocked"
                          : walking        ? "walking blocked"
                          : sight          ? "sight blocked"
                                           : "free");
        }
    }
    RecordEvent("%s", line);
    PrintConsoleLine(line);
}

void Cmd_Event(CArgList* args)
{
    SInputEvent event{0, 0, 0, -1};
    // Type 0 is "no event" to the host, which would send nothing.
    if (args->m_count < 3 || args->m_count > 4 || !HeadlessReadNumber(args->GetString(0), 1, 255, &event.m_type) ||
        !ReadShort(args->GetString(1), &event.m_first) || !ReadShort(args->GetString(2), &event.m_second) ||
        (args->m_count == 4 && !HeadlessReadNumber(args->GetString(3), INT32_MIN, INT32_MAX, &event.m_third)))
    {
        PrintConsoleLine("usage: headless_event <type 1-255> <a> <b> [c]");
        return;
    }
    Queue(event);
}

// An inventory id, or "hero" for the own person's main inventory.
bool ReadInventory(const char* text, int32_t* out)
{
    if (std::string_view(text) == "hero")
    {
        *out = HEADLESS_HERO_INVENTORY;
        return true;
    }
    return HeadlessReadNumber(text, 0, INT32_MAX, out);
}

void Cmd_TakeAll(CArgList* args)
{
    // The wire carries the flag as a byte.
    std::array<int32_t, 3> transfer{0, 0, 0};
    if (args->m_count < 2 || args->m_count > 3 || !ReadInventory(args->GetString(0), &transfer[0]) ||
        !ReadInventory(args->GetString(1), &transfer[1]) ||
        (args->m_count == 3 && !HeadlessReadNumber(args->GetString(2), 0, 255, &transfer[2])))
    {
        PrintConsoleLine("usage: headless_take_all <from|hero> <to|hero> [flag 0-255]");
        return;
    }
    if (s_joined)
        Record().m_transfers.push_back(transfer);
    else
        s_waitingTransfers.push_back(transfer);
}
} // namespace

void RegisterHeadlessInputCommands(SEngineApi* engine)
{
    s_pEngine = engine;
    s_waiting.clear();
    s_waitingTransfers.clear();
    s_joined = false;
    s_personId = -1;
    s_cellKnown = false;
    s_ownTurn = false;
    s_doorStates.fill(-2);
    if (engine == nullptr || engine->m_pCmdSystem == nullptr)
        return;
    engine->m_pCmdSystem->RegisterCommand("headless_click", Cmd_Click, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_use", Cmd_Use, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_event", Cmd_Event, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_take_all", Cmd_TakeAll, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_cell", Cmd_Cell, 0);
}

void HeadlessInputJoinStarted()
{
    s_joined = false;
    // The person of the game left: under its id the new game may show another.
    s_personId = -1;
    s_cellKnown = false;
    s_ownTurn = false;
    s_doorStates.fill(-2);
}

void HeadlessInputJoined()
{
    s_joined = true;
    for (const SWaitingEvent& waiting : s_waiting)
    {
        if (waiting.m_name.empty())
            Record().m_inputEvents.push_back(waiting.m_event);
        else
            QueueNamedUse(waiting.m_event, waiting.m_name);
    }
    s_waiting.clear();
    for (const std::array<int32_t, 3>& transfer : s_waitingTransfers)
        Record().m_transfers.push_back(transfer);
    s_waitingTransfers.clear();
}

void HeadlessQueueInputEvent(const SInputEvent& event)
{
    Queue(event);
}

bool HeadlessInputHasJoined()
{
    return s_joined;
}

int32_t HeadlessInputPersonId()
{
    return s_personId;
}

void HeadlessInputClientInfo(int32_t client, int32_t ownClient, const SClientInfo* info)
{
    if (info == nullptr || client != ownClient || info->m_personId == s_personId)
        return;
    s_personId = info->m_personId;
    s_cellKnown = false;
    s_ownTurn = false;
}

namespace
{
// A player sees a door stand open or shut, and sees it change.
void DoorUpdated(const SObjectState& state)
{
    int32_t& known = s_doorStates[static_cast<std::size_t>(state.m_id)];
    const int32_t open = state.m_animation != 0 ? 1 : 0;
    if (known == open)
        return;
    known = open;
    char line[96];
    std::snprintf(line, sizeof(line), "Headless client: door %d %s", state.m_id, open != 0 ? "open" : "shut");
    RecordEvent("%s", line);
    PrintConsoleLine(line);
}

// The own person's turn, once each time it comes in a round (again after each
// blow); the mark of a frame that ends the rounds is no turn.
void OwnTurnUpdated(const SObjectState& state)
{
    const bool ownTurn = (state.m_type & TYPE_HAS_TURN) != 0 && HeadlessTurnBasedNow() != 0;
    if (ownTurn == s_ownTurn)
        return;
    s_ownTurn = ownTurn;
    if (!ownTurn)
        return;
    const char* line = "Headless client: your turn";
    RecordEvent("%s", line);
    PrintConsoleLine(line);
}
} // namespace

void HeadlessInputObjectUpdated(const SObjectState& state)
{
    if (state.m_id >= 0 && state.m_id < MAX_OBJECTS && (state.m_type & 0x3e) == OBJECT_DOOR)
        DoorUpdated(state);
    if (s_personId < 0 || state.m_id != s_personId)
        return;
    OwnTurnUpdated(state);
    const int32_t x = state.m_x / CELL_WIDTH;
    const int32_t y = state.m_y / CELL_HEIGHT;
    if (s_cellKnown && x == s_cellX && y == s_cellY)
        return;
    s_cellKnown = true;
    s_cellX = x;
    s_cellY = y;
    char line[96];
    std::snprintf(line, sizeof(line), "Headless client: person %d at cell %d,%d", state.m_id, x, y);
    RecordEvent("%s", line);
    PrintConsoleLine(line);
}
