// Console lines from outside (typed, from tarvenhold.ini, from the network) through
// the real command system: splitting, lookup, assignment, queueing.
#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "host/Console.h"
#include "host/DefaultAllocator.h"
#include "runtime/ExecContext.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        g_pCVarManager = SYS_NEW CHostCVarManager;
        g_pCmdSystem = SYS_NEW CHostCmdSystem;
        RegisterHostCVars(g_pCVarManager);
        RegisterHostCommands();
        return true;
    }();
    (void)s_ready;
    // The first byte picks the context; the rest is the line (cut at a 0 byte, as
    // every caller's text is).
    if (size == 0)
        return 0;
    SetExecContext(data[0] % 3);
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    HostCmdSystem()->Execute(line.c_str());
    HostCmdSystem()->ExecuteCmd(line.c_str(), 1);
    HostCmdSystem()->ExecuteQueued();
    return 0;
}
