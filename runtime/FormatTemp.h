// printf-style formatting into one of two static 1024-byte buffers used in turn:
// a result stays valid until the second following call. Not reentrant.
#pragma once

#include <cstdarg>

const char* FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FormatTempV(const char* format, va_list args);
