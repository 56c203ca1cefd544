// The server tests' fake engine.
#include "FakeEngine.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/Services.h"
#include "runtime/api/ServerApi.h"
#include "server/core/ServerGlobals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Stands in for the engine under the server tests: it fills the engine and client tables with
// in-memory objects and plain functions that record what the server asks for. The table functions
// carry no context argument, so they reach their fake through s_current, which the constructor
// sets and the destructor clears. They therefore need a living CFakeEngine, and only one should
// exist at a time. What they append to its vectors stays until a test clears it. ShutdownServer
// undoes the binding from the server's side.
CFakeEngine* s_current = nullptr;

void RecordBaseline(const SObjectState* state)
{
    s_current->m_baselines.push_back(*state);
}

void RecordItemBaseline(const SItemInfo* item)
{
    s_current->m_itemBaselines.push_back(*item);
}

void CountSoundReset()
{
    ++s_current->m_soundResets;
}

void RecordEffect(const SClientFX* fx)
{
    s_current->m_effects.push_back(*fx);
}

SClientApi* ClientTable()
{
    // The flag is read on every call, so a test can take the client table away in the middle of a
    // run and give it back later.
    return s_current->m_clientTableGone ? nullptr : &s_current->m_client;
}

void RecordPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut, since the buffer also holds the terminating null.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_current->m_printed.emplace_back(text);
}

void RecordDebugCaption(const char* title, int32_t x, int32_t y, int32_t show)
{
    s_current->m_debugLines.push_back("caption " + std::string(title) + " " + std::to_string(x) + " " +
                                      std::to_string(y) + " " + std::to_string(show));
}

void RecordDebugPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_current->m_debugLines.emplace_back(text);
}
} // namespace

int32_t CRecordingCmdSystem::RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t flags)
{
    // Registering a name twice appends to both lists again, which keeps their indexes paired,
    // while the handler map holds just the latest handler. The returned number counts such
    // repeats.
    m_commands.emplace_back(name);
    m_commandFlags.push_back(flags);
    m_handlers[name] = handler;
    return static_cast<int32_t>(m_commands.size());
}

int32_t CRecordingCmdSystem::ExecuteCmd(const char* line, int32_t priority)
{
    // The check comes before the recording, so a rejected line never shows up in m_lines.
    if (priority != 0 && priority != 1)
        throw CException("Bad priority execute cmd.");
    m_lines.emplace_back(line, priority);
    // The line is only recorded, not run; a test that wants its effect calls the handler from
    // m_handlers.
    return 0;
}

int32_t CScriptedStartInfo::GetTime(SGameTime* out)
{
    if (out != nullptr)
        *out = m_time;
    // The time is copied out even when it is not valid, so the caller has to go by this result.
    return m_valid;
}

void CScriptedStartInfo::GetTransitionTarget(int32_t out[2])
{
    out[0] = m_target[0];
    out[1] = m_target[1];
}

void CScriptedStartInfo::SetTransitionTarget(const int32_t target[2])
{
    m_target[0] = target[0];
    m_target[1] = target[1];
}

void CScriptedStartInfo::SetTime(const SGameTime* time)
{
    if (time != nullptr)
        m_time = *time;
    // A null time still marks the stored one as valid, leaving its value as it was.
    m_valid = 1;
}

CCVar* CFakeCVarManager::Find(const char* name) const
{
    // Looking up with find keeps an unknown name from being inserted as an empty entry.
    auto it = m_vars.find(name);
    return it != m_vars.end() ? it->second.get() : nullptr;
}

CCVar* CFakeCVarManager::CreateFloat(const char* name, float value, uint32_t flags)
{
    // The first creation wins: after CreateInt("x", 1), a CreateFloat("x", 2.5) returns the same
    // variable, still holding 1, and ignores the new flags.
    if (CCVar* found = Find(name))
        return found;
    // The map owns the variable through a pointer, so its address stays good while other names are
    // added, until Remove or the manager's end.
    return (m_vars[name] = std::make_unique<CCVar>(name, value, flags)).get();
}

