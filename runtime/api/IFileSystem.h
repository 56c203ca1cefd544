// Resource files by small integer handles (1 to 31; 0 is failure): loose files of
// the game folder first, then members of the .pak archives of "Data". Server and
// the client library call it through the engine table, so the order is fixed.
#pragma once

#include <cstdint>

// The slot tables are aligned by hand.
// clang-format off
class IFileSystem
{
public:
    virtual int Eof(int handle) = 0;                                       // 0
    virtual int Exists(const char* name, int pakOnly) = 0;                 // 1
    virtual uint32_t GetSize(int handle) = 0;                              // 2: all bits set for a bad handle
    virtual int32_t Tell(int handle) = 0;                                  // 3: -1 for a bad handle
    virtual const char* GetExtension(const char* name, char* out, uint32_t outSize) = 0; // 4
    virtual int Open(const char* name, int pakOnly) = 0;                   // 5
    virtual void Close(int* handle) = 0;                                   // 6
    virtual int Seek(int handle, int32_t offset, int origin) = 0;          // 7
    virtual uint32_t Read(void* buffer, uint32_t count, int handle) = 0;   // 8
    virtual ~IFileSystem() = default;                                      // 9
};
// clang-format on
