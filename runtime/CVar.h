// CCVar: one console variable, its value held as text, float and integer at once.
// The host, Server and the client library share each record and read the value
// fields directly, so the field order and widths are fixed. Some host code writes
// m_nValue alone; the text and float then keep their earlier values on purpose.
#pragma once

#include "runtime/api/CVarFlags.h"

#include <cstdint>

class CCVar
{
  public:
    static constexpr int MAX_VALUE = 131;

    CCVar(const char* name, const char* defaultText, uint32_t flags);
    CCVar(const char* name, int32_t defaultValue, uint32_t flags);
    CCVar(const char* name, float defaultValue, uint32_t flags);
    ~CCVar();
    CCVar(const CCVar&) = delete;
    CCVar& operator=(const CCVar&) = delete;

    void SetString(const char* text);
    void SetInt(int32_t value);
    void SetFloat(float value);
    void FreeName();

    const char* GetName() const { return m_name != nullptr ? m_name : ""; }

    char* m_name;                // own copy; null only when it could not be made
    char m_value[MAX_VALUE + 1]; // at most 131 characters
    float m_fValue;
    int32_t m_nValue;
    uint32_t m_flags; // ECVarFlags
};

// "0x" or "0X" followed by at least one hexadecimal digit and nothing else.
bool IsHexString(const char* text);
