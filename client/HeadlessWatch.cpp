// The watch of one object: its cell is the one of its position on the level grid
// (12 by 9 pixels a cell), as "headless_objects" prints it.
#include "client/HeadlessWatch.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Follows one object at a time and prints a line when its cell changes or a text arrives for it.
// The command sets the id; updates and texts then go through two line builders, which return an
// empty string when there is nothing to print. The id and the last cell are shared state, so
// building a cell line also marks that cell as reported.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;

int32_t s_watched = -1;
bool s_hasCell = false;
int32_t s_cellX = 0;
int32_t s_cellY = 0;

void Cmd_Watch(CArgList* args)
{
    const char* word = args != nullptr && args->m_count == 1 ? args->GetString(0) : nullptr;
    if (word == nullptr)
    {
        PrintConsoleLine("headless_watch: usage: headless_watch <id>|off");
        return;
    }
    if (std::strcmp(word, "off") == 0)
    {
        HeadlessWatchSet(-1);
        PrintConsoleLine("headless_watch: off");
        return;
    }
    char* end = nullptr;
    const long id = std::strtol(word, &end, 10);
    // The whole word must be a number: "12x" stops at the x and is refused, as is a word without
    // digits.
    if (end == word || *end != '\0' || id < 0 || id > 0xFFFF)
    {
        PrintConsoleLine("headless_watch: not an object id");
        return;
    }
    HeadlessWatchSet(static_cast<int32_t>(id));
    char line[64];
    std::snprintf(line, sizeof(line), "headless_watch: %ld", id);
    PrintConsoleLine(line);
}
} // namespace

void RegisterHeadlessWatchCommands(SEngineApi* engine)
{
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_watch", Cmd_Watch, 0);
}

void HeadlessWatchSet(int32_t id)
{
    s_watched = id < 0 ? -1 : id;
    // Forgetting the cell makes the next update print even if the object has not moved.
    s_hasCell = false;
}

int32_t HeadlessWatchedId()
{
    return s_watched;
}

std::string HeadlessWatchCellLine(const SObjectState& state)
{
    if (s_watched < 0 || state.m_id != s_watched)
        return {};
    // A position of 130,50 is cell 10,5: both divisions drop the remainder.
    const int32_t x = state.m_x / CELL_WIDTH;
    const int32_t y = state.m_y / CELL_HEIGHT;
    if (s_hasCell && x == s_cellX && y == s_cellY)
        return {};
    s_hasCell = true;
    s_cellX = x;
    s_cellY = y;
    char line[64];
    std::snprintf(line, sizeof(line), "watch %d: cell %d,%d", s_watched, x, y);
    return line;
}

std::string HeadlessWatchTextLine(int32_t objectId, const char* text)
{
    // The first test matters when no object is watched: an objectId of -1 would otherwise equal
    // s_watched.
    if (s_watched < 0 || objectId != s_watched)
        return {};
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "watch %d: ", s_watched);
    // Only the prefix goes through the small buffer, so a long text is not cut.
    return std::string(prefix) + (text != nullptr ? text : "");
}

void HeadlessWatchObjectUpdated(const SObjectState& state)
{
    const std::string line = HeadlessWatchCellLine(state);
    if (!line.empty())
        PrintConsoleLine(line.c_str());
}

void HeadlessWatchText(int32_t objectId, const char* text)
{
    const std::string line = HeadlessWatchTextLine(objectId, text);
    if (!line.empty())
        PrintConsoleLine(line.c_str());
}