CCVar* CFakeCVarManager::CreateInt(const char* name, int32_t value, uint32_t flags)
{
    if (CCVar* found = Find(name))
        return found;
    return (m_vars[name] = std::make_unique<CCVar>(name, value, flags)).get();
}

CCVar* CFakeCVarManager::CreateString(const char* name, const char* text, uint32_t flags)
{
    if (CCVar* found = Find(name))
        return found;
    return (m_vars[name] = std::make_unique<CCVar>(name, text, flags)).get();
}

int32_t CFakeCVarManager::SetInt(const char* name, int32_t value, uint32_t flags)
{
    // The result tells an update (1) from a creation (0); the flags count only for a creation.
    if (CCVar* found = Find(name))
    {
        found->SetInt(value);
        return 1;
    }
    CreateInt(name, value, flags);
    return 0;
}

int32_t CFakeCVarManager::SetFloat(const char* name, float value, uint32_t flags)
{
    if (CCVar* found = Find(name))
    {
        found->SetFloat(value);
        return 1;
    }
    CreateFloat(name, value, flags);
    return 0;
}

int32_t CFakeCVarManager::SetString(const char* name, const char* text, uint32_t flags)
{
    if (CCVar* found = Find(name))
    {
        found->SetString(text);
        return 1;
    }
    CreateString(name, text, flags);
    return 0;
}

int32_t CFakeCVarManager::Remove(const char* name)
{
    // This destroys the variable, so pointers handed out earlier for that name must no longer be
    // used.
    return m_vars.erase(name) != 0 ? 1 : 0;
}

const char* CFakeCVarManager::GetString(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_value : "";
}

float CFakeCVarManager::GetFloat(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_fValue : 0.0f;
}

int32_t CFakeCVarManager::GetInt(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_nValue : 0;
}

CFakeEngine* CFakeEngine::Current()
{
    return s_current;
}

CFakeEngine::CFakeEngine()
{
    s_current = this;
    m_engine.m_nVersion = 1;
    m_engine.m_pFileSystem = &m_files;
    m_engine.m_pCVarManager = &m_cvars;
    m_engine.m_pMemoryManager = &m_memory;
    m_engine.m_pCmdSystem = &m_commands;
    m_engine.m_pPersonData = &m_personData;
    m_engine.m_pLocation = &m_location;
    m_engine.m_pAttackSounds = &m_attackSounds;
    m_engine.m_pStartInfo = &m_startInfo;
    m_engine.m_pfnSpawnBaseline = RecordBaseline;
    m_engine.m_pfnSpawnItemBaseline = RecordItemBaseline;
    m_engine.m_pfnQueueClientFX = RecordEffect;
    m_engine.m_pfnResetSounds = CountSoundReset;
    m_engine.m_pfnGetClientApi = ClientTable;
    m_client.m_pGame = &m_game;
    m_client.m_pHistory = &m_history;
    m_client.m_pfnConsolePrint = RecordPrint;
    m_client.m_pfnDebugCaption = RecordDebugCaption;
    m_client.m_pfnDebugPrint = RecordDebugPrint;
    // Every game's reset reads the tribes: one tribe unless a test writes its own.
    m_files.Add("scripts\\tribes.scr", "Tribes: { hero }\n[hero] { }\n");
}

CFakeEngine::~CFakeEngine()
{
    // The variable globals point into the map that goes with this object.
    RegisterHostCVars(nullptr);
    s_current = nullptr;
}

void ShutdownServer(SServerApi& table)
{
    // Shutdown runs before the globals are cleared, so that code in it which still goes through
    // them finds the engine's parts.
    table.m_pfnShutdown();
    g_pMemoryManager = nullptr;
    g_pFileSystem = nullptr;
    g_pCmdSystem = nullptr;
    g_pCVarManager = nullptr;
    g_pEngine = nullptr;
    g_frameTime = 0;
}
