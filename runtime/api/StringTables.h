// The virtual operations of the two kinds of string table, in their fixed slot
// order: the host creates the tables and hands them to Server and the client
// library through the engine table, and those call these slots. CNameTable and
// CStringDB (runtime/NameTable.h, runtime/StringDB.h) are the implementations.
// Texts a table returns stay owned by the table.
#pragma once

#include <cstdint>

class INameTable
{
  public:
    virtual void Clear() = 0;                                                         // 0
    virtual void FreeArrays(const char*** names, uint32_t** ids, uint32_t count) = 0; // 1
    virtual uint32_t GetAll(const char*** names, uint32_t** ids) = 0;                 // 2
    virtual uint32_t GetNameSize(uint32_t id) = 0;                                    // 3
    virtual uint32_t Count() = 0;                                                     // 4
    virtual void First() = 0;                                                         // 5
    virtual int Next(uint32_t* id, char* buffer, uint32_t size) = 0;                  // 6
    virtual int Add(const char* name, uint32_t id) = 0;                               // 7
    virtual int Remove(const char* name) = 0;                                         // 8
    virtual int RemoveById(uint32_t id) = 0;                                          // 9
    virtual int GetName(uint32_t id, char* buffer, uint32_t size) = 0;                // 10
    virtual int GetId(const char* name, int32_t* id) = 0;                             // 11
    virtual const char* GetNamePtr(uint32_t id) = 0;                                  // 12

  protected:
    // Owners delete a table as the class it is, never through this interface.
    ~INameTable() = default;
};

class IStringDB
{
  public:
    virtual const char* GetString(uint32_t id) = 0; // 0

  protected:
    ~IStringDB() = default;
};
