// The console's commands for the game and its level: the test script, lasting
// effects, turn-based mode, saving, the animation speed, the batch compile of the
// dialogs and a change of location.
#include "platform/Directory.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/PathComponent.h"
#include "runtime/StringDB.h"
#include "runtime/api/StringTables.h"
#include "server/core/ClientCalls.h"
#include "server/core/CommandHandlers.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogScript.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptSyntax.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The interface text that refuses a save during turn-based rounds.
constexpr uint32_t TEXT_NO_SAVE_IN_TURNS = 299;
// The frame time of a factor of 1, and the fastest the animations may run.
constexpr float BASE_ANIM_SPEED = 45.0f;
// A level name becomes a folder, a script path and a cache key (as the level's
// entry takes it).
constexpr std::size_t MAX_LEVEL_NAME = 117;

constexpr const char* DIALOGS_FOLDER = "scripts\\dialogs";
constexpr const char* VARIABLES_SCRIPT = "scripts\\dialogs_special\\tarvo_vars.scr";
constexpr const char* TEST_SCRIPT = "Data\\Test.scr";

// The dialogs the last "cache_all_dialogs" compiled.
uint32_t s_cachedDialogs = 0;

// Counts the compile errors of one dialog and passes every report on to the sink
// that was set before it.
class CErrorCounter final : public IScriptCompileSink
{
  public:
    CErrorCounter() : m_previous(ScriptCompileSink()) { SetScriptCompileSink(this); }
    ~CErrorCounter() { SetScriptCompileSink(m_previous); }
    CErrorCounter(const CErrorCounter&) = delete;
    CErrorCounter& operator=(const CErrorCounter&) = delete;

    void OnCompileError(int32_t line, const char* message) override
    {
        ++m_errors;
        if (m_previous != nullptr)
            m_previous->OnCompileError(line, message);
    }
    void OnUnknownBuiltin(int32_t line, const char* name) override
    {
        if (m_previous != nullptr)
            m_previous->OnUnknownBuiltin(line, name);
    }

    int32_t m_errors = 0;

  private:
    IScriptCompileSink* m_previous;
};

// Whether the file's name has exactly "scr" after its last dot.
bool IsDialogSource(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "scr") == 0;
}

// The dialog sources of the folder and, depth first, of its sub-folders; a
// dialog's name is its path below the dialogs' folder without ".scr".
void CacheDialogsInFolder(const std::string& folder, const std::string& prefix, uint8_t* marks, char* names)
{
    for (const plat::SDirectoryEntry& entry : plat::ListFolderEntries(folder.c_str()))
    {
        if (entry.isFolder)
        {
            CacheDialogsInFolder(folder + "\\" + entry.name, prefix + entry.name + "\\", marks, names);
            continue;
        }
        if (!IsDialogSource(entry.name))
            continue;
        const std::string name = prefix + entry.name.substr(0, entry.name.size() - 4);
        // A source that does not read, a compiled form that cannot be written and a
        // compile with errors are no dialog cached.
        CErrorCounter errors;
        const int32_t written = g_pDialogServer->CompileDialog(name.c_str(), marks, names);
        if (written == 0 || errors.m_errors != 0)
        {
            ClientPrint("   not cached (%s).", name.c_str());
            continue;
        }
        ClientPrint("   cached (%s) ok.", name.c_str());
        ++s_cachedDialogs;
    }
}

// A slot of the console: 1 to 4 digits.
bool IsSlotText(const char* text)
{
    const size_t length = std::strlen(text);
    return length >= 1 && length <= 4 && std::strspn(text, "0123456789") == length;
}

// A location name as the level's entry takes it. A quote is refused as well: the
// name is spliced into a script's text literal, and a quote would end it and let
// the rest of the line run as script.
bool IsLocationName(const char* name)
{
    if (!IsPlainPathComponent(name, MAX_LEVEL_NAME))
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '"' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}
} // namespace

namespace servercmd
{
// "fire_start": the test script "Data\Test.scr" runs once against variables of
// its own.
void FireStart(CArgList*)
{
    CScriptVariables vars;
    CDialogScript::RunFile(TEST_SCRIPT, &vars);
}

// "fire_stop <effect>": the lasting effects of the name are not renewed.
void FireStop(CArgList* args)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->StopMagicByName(args->GetString(0));
}

// "set_tb_mode": turn-based mode at once (a client's request queues it).
void SetTbMode(CArgList*)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->SetTurnBased(1);
}

