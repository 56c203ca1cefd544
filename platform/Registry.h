// A small read-only registry: key paths and typed values kept in a text file.
//
// File layout (one value per line, the usual export format of such stores):
//   [HKEY_LOCAL_MACHINE\Software\Malvo Soft\Tarvenhold]   a key: root and path
//   "name"="text"                                         a string value (\" and \\ escaped)
//   "name"=dword:0000002a                                 a 32-bit number
//   "name"=hex:01,02,ff                                   binary bytes
//   ; comment                                             ignored, as are blank and malformed lines
// Key paths and value names compare without regard to case.
// The file is $TARVENHOLD_REGISTRY, else $XDG_CONFIG_HOME/tarvenhold/registry.reg,
// else $HOME/.config/tarvenhold/registry.reg.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{
enum ERegRoot : uintptr_t
{
    REG_ROOT_LOCAL_MACHINE = 1,
    REG_ROOT_CURRENT_USER = 2,
};

enum ERegType : uint32_t
{
    REG_TYPE_NONE = 0,
    REG_TYPE_SZ = 1,
    REG_TYPE_BINARY = 3,
    REG_TYPE_DWORD = 4,
};

enum ERegResult
{
    REG_OK = 0,
    REG_NOT_FOUND = 2,
    REG_MORE_DATA = 234,
};

struct SRegistryKey;
using RegKey = SRegistryKey*;

std::string RegistryStorePath();
// Opens a key for reading; null when the store or the key is missing.
RegKey RegistryOpen(uintptr_t root, const char* path);
// Like the system call it stands for: with data null only the type and the size are
// given; a string's size counts its terminator; a buffer too small gives REG_MORE_DATA.
int RegistryQuery(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size);
void RegistryClose(RegKey key);
} // namespace plat
