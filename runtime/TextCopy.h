// Copying a text into a fixed buffer: cut to what fits beside its terminator, so
// every fixed-size name, token and number text in the system ends the same way.
#pragma once

#include <cstddef>
#include <cstring>

// The first length bytes of text, or as many as leave room for the terminator. A
// buffer of no bytes has no room even for that and is left alone.
inline void CopyCut(char* out, std::size_t size, const char* text, std::size_t length)
{
    if (size == 0)
        return;
    if (length >= size)
        length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

inline void CopyCut(char* out, std::size_t size, const char* text)
{
    CopyCut(out, size, text, std::strlen(text));
}
