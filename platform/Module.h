// Loading the game's libraries. The system names them "Server.dll" and "Client.dll";
// here each stands for the shared object of that base name in the executable's own
// folder, opened by absolute path so that no search path can substitute another.
#pragma once

#include <string>

namespace plat
{
using ModuleHandle = void*;

// A name without a folder is taken from the executable's folder, with ".dll"
// replaced by ".so"; a name with a '/' is opened as given. Null on failure.
ModuleHandle LoadModule(const char* name);
void* GetModuleSymbol(ModuleHandle module, const char* symbol);
void FreeModule(ModuleHandle module);
// The path LoadModule opens for a name.
std::string ModulePath(const char* name);
// True while a module of that path is still mapped into the process.
bool IsModuleLoaded(const char* name);
// The folder of the running executable, without a trailing '/'.
std::string ExecutableFolder();
const char* LastModuleError();
} // namespace plat
