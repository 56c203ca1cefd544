// The character classes of the script language. Characters compare as signed
// 8-bit values, so the Cyrillic letters of Windows-1251 belong to no letter class.
#pragma once

#include <cstdint>

class IScriptCompileSink;

// Blanks are trimmed from expression texts and statement parts.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ':';
}

// A keyword stands at the start of the text or after one of these.
inline bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == ';' || c == ':' || c == '\n' || c == '\r' || c == '\t' || c == '{' ||
           c == '}';
}

inline bool IsIdentStart(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z') || s == '_';
}

inline bool IsIdentChar(char c)
{
    const signed char s = static_cast<signed char>(c);
    return IsIdentStart(c) || (s >= '0' && s <= '9') || s == '.';
}

inline bool IsDigit(char c)
{
    const signed char s = static_cast<signed char>(c);
    return s >= '0' && s <= '9';
}

inline bool IsHexDigit(char c)
{
    const signed char s = static_cast<signed char>(c);
    return IsDigit(c) || (s >= 'A' && s <= 'F') || (s >= 'a' && s <= 'f');
}

// 0 for anything that is not a hexadecimal digit.
inline int32_t HexDigitValue(char c)
{
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (IsDigit(upper))
        return upper - '0';
    if (upper >= 'A' && upper <= 'F')
        return upper - 'A' + 10;
    return 0;
}

// The sink of the process's compiles (null: messages are dropped) and the line of
// a position in a source, counted from 1.
IScriptCompileSink* ScriptCompileSink();
int32_t ScriptSourceLine(const char* source, const char* position);
