// The command system: the line executor with its gates (cheats, start-up
// deferral, read-only variables, forwarding to a remote server), the queue of the
// main-loop pass, the configuration file runner, completion and listings.
//
// A console line runs by these rules, in this order:
//   command:  CVAR_CHEAT needs sv_cheats; CVAR_SERVER in the client context without
//             a local server becomes "cmd <line>"; at start-up only CVAR_NOW runs.
//   variable: the name alone shows it; a value needs sv_cheats for CVAR_CHEAT and
//             the start-up context for CVAR_CONSTANT.
//   neither:  the bound Server's script variable of that name, if any.
#include "host/HostCmdSystem.h"

#include "host/Console.h"
#include "host/GameLibraries.h"
#include "runtime/ExecContext.h"
#include "net/NameRegistry.h"
#include "platform/Path.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/NumberText.h"
#include "runtime/Services.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/VarTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The rule above and below a listing: 61 dashes.
constexpr char kRule[] = "-------------------------------------------------------------";
static_assert(sizeof(kRule) == 62);

CVarTable* BoundServerVariables()
{
    IGameServer* server = g_serverApi.m_pGameServer;
    return server != nullptr ? server->GetVariables() : nullptr;
}

bool CheatsEnabled()
{
    return sv_cheats != nullptr && sv_cheats->m_nValue != 0;
}

// Without the record the declared default (a local server) holds.
bool LocalServer()
{
    return sv_localhost == nullptr || sv_localhost->m_nValue != 0;
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithAnyCase(const char* name, const char* prefix)
{
    for (; *prefix; ++prefix, ++name)
    {
        if (*name == '\0' || FoldAscii(*name) != FoldAscii(*prefix))
            return false;
    }
    return true;
}

bool ByteLess(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0; // strcmp compares as unsigned bytes
}
} // namespace

CHostCmdSystem::CHostCmdSystem()
    : m_queueCount(0), m_queue{}, m_entries(8), m_names(nullptr), m_completePos(0), m_nameCount(0),
      m_pfnScriptVariables(BoundServerVariables)
{
}

CHostCmdSystem::~CHostCmdSystem()
{
    CStrHash::FreeKeyValueArrays(&m_names, nullptr, 0);
    m_nameCount = 0;
    DeleteValuesAndClear<SCmdEntry>(m_entries);
}

void CHostCmdSystem::SetScriptVariableSource(PFN_ScriptVariables source)
{
    m_pfnScriptVariables = source != nullptr ? source : BoundServerVariables;
}

const SCmdEntry* CHostCmdSystem::FindEntry(const char* name) const
{
    return reinterpret_cast<const SCmdEntry*>(m_entries.Get(name, 0));
}

void CHostCmdSystem::RebuildNames()
{
    CStrHash::FreeKeyValueArrays(&m_names, nullptr, 0);
    m_nameCount = static_cast<int32_t>(m_entries.GetAll(&m_names, nullptr));
    if (m_completePos > m_nameCount)
        m_completePos = 0;
}

// A name holds one entry, variable or command: whatever it held before goes.
int32_t CHostCmdSystem::Install(const char* name, SCmdEntry* entry)
{
    delete FindEntry(name);
    m_entries.Set(name, reinterpret_cast<uintptr_t>(entry));
    if (FindEntry(name) != entry)
        delete entry; // the table refused the name
    RebuildNames();
    return m_nameCount;
}

int32_t CHostCmdSystem::RegisterVariable(const char* name, CCVar* var)
{
    if (name == nullptr || var == nullptr)
        return m_nameCount;
    SCmdEntry* entry = SYS_NEW SCmdEntry;
    if (entry == nullptr)
        return m_nameCount;
    entry->m_pVar = var;
    entry->m_flags = var->m_flags;
    entry->m_kind = SCmdEntry::KIND_VARIABLE;
    return Install(name, entry);
}

int32_t CHostCmdSystem::RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t flags)
{
    if (name == nullptr || handler == nullptr)
        return m_nameCount;
    SCmdEntry* entry = SYS_NEW SCmdEntry;
    if (entry == nullptr)
        return m_nameCount;
    entry->m_pfnHandler = handler;
    entry->m_flags = flags;
    entry->m_kind = SCmdEntry::KIND_COMMAND;
    return Install(name, entry);
}

int32_t CHostCmdSystem::UnregisterVariable(const char* name, const CCVar* var)
{
    const SCmdEntry* entry = FindEntry(name);
    if (entry == nullptr || entry->m_kind != SCmdEntry::KIND_VARIABLE || entry->m_pVar != var)
        return 0;
    m_entries.Remove(name);
    delete entry;
    RebuildNames();
    return 1;
}

