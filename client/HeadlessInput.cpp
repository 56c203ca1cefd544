// The headless client's input commands: each queues one input event as the client
// library would make it from a click, and the host sends one a frame. Events typed
// before the client has joined a game wait for its first frame, so that piped
// lines behave as if typed after the join.
#include "client/HeadlessInput.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

namespace
{
// Pixels of a cell of the level grid.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;

std::deque<SInputEvent> s_waiting;
std::deque<std::array<int32_t, 3>> s_waitingTransfers;
bool s_joined = false;
int32_t s_personId = -1;
int32_t s_cellX = 0;
int32_t s_cellY = 0;
bool s_cellKnown = false;

void Queue(const SInputEvent& event)
{
    if (s_joined)
        Record().m_inputEvents.push_back(event);
    else
        s_waiting.push_back(event);
}

// A whole number in the range, or false; the wire carries the event's two first
// arguments as 16-bit values.
bool ReadNumber(const char* text, long low, long high, int32_t* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ReadShort(const char* text, int32_t* out)
{
    return ReadNumber(text, -32768, 32767, out);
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

void Cmd_Use(CArgList* args)
{
    SInputEvent event{2, 0, 0, -1};
    if (args->m_count < 1 || args->m_count > 2 || !ReadShort(args->GetString(0), &event.m_first) ||
        !ReadRun(args, 1, &event.m_second))
    {
        PrintConsoleLine("usage: headless_use <id> [run]");
        return;
    }
    Queue(event);
}

void Cmd_Event(CArgList* args)
{
    SInputEvent event{0, 0, 0, -1};
    // Type 0 is "no event" to the host, which would send nothing.
    if (args->m_count < 3 || args->m_count > 4 || !ReadNumber(args->GetString(0), 1, 255, &event.m_type) ||
        !ReadShort(args->GetString(1), &event.m_first) || !ReadShort(args->GetString(2), &event.m_second) ||
        (args->m_count == 4 && !ReadNumber(args->GetString(3), INT32_MIN, INT32_MAX, &event.m_third)))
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
    return ReadNumber(text, 0, INT32_MAX, out);
}

void Cmd_TakeAll(CArgList* args)
{
    // The wire carries the flag as a byte.
    std::array<int32_t, 3> transfer{0, 0, 0};
    if (args->m_count < 2 || args->m_count > 3 || !ReadInventory(args->GetString(0), &transfer[0]) ||
        !ReadInventory(args->GetString(1), &transfer[1]) ||
        (args->m_count == 3 && !ReadNumber(args->GetString(2), 0, 255, &transfer[2])))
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
    s_waiting.clear();
    s_waitingTransfers.clear();
    s_joined = false;
    s_personId = -1;
    s_cellKnown = false;
    if (engine == nullptr || engine->m_pCmdSystem == nullptr)
        return;
    engine->m_pCmdSystem->RegisterCommand("headless_click", Cmd_Click, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_use", Cmd_Use, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_event", Cmd_Event, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_take_all", Cmd_TakeAll, 0);
}

void HeadlessInputJoinStarted()
{
    s_joined = false;
    s_cellKnown = false;
}

void HeadlessInputJoined()
{
    s_joined = true;
    for (const SInputEvent& event : s_waiting)
        Record().m_inputEvents.push_back(event);
    s_waiting.clear();
    for (const std::array<int32_t, 3>& transfer : s_waitingTransfers)
        Record().m_transfers.push_back(transfer);
    s_waitingTransfers.clear();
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
}

void HeadlessInputObjectUpdated(const SObjectState& state)
{
    if (s_personId < 0 || state.m_id != s_personId)
        return;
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
