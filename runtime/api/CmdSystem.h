// The console as the libraries see it: the registry of commands and console
// variables and the line executor. The host creates it; Server and the client
// library call these six operations through the engine table, so their order is
// fixed. The rest of the console (the queue run, listings) is the host's alone.
#pragma once

#include "runtime/api/CVarFlags.h"

#include <cstdint>

class CArgList;
class CCVar;

enum ECmdResult : int32_t
{
    CMD_OK = 0,
    CMD_DEFERRED = 1,
    CMD_READ_ONLY = 3,
    CMD_CHEATS_DISABLED = 4,
    CMD_UNKNOWN = 5,
};

// A handler gets the line's arguments with the command word taken out.
using PFN_CmdHandler = void (*)(CArgList* args);

class CCmdSystem
{
  public:
    // Both return the number of registered names; a name registered again gets
    // the new entry.
    virtual int32_t RegisterVariable(const char* name, CCVar* var) = 0;                            // 0
    virtual int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t flags) = 0; // 1
    // The next name that begins with the prefix (any case), or the next name at
    // all for an empty prefix; continueCompletion 0 starts from the first name.
    virtual const char* Complete(const char* prefix, int32_t continueCompletion) = 0; // 2
    virtual void ExecFile(const char* path) = 0;                                      // 3
    // Priority 0 runs the line now and gives its ECmdResult; 1 queues it for the end
    // of the main-loop pass; any other throws CException "Bad priority execute cmd.".
    virtual int32_t ExecuteCmd(const char* line, int32_t priority) = 0; // 4
    virtual ~CCmdSystem() = default;                                    // 5
};