bool CHostCmdSystem::IsHidden(const SCmdEntry* entry) const
{
    if (entry == nullptr)
        return true;
    uint32_t flags = entry->m_kind == SCmdEntry::KIND_VARIABLE ? entry->m_pVar->m_flags : entry->m_flags;
    return (flags & CVAR_HIDDEN) != 0;
}

const char* CHostCmdSystem::Complete(const char* prefix, int32_t continueCompletion)
{
    if (!continueCompletion)
        m_completePos = 0;
    if (m_nameCount <= 0)
        return nullptr;
    if (prefix == nullptr || *prefix == '\0')
    {
        for (int32_t tries = 0; tries < m_nameCount; ++tries)
        {
            m_completePos = m_completePos + 1 >= m_nameCount ? 0 : m_completePos + 1;
            const char* name = m_names[m_completePos];
            if (!IsHidden(FindEntry(name)))
                return name;
        }
        return nullptr;
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = pass == 0 ? m_completePos : 0; i < m_nameCount; ++i)
        {
            if (!StartsWithAnyCase(m_names[i], prefix))
                continue;
            m_completePos = i + 1;
            if (!IsHidden(FindEntry(m_names[i])))
                return m_names[i];
        }
    }
    m_completePos = 0;
    return nullptr;
}

int32_t CHostCmdSystem::ExecuteCmd(const char* line, int32_t priority)
{
    if (priority == 0)
        return Execute(line);
    if (priority != 1)
        throw CException("Bad priority execute cmd.");
    if (line == nullptr)
        return CMD_OK;
    // The queue is sixteen fixed lines: what does not fit is dropped whole, with a
    // word on the console, rather than cut into a different command.
    std::size_t length = std::strlen(line);
    if (length > QUEUE_LINE_LENGTH)
    {
        HostPrint("Error: Command is too long to queue, dropped: %.40s...", line);
        return CMD_OK;
    }
    if (m_queueCount < 0 || m_queueCount >= QUEUE_LINES)
    {
        HostPrint("Error: Command queue is full, dropped: %s", line);
        return CMD_OK;
    }
    std::memcpy(m_queue[m_queueCount], line, length + 1);
    ++m_queueCount;
    return CMD_OK;
}

const char* CHostCmdSystem::GetQueuedLine(int32_t index) const
{
    if (index < 0 || index >= m_queueCount || index >= QUEUE_LINES)
        return nullptr;
    return m_queue[index];
}

void CHostCmdSystem::ExecuteQueued()
{
    // A line may queue further lines; they run in this same call while they fit.
    for (int32_t i = 0; i < m_queueCount && i < QUEUE_LINES; ++i)
        Execute(m_queue[i]);
    m_queueCount = 0;
}

int32_t CHostCmdSystem::Execute(const char* line)
{
    CArgList args;
    args.Parse(line);
    if (args.m_count == 0)
        return CMD_UNKNOWN;
    const SCmdEntry* entry = FindEntry(args.m_args[0].GetString());
    if (entry == nullptr)
        return ExecuteScriptVariable(args);

    if (entry->m_kind == SCmdEntry::KIND_COMMAND)
    {
        if ((entry->m_flags & CVAR_CHEAT) && !CheatsEnabled())
        {
            HostPrint("Error: cheats disabled");
            return CMD_CHEATS_DISABLED;
        }
        if ((entry->m_flags & CVAR_SERVER) && GetExecContext() == EXEC_CLIENT && !LocalServer())
        {
            // The remote server runs it; the local command does not.
            Execute(FormatTemp("cmd %s", line));
            return CMD_OK;
        }
        if (GetExecContext() == EXEC_STARTUP && !(entry->m_flags & CVAR_NOW))
        {
            HostPrint("Error: Command is deferred");
            return CMD_DEFERRED;
        }
        // The command word goes; the slot after the new last argument keeps a copy
        // of the former last one, which handlers that read past the count see.
        for (int32_t i = 1; i < args.m_count; ++i)
            args.m_args[i - 1] = args.m_args[i];
        --args.m_count;
        PFN_CmdHandler handler = entry->m_pfnHandler;
        handler(&args);
        return CMD_OK;
    }

    CCVar* var = entry->m_pVar;
    if (args.m_count == 1)
    {
        HostPrint("%s is \"%s\"", var->GetName(), var->m_value);
        return CMD_OK;
    }
    if ((var->m_flags & CVAR_CHEAT) && !CheatsEnabled())
    {
        HostPrint("Error: cheats disabled");
        return CMD_CHEATS_DISABLED;
    }
    if ((var->m_flags & CVAR_CONSTANT) && GetExecContext() != EXEC_STARTUP)
    {
        HostPrint("Error: Variable '%s' is read-only", var->GetName());
        return CMD_READ_ONLY;
    }
    const char* name = args.m_args[0].GetString();
    const char* value = args.m_args[1].GetString();
    // The entry holds the very record the manager keeps under the name (removing a
    // variable removes its entry), so the name is not looked up a second time.
    var->SetString(value);
    HostPrint("%s is \"%s\"", name, value);
    if ((var->m_flags & CVAR_REPLICATED) && g_pNameRegistry != nullptr)
        g_pNameRegistry->SetSyncedVar(name, value);
    return CMD_OK;
}

