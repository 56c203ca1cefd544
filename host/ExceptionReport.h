// "Exception.log": a plain-text report of a processor fault, written beside the
// program from inside the fault handler: what faulted and where, the time, the
// machine, the registers, the code bytes at the faulting instruction, the stack
// and the loaded modules. Everything that runs in the handler is async-signal-safe:
// no allocation, no stdio, no locale, numbers formatted here.
#pragma once

#include "platform/CrashIo.h"
#include "platform/Signals.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

// The table's code for a fault: a raised access within a page of the stack
// pointer counts as a stack overflow.
uint32_t ExceptionCodeOf(const plat::SFaultRecord& record);
// The table's text, or "Unknown exception type".
const char* ExceptionCodeText(uint32_t code);
// The text after the last '/' of the path, or the whole path.
const char* FileNamePart(const char* path);

// Takes what the handler cannot ask for (the program's path, the user, the
// machine) and opens the memory probe. Called where the crash path is armed.
void PrepareExceptionReport(int64_t localOffsetSeconds);
// What PrepareExceptionReport took; the report goes beside m_programPath.
plat::SCrashSystemInfo& ExceptionReportSystemInfo();

// Writes the report, once per run of the program: every later call returns at
// once. Always 0.
int WriteExceptionReport(const plat::SFaultRecord& record, const char* callerText);

// The pieces of the report, each writing to an open file.
// printf-style (%s %c %d %i %u %x %X, flags 0 and -, a width, the lengths l, ll
// and z), at most 1024 characters; the result of the write.
bool ReportWrite(int file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same into a buffer, always terminated; the length written.
std::size_t FormatReportText(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The 8-byte words from start up to end (a word goes in while its end lies within
// the range), eight a line behind the address of the line's first word.
void ReportStackDump(int file, uint64_t start, uint64_t end);
// "month/day/year hh:mm:ss" of the local time; the seconds in 2-second steps.
void FormatFileTimeText(char* out, std::size_t size, int64_t unixSeconds, int64_t localOffsetSeconds);
