// The console-variable manager: it owns every CCVar of the system and finds them
// by name. The host creates it; Server and the client library call it through the
// engine table, so the order of the ten operations is fixed. Only the host
// destroys the manager; its destructor comes after the ten, so it moves none of them.
#pragma once

#include <cstdint>

class CCVar;

class CCVarManager
{
  public:
    // Setters never refuse and consult no flag; an undeclared name is declared
    // with the value and the flags, and the result is then 0 (1 for a known name).
    virtual int32_t SetInt(const char* name, int32_t value, uint32_t flags) = 0;       // 0
    virtual int32_t SetFloat(const char* name, float value, uint32_t flags) = 0;       // 1
    virtual int32_t SetString(const char* name, const char* text, uint32_t flags) = 0; // 2
    // The first declaration of a name wins: a later one returns that record
    // unchanged, whatever kind, default or flags it asks for. Null only when the
    // memory manager refuses the record.
    virtual CCVar* CreateFloat(const char* name, float value, uint32_t flags) = 0;       // 3
    virtual CCVar* CreateInt(const char* name, int32_t value, uint32_t flags) = 0;       // 4
    virtual CCVar* CreateString(const char* name, const char* text, uint32_t flags) = 0; // 5
    virtual int32_t Remove(const char* name) = 0;                                        // 6
    // "", 0.0 and 0 for undeclared names; the text stays the record's.
    virtual const char* GetString(const char* name) = 0; // 7
    virtual float GetFloat(const char* name) = 0;        // 8
    virtual int32_t GetInt(const char* name) = 0;        // 9
    virtual ~CCVarManager() = default;
};
