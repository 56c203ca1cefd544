// The host's command system: the registry, the executor with its gates, the
// queue of the main-loop pass, the configuration file runner, completion and
// listings.
#pragma once

#include "runtime/Services.h"
#include "runtime/StrHash.h"
#include "runtime/api/CmdSystem.h"

#include <cstdint>

class CVarTable;

// One registry entry: a command's handler and flags, or a variable's record and
// its flags at registration (the letters of a listing).
struct SCmdEntry
{
    enum EKind : int32_t
    {
        KIND_COMMAND = 0,
        KIND_VARIABLE = 1,
    };

    union
    {
        PFN_CmdHandler m_pfnHandler;
        CCVar* m_pVar;
    };
    uint32_t m_flags;
    int32_t m_kind;
};

class CHostCmdSystem final : public CCmdSystem
{
  public:
    static constexpr int QUEUE_LINES = 16;
    static constexpr int QUEUE_LINE_LENGTH = 127;
    static constexpr int FILE_LINE_LENGTH = 259;

    CHostCmdSystem();
    ~CHostCmdSystem() override;
    CHostCmdSystem(const CHostCmdSystem&) = delete;
    CHostCmdSystem& operator=(const CHostCmdSystem&) = delete;

    int32_t RegisterVariable(const char* name, CCVar* var) override;
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t flags) override;
    const char* Complete(const char* prefix, int32_t continueCompletion) override;
    void ExecFile(const char* path) override;
    int32_t ExecuteCmd(const char* line, int32_t priority) override;

    int32_t Execute(const char* line);
    void ExecuteQueued();
    // Kind 0 commands, 1 variables, 2 both; a null or empty prefix lists all.
    void List(const char* prefix, int32_t kind);

    // Withdraws a variable's name while its record is destroyed; a command or
    // another record under that name stays. 1 when the entry went.
    int32_t UnregisterVariable(const char* name, const CCVar* var);
    int32_t GetQueueCount() const { return m_queueCount; }
    const char* GetQueuedLine(int32_t index) const;
    int32_t GetNameCount() const { return m_nameCount; }

    // Where the script variables come from: by default the bound Server's world.
    using PFN_ScriptVariables = CVarTable* (*)();
    void SetScriptVariableSource(PFN_ScriptVariables source);

  private:
    const SCmdEntry* FindEntry(const char* name) const;
    bool IsHidden(const SCmdEntry* entry) const;
    void RebuildNames();
    // Files the entry under the name and returns the new name count.
    int32_t Install(const char* name, SCmdEntry* entry);
    int32_t ExecuteScriptVariable(CArgList& args);

    int32_t m_queueCount;
    char m_queue[QUEUE_LINES][QUEUE_LINE_LENGTH + 1];
    CStrHash m_entries; // name -> SCmdEntry*
    const char** m_names;
    int32_t m_completePos;
    int32_t m_nameCount;
    PFN_ScriptVariables m_pfnScriptVariables;
};

// The host made the command system, so the shared pointer is always this class.
inline CHostCmdSystem* HostCmdSystem()
{
    return static_cast<CHostCmdSystem*>(g_pCmdSystem);
}
