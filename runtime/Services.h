// The shared services every module of the system reaches: the memory manager, the
// file system, the console-variable manager and the command system. The host sets
// them as it creates the objects; Server sets its own copies from the engine table
// when it is bound. The run-time library itself reads through them.
#pragma once

class IMemoryManager;
class IFileSystem;
class CCVarManager;
class CCmdSystem;

extern IMemoryManager* g_pMemoryManager;
extern IFileSystem* g_pFileSystem;
extern CCVarManager* g_pCVarManager;
extern CCmdSystem* g_pCmdSystem;
