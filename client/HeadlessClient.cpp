// The headless stand-in for the client library: it binds like the real one, prints
// console output on the terminal and takes console lines typed there.
#include "client/HeadlessCast.h"
#include "client/HeadlessData.h"
#include "client/HeadlessDialog.h"
#include "client/HeadlessEvents.h"
#include "client/HeadlessGame.h"
#include "client/HeadlessInput.h"
#include "client/HeadlessInventory.h"
#include "client/HeadlessObjects.h"
#include "client/HeadlessWatch.h"
#include "client/HeadlessPersons.h"
#include "client/HeadlessServices.h"
#include "client/HeadlessStartArea.h"
#include "client/HeadlessWait.h"
#include "client/HeadlessWorld.h"
#include "platform/Clock.h"
#include "platform/Terminal.h"
#include "runtime/ArgList.h"
#include "runtime/Cp1251.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/IMainWindow.h"
#include "runtime/api/Input.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/Timer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
SEngineApi* s_pEngine = nullptr;
// A 5-6-5 display.
SPixelFormat s_pixelFormat = {11, 0x1f, 5, 0x3f, 0, 0x1f};

CHeadlessGame* s_pGame = nullptr;
CHeadlessUi s_ui;
CHeadlessSound s_sound;
CHeadlessEnvironment s_environment;
CHeadlessHistory s_history;
CHeadlessMessages s_messages;

// The frame waits this long for typed input, which also keeps an idle loop cool.
constexpr int FRAME_WAIT_MS = 5;

void ConsoleLine(const std::string& line)
{
    Record().m_events.emplace_back("Typed " + line);
    // A typed line runs at once, as the player's console runs it.
    if (s_pEngine != nullptr && s_pEngine->m_pCmdSystem != nullptr)
        s_pEngine->m_pCmdSystem->ExecuteCmd(line.c_str(), 0);
}

// Server queues this when an end sequence of the game finishes.
void Cmd_FinishGame(CArgList* args)
{
    std::string text = "ch_finish_game";
    for (int i = 0; i < args->m_count; ++i)
        text += std::string(" ") + args->GetString(i);
    RecordEvent("%s", text.c_str());
    PrintConsoleLine(text.c_str());
}

void* Client_GetMainWindow();
std::string Hex(const char* label, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s0x%x", label, value);
    return text;
}

// What the location map held after this command's last load; a level that a
// server or the network client enters in its place is theirs.
std::string s_ownLocation;

// The location map is the one the game plays on: while a game runs, or while the
// map holds a level that this command did not load (a server that left the game
// keeps its level until it spawns again), a load would replace the server's grid
// and the name its level cache files the level under.
bool LevelEntered(CLocationMap* location)
{
    if (s_pEngine->m_pCVarManager != nullptr && s_pEngine->m_pCVarManager->GetInt("gv_in_game") != 0)
        return true;
    const char* held = location->GetName();
    return held != nullptr && held[0] != '\0' && s_ownLocation != held;
}

// The stand-in's own look at the host's location: loads one through the engine
// table and prints what it holds, or the load's refusal.
void Cmd_HeadlessLocation(CArgList* args)
{
    CLocationMap* location = s_pEngine != nullptr ? s_pEngine->m_pLocation : nullptr;
    if (location == nullptr || args->m_count < 1)
    {
        PrintConsoleLine("usage: headless_location <name>");
        return;
    }
    if (LevelEntered(location))
    {
        PrintConsoleLine("headless_location: a level is entered");
        return;
    }
    std::string refusal;
    try
    {
        location->Load(args->GetString(0));
    }
    catch (const CException& e)
    {
        refusal = e.GetMessage();
    }
    // A refused load leaves the map as the refusal left it: still this command's.
    s_ownLocation = location->GetName() != nullptr ? location->GetName() : "";
    if (!refusal.empty())
    {
        PrintConsoleLine(refusal.c_str());
        return;
    }
    SPoint grid = location->GetGridSize();
    SPoint sub = location->GetSubGridSize();
    SPoint map = location->GetMapSize();
    const char* title = location->GetString(0);
    const std::string lines[] = {
        std::string("location ") + location->GetName() + (title ? std::string(": ") + title : std::string()),
        std::string("pack ") + location->GetPackName() + ", folder " + location->GetFolder(),
        "grid " + std::to_string(grid.m_x) + " x " + std::to_string(grid.m_y) + " cells (" +
            std::to_string(sub.m_x) + " x " + std::to_string(sub.m_y) + " sub-cells), map " +
            std::to_string(map.m_x) + " x " + std::to_string(map.m_y),
        Hex("weather ", location->GetWeather()) + Hex(", flags ", location->GetFlags()),
        "descriptions " + std::to_string(location->GetMdscCount()) + ", objects " +
            std::to_string(location->GetSdscCount()) + ", animated " +
            std::to_string(location->GetAdscCount()),
    };
    for (const std::string& line : lines)
    {
        RecordEvent("%s", line.c_str());
        PrintConsoleLine(line.c_str());
    }
}

