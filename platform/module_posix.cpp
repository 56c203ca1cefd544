// Loading the game's libraries beside the executable with dlopen and dlsym.
#include "platform/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plat
{
namespace
{
// Maps a library name to a path beside the executable, with a .dll ending turned into .so, and
// drives the dynamic loader on it. LoadModule and IsModuleLoaded share ModulePath, so both mean
// the same file by one name. A failed LoadModule leaves its reason here for LastModuleError, whose
// pointer holds until the next failure rewrites the text.
std::string s_lastError;
}

std::string ExecutableFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return ".";
    if (slash == path)
        return "/";
    *slash = '\0';
    return path;
}

std::string ModulePath(const char* name)
{
    std::string file = name ? name : "";
    // A name holding a slash is used as it stands, ending included; "core.DLL" becomes "core.so"
    // in the executable's folder.
    if (file.find('/') != std::string::npos)
        return file;
    std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && strcasecmp(file.c_str() + dot, ".dll") == 0)
        file.replace(dot, std::string::npos, ".so");
    return ExecutableFolder() + "/" + file;
}

ModuleHandle LoadModule(const char* name)
{
    std::string path = ModulePath(name);
    // Local binding keeps each library's own copy of the run-time library its own.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        s_lastError = error ? error : "unknown error";
    }
    return handle;
}

void* GetModuleSymbol(ModuleHandle module, const char* symbol)
{
    if (module == nullptr)
        return nullptr;
    dlerror();
    return dlsym(module, symbol);
}

void FreeModule(ModuleHandle module)
{
    if (module != nullptr)
        dlclose(module);
}

bool IsModuleLoaded(const char* name)
{
    std::string path = ModulePath(name);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // RTLD_NOLOAD still adds a reference when the library is present, so it is given back here.
    dlclose(handle);
    return true;
}

const char* LastModuleError()
{
    return s_lastError.c_str();
}
} // namespace plat
