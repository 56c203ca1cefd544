// Server's console commands, registered once per binding. The library has no
// command of its own yet: the table is empty.
#include "server/core/ServerCommands.h"

#include "runtime/api/CmdSystem.h"
#include "server/core/ServerGlobals.h"

namespace
{
struct SServerCommand
{
    const char* name;
    PFN_CmdHandler handler;
    uint32_t flags;
};

constexpr SServerCommand kCommands[] = {
    {nullptr, nullptr, 0},
};
} // namespace

void RegisterServerCommands()
{
    if (g_pCmdSystem == nullptr)
        return;
    for (const SServerCommand& command : kCommands)
        if (command.name != nullptr)
            g_pCmdSystem->RegisterCommand(command.name, command.handler, command.flags);
}