int32_t CHostCmdSystem::ExecuteScriptVariable(CArgList& args)
{
    CVarTable* table = m_pfnScriptVariables != nullptr ? m_pfnScriptVariables() : nullptr;
    if (table == nullptr)
        return CMD_UNKNOWN;
    const char* name = args.m_args[0].GetString();
    int32_t type = table->GetType(name);
    if (type == -1)
        return CMD_UNKNOWN;
    if (args.m_count == 1)
    {
        char value[CVariant::MAX_TEXT + 1];
        if (type == VAR_STRING)
        {
            const char* text = table->GetString(name);
            std::snprintf(value, sizeof(value), "%s", text != nullptr ? text : "");
        }
        else if (type == VAR_FLOAT)
        {
            std::snprintf(value, sizeof(value), "%.f", table->GetNumber(name));
        }
        else
        {
            std::snprintf(value, sizeof(value), "%d", TruncateToInt32(table->GetNumber(name)));
        }
        HostPrint("%s is \"%s\"", name, value);
        return CMD_OK;
    }
    // Each setter takes effect only on a variable of its kind. No gate applies here.
    table->SetNumber(name, static_cast<double>(args.m_args[1].GetFloat()));
    table->SetString(name, args.m_args[1].GetString());
    return CMD_OK;
}

void CHostCmdSystem::ExecFile(const char* path)
{
    if (path == nullptr)
        return;
    // A configuration written on the game's home system may differ in letter case.
    std::string disk = plat::ResolveExistingPath(path);
    if (disk.empty())
        return;
    std::FILE* file = std::fopen(disk.c_str(), "rb");
    if (file == nullptr)
        return;
    char line[FILE_LINE_LENGTH + 1];
    for (;;)
    {
        std::size_t length = 0;
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n')
        {
            // A line written with CR LF ends at the CR; a CR elsewhere is text.
            if (c == '\r')
            {
                int next = std::fgetc(file);
                if (next == '\n' || next == EOF)
                {
                    c = next;
                    break;
                }
                std::ungetc(next, file);
            }
            // The rest of an over-long line is dropped, never run as a line of its own.
            if (length < FILE_LINE_LENGTH)
                line[length++] = static_cast<char>(c);
        }
        if (c == EOF && length == 0)
            break;
        line[length] = '\0';
        Execute(line);
        if (c == EOF)
            break;
    }
    std::fclose(file);
}

void CHostCmdSystem::List(const char* prefix, int32_t kind)
{
    HostPrint("%s", "");
    HostPrint("%-43s %-8s %-6s", "Name:", "Type", "Flags:");
    HostPrint("%s", kRule);
    std::size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    std::vector<const char*> taken;
    for (int32_t i = 0; i < m_nameCount; ++i)
    {
        const char* name = m_names[i];
        if (prefixLength > 0 && std::strncmp(name, prefix, prefixLength) != 0)
            continue;
        const SCmdEntry* entry = FindEntry(name);
        if (entry == nullptr || (kind != 2 && entry->m_kind != kind))
            continue;
        if (entry->m_kind == SCmdEntry::KIND_VARIABLE && (entry->m_pVar->m_flags & CVAR_CHEAT) &&
            !CheatsEnabled())
            continue;
        taken.push_back(name);
    }
    std::sort(taken.begin(), taken.end(), ByteLess);
    for (const char* name : taken)
    {
        const SCmdEntry* entry = FindEntry(name);
        HostPrint("%-43s %-8s %-6s", name, entry->m_kind == SCmdEntry::KIND_VARIABLE ? "var" : "func",
                  FormatCmdFlags(entry->m_flags));
    }
    HostPrint("%s", kRule);
    HostPrint("Total: %d", static_cast<int>(taken.size()));
}

const char* FormatCmdFlags(uint32_t flags)
{
    static char s_text[6];
    const char letters[5] = {'C', 'H', 'S', 'C', 'N'};
    for (int bit = 0; bit < 5; ++bit)
        s_text[bit] = (flags & (1u << bit)) ? letters[bit] : '-';
    s_text[5] = '\0';
    return s_text;
}
