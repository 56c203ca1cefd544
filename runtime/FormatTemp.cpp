// Formatting into the two static buffers used in turn.
#include "runtime/FormatTemp.h"

#include <cstdio>

namespace
{
char s_buffers[2][1024];
unsigned s_counter = 0;
} // namespace

const char* FormatTempV(const char* format, va_list args)
{
    char* buffer = s_buffers[s_counter & 1];
    ++s_counter;
    // vsnprintf cuts a longer result at 1023 characters and terminates it.
    int written = std::vsnprintf(buffer, sizeof(s_buffers[0]), format, args);
    if (written < 0)
        buffer[0] = '\0';
    return buffer;
}

const char* FormatTemp(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* result = FormatTempV(format, args);
    va_end(args);
    return result;
}
