#include "runtime/Services.h"

IMemoryManager* g_pMemoryManager = nullptr;
IFileSystem* g_pFileSystem = nullptr;
CCVarManager* g_pCVarManager = nullptr;
CCmdSystem* g_pCmdSystem = nullptr;