// "headless_text <word> <id>": a text of the interface table (engine word 5) or
// the hints table (word 6), as the host holds it now.
void Cmd_HeadlessText(CArgList* args)
{
    if (args->m_count != 2 || s_pEngine == nullptr)
    {
        PrintConsoleLine("usage: headless_text <5|6> <id>");
        return;
    }
    int word = std::atoi(args->GetString(0));
    long id = std::strtol(args->GetString(1), nullptr, 10);
    INameTable* table = nullptr;
    if (word == 5 && s_pEngine->m_pUserInterfaceTexts != nullptr)
        table = s_pEngine->m_pUserInterfaceTexts;
    else if (word == 6 && s_pEngine->m_pHintTexts != nullptr)
        table = s_pEngine->m_pHintTexts;
    const char* text = table != nullptr && id >= 0 && id <= UINT32_MAX
                           ? table->GetNamePtr(static_cast<uint32_t>(id))
                           : nullptr;
    std::string line = "headless_text " + std::to_string(word) + " " + std::to_string(id) + ": ";
    PrintConsoleLine((line + (text != nullptr ? text : "(none)")).c_str());
}

void Client_Init()
{
    ++Record().m_initCalls;
    if (s_pGame == nullptr)
        s_pGame = new CHeadlessGame;
    // The host copies the display format from here after both libraries started.
    s_pEngine->m_pPixelFormat = &s_pixelFormat;
    PrintConsoleLine("Headless client: Server and client libraries bound");
    // 1 on every start of a freshly loaded library: a restart must reload it.
    char starts[64];
    std::snprintf(starts, sizeof(starts), "Headless client: start %d of this load", Record().m_initCalls);
    PrintConsoleLine(starts);
    if (s_pEngine->m_pCVarManager != nullptr)
        PrintConsoleLine(s_pEngine->m_pCVarManager->GetString("gv_Title"));
    if (s_pEngine->m_pCmdSystem != nullptr)
    {
        s_pEngine->m_pCmdSystem->RegisterCommand("ch_finish_game", Cmd_FinishGame, 0);
        s_pEngine->m_pCmdSystem->RegisterCommand("headless_location", Cmd_HeadlessLocation, 0);
        s_pEngine->m_pCmdSystem->RegisterCommand("headless_text", Cmd_HeadlessText, 0);
    }
    RegisterHeadlessStartArea(s_pEngine);
    if (s_pEngine->m_pInput != nullptr)
    {
        ++Record().m_inputInits;
        Record().m_inputInitResult = s_pEngine->m_pInput->Init(Client_GetMainWindow());
    }
    RegisterHeadlessPersonCommands(s_pEngine);
    RegisterHeadlessDataCommands(s_pEngine);
    RegisterHeadlessInputCommands(s_pEngine);
    RegisterHeadlessWorldCommands(s_pEngine);
    RegisterHeadlessWatchCommands(s_pEngine);
    RegisterHeadlessWaitCommands(s_pEngine);
    RegisterHeadlessDialogCommands(s_pEngine);
    RegisterHeadlessObjectCommands(s_pEngine);
    RegisterHeadlessInventoryCommands(s_pEngine);
    RegisterHeadlessCastCommands(s_pEngine);
    RegisterHeadlessEventCommands(s_pEngine);
}

void Client_Shutdown()
{
    ++Record().m_shutdownCalls;
    delete s_pGame;
    s_pGame = nullptr;
    PrintConsoleLine("Headless client: shut down");
}

void Client_Frame(CTimer* timer)
{
    SHeadlessRecord& record = Record();
    ++record.m_frames;
    record.m_lastFrameTime = timer ? timer->GetTime() : 0;
    if (s_pEngine != nullptr && s_pEngine->m_pInput != nullptr)
    {
        s_pEngine->m_pInput->Update();
        ++record.m_inputUpdates;
    }
    std::string line;
    if (HeadlessAreaStartHoldsInput() || HeadlessWaitHoldsInput())
        plat::SleepMilliseconds(FRAME_WAIT_MS);
    else if (plat::ReadTerminalLine(line, FRAME_WAIT_MS))
        ConsoleLine(Utf8ToCp1251(line.c_str()));
    else if (plat::TerminalInputClosed())
        plat::SleepMilliseconds(FRAME_WAIT_MS);
}

void Client_OnServerInfo(const SServerInfo* info)
{
    RecordEvent("ServerInfo %s %s %d/%d", info->m_hostName, info->m_location, info->m_clients,
                info->m_maxClients);
}