// "game_save <description> <slot>": a single-player game, outside turn-based
// mode, into "Saves\slot%d.sav".
void GameSave(CArgList* args)
{
    if (gv_is_multiplayer != nullptr && gv_is_multiplayer->m_nValue != 0)
        return;
    if (args->m_count < 2 || !IsSlotText(args->GetString(1)))
    {
        ClientPrint("usage: game_save <description> <slot>");
        return;
    }
    if (g_pGameServer == nullptr)
        return;
    if (g_pGameServer->IsTurnBased())
    {
        INameTable* texts = g_pEngine != nullptr ? g_pEngine->m_pUserInterfaceTexts : nullptr;
        const char* refusal = texts != nullptr ? texts->GetNamePtr(TEXT_NO_SAVE_IN_TURNS) : nullptr;
        ClientShowMessage("", refusal != nullptr ? refusal : "", 1);
        return;
    }
    g_pGameServer->SaveGame(args->GetString(0), std::atoi(args->GetString(1)));
}

// "set_speed [factor]": the frame time of animations started from now on, and the
// server's game speed laid on the persons' current animations.
void SetSpeed(CArgList* args)
{
    if (args->m_count >= 1 && gv_anim_speed != nullptr)
    {
        const float speed = BASE_ANIM_SPEED * args->GetFloat(0);
        // No faster than -45; and a factor too large for an int (or no number at
        // all) holds at the int's range instead of converting out of it.
        int32_t value = static_cast<int32_t>(-BASE_ANIM_SPEED);
        if (speed >= static_cast<float>(std::numeric_limits<int32_t>::max()))
            value = std::numeric_limits<int32_t>::max();
        else if (speed > -BASE_ANIM_SPEED)
            value = static_cast<int32_t>(speed);
        gv_anim_speed->SetInt(value);
    }
    if (g_pGameServer == nullptr)
        return;
    const int32_t gameSpeed = sv_game_speed != nullptr ? sv_game_speed->m_nValue : 0;
    for (int32_t id = g_pGameServer->GetFirstObjectId(); id >= 0; id = g_pGameServer->GetNextObjectId(id))
    {
        CPerson* person = CPerson::FindById(id);
        if (person != nullptr && person->m_pAnim != nullptr)
            person->m_frameDuration = static_cast<uint32_t>(person->m_pAnim->m_frameTime + gameSpeed);
    }
}

// "cache_all_dialogs": every dialog source below "scripts\dialogs" compiled against
// the world's declared variables; with gv_debug_dialog the compiler also notes the
// phrases each dialog uses.
void CacheAllDialogs(CArgList*)
{
    if (g_pDialogServer == nullptr)
        return;
    s_cachedDialogs = 0;
    ClientPrint("Dialogs cache...");
    if (g_pScriptVars != nullptr)
        g_pScriptVars->LoadDeclarations(VARIABLES_SCRIPT);
    if (gv_debug_dialog == nullptr || gv_debug_dialog->m_nValue == 0)
    {
        CacheDialogsInFolder(DIALOGS_FOLDER, "", nullptr, nullptr);
    }
    else
    {
        std::vector<uint8_t> marks(CScriptInterpreter::PHRASE_IDS, 0);
        for (uint32_t id = 0; id < CScriptInterpreter::PHRASE_IDS; ++id)
            marks[id] = g_pDialogPhrases != nullptr && g_pDialogPhrases->GetString(id) != nullptr ? 1 : 0;
        std::vector<char> names(std::size_t(CScriptInterpreter::PHRASE_IDS) * CScriptInterpreter::PHRASE_FILE,
                                0);
        CacheDialogsInFolder(DIALOGS_FOLDER, "", marks.data(), names.data());
    }
    ClientPrint("All dialogs was cached ok. Found: %d", static_cast<int32_t>(s_cachedDialogs));
}

// "transition <location_name>": the location change a script's WD_LoadArea makes,
// arriving at the entrance "GM".
void Transition(CArgList* args)
{
    if (args->m_count != 1 || !IsLocationName(args->GetString(0)))
    {
        ClientPrint("usage: transition <location_name>");
        return;
    }
    char line[260];
    std::snprintf(line, sizeof(line), "result = WD_LoadArea( \"%s\", \"GM\" );", args->GetString(0));
    CDialogScript script;
    if (script.Open(line, static_cast<uint32_t>(std::strlen(line)), g_pScriptVars))
        script.Run(g_pScriptVars);
    script.Close();
}
} // namespace servercmd
