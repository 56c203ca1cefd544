// The shared service pointers of this module (each module that links the run-time library has its own).
#include "runtime/Services.h"

IMemoryManager* g_pMemoryManager = nullptr;
IFileSystem* g_pFileSystem = nullptr;
CCVarManager* g_pCVarManager = nullptr;
CCmdSystem* g_pCmdSystem = nullptr;
