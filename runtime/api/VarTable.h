// The script variables of Server's world, as the host's console reaches them
// through IGameServer::GetVariables. Server implements the table; the order of the
// operations is part of the interface between the deliverables.
#pragma once

#include <cstdint>

enum EVarType : int32_t
{
    VAR_INT = 0,
    VAR_DWORD = 1,
    VAR_FLOAT = 2,
    VAR_STRING = 3,
};

// Numbers are held as doubles whatever their type; -1 from GetType is an
// unknown name. Texts stay owned by the table.
class CVarTable
{
  public:
    virtual int32_t Delete(const char* name) = 0;                              // 0
    virtual const char* GetString(const char* name) = 0;                       // 1
    virtual int32_t GetStringChecked(const char* name, const char** text) = 0; // 2
    virtual double GetNumber(const char* name) = 0;                            // 3
    virtual int32_t GetNumberChecked(const char* name, double* value) = 0;     // 4
    virtual int32_t GetType(const char* name) = 0;                             // 5
    virtual int32_t Create(const char* name, int32_t type, double value) = 0;  // 6
    virtual int32_t SetNumber(const char* name, double value) = 0;             // 7
    virtual int32_t SetString(const char* name, const char* text) = 0;         // 8
    virtual ~CVarTable() = default;                                            // 9
};