// The chooser shows the numbered list on the terminal and takes one typed line;
// ended input cancels. Tests queue their answers in the record instead.
class CHeadlessWindow final : public IMainWindow
{
  public:
    int32_t ChooseFromList(const char* caption, const char* const* entries, int32_t count,
                           int32_t selected) override
    {
        SHeadlessRecord& record = Record();
        record.m_chooserEntries.assign(entries, entries + (count > 0 ? count : 0));
        RecordEvent("Choose %s %d %d", caption ? caption : "", count, selected);
        if (!record.m_choices.empty())
        {
            int32_t choice = record.m_choices.front();
            record.m_choices.pop_front();
            return choice;
        }
        PrintConsoleLine(caption ? caption : "");
        for (int32_t i = 0; i < count; ++i)
        {
            char line[300];
            std::snprintf(line, sizeof(line), "%c%d. %s", i == selected ? '*' : ' ', i + 1, entries[i]);
            PrintConsoleLine(line);
        }
        PrintConsoleLine("Number of the entry (empty: the marked one, 0: cancel):");
        std::string typed;
        while (!plat::ReadTerminalLine(typed, 100))
        {
            if (plat::TerminalInputClosed())
                return -1;
        }
        if (typed.empty())
            return count > 0 ? selected : -1;
        int number = std::atoi(typed.c_str());
        return number >= 1 && number <= count ? number - 1 : -1;
    }
};
CHeadlessWindow s_window;

void* Client_GetMainWindow()
{
    return static_cast<IMainWindow*>(&s_window);
}

void Client_ConsolePrint(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // As the calls' record, the printed lines keep their recent half once full: a
    // host printing for hours grew by every line it ever printed.
    std::vector<std::string>& printed = Record().m_printed;
    if (printed.size() >= MAX_RECORDED_EVENTS)
        printed.erase(printed.begin(), printed.begin() + MAX_RECORDED_EVENTS / 2);
    printed.emplace_back(text);
    PrintConsoleLine(text);
}

void Client_DebugLine(int32_t, int32_t, int32_t, int32_t, uint32_t) {}

void Client_DebugCircle(int32_t, int32_t, int32_t, uint32_t, int32_t) {}

void Client_DebugSector(int32_t, int32_t, int32_t, float, float, uint32_t, int32_t) {}

// The focused object's overlay is recorded, not drawn.
void Client_DebugCaption(const char* title, int32_t x, int32_t y, int32_t show)
{
    RecordEvent("DebugCaption %s %d %d %d", title != nullptr ? title : "", x, y, show);
}

void Client_DebugPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", args);
    va_end(args);
    RecordEvent("DebugPrint %s", text);
}

void Client_PrepareLocation()
{
    RecordEvent("PrepareLocation");
    // The game's level now, whatever this client's command loaded before.
    s_ownLocation.clear();
}

void Client_CaptureScreen(CMemStream*, int32_t width, int32_t height)
{
    RecordEvent("CaptureScreen %d %d", width, height);
}

void Client_OnGameLoaded()
{
    RecordEvent("GameLoaded");
}
} // namespace

extern "C" __attribute__((visibility("default"))) void GetClientAPI(SEngineApi* engine, SClientApi* table)
{
    ++Record().m_entryCalls;
    Record().m_pEngine = engine;
    s_pEngine = engine;
    // Like Server, the client's copy of the run-time library takes its blocks from
    // the host's manager (a sprite drawn at half size is decoded here).
    if (engine->m_pMemoryManager != nullptr)
        g_pMemoryManager = engine->m_pMemoryManager;
    if (s_pGame == nullptr)
        s_pGame = new CHeadlessGame;
    std::memset(table, 0, sizeof(*table));
    table->m_pfnInit = Client_Init;
    table->m_pfnShutdown = Client_Shutdown;
    table->m_pfnFrame = Client_Frame;
    table->m_pfnOnServerInfo = Client_OnServerInfo;
    table->m_pGame = s_pGame;
    table->m_pUi = &s_ui;
    table->m_pSound = &s_sound;
    table->m_pEnvironment = &s_environment;
    table->m_pHistory = &s_history;
    table->m_pMessages = &s_messages;
    table->m_pfnGetMainWindow = Client_GetMainWindow;
    table->m_pfnConsolePrint = Client_ConsolePrint;
    table->m_pfnDebugLine = Client_DebugLine;
    table->m_pfnDebugCircle = Client_DebugCircle;
    table->m_pfnDebugSector = Client_DebugSector;
    table->m_pfnDebugCaption = Client_DebugCaption;
    table->m_pfnDebugPrint = Client_DebugPrint;
    table->m_pfnPrepareLocation = Client_PrepareLocation;
    table->m_pfnCaptureScreen = Client_CaptureScreen;
    table->m_pfnOnGameLoaded = Client_OnGameLoaded;
}

extern "C" __attribute__((visibility("default"))) SHeadlessRecord* GetHeadlessRecord()
{
    return &Record();
}
