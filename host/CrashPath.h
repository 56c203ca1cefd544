// What happens when a pass of the restart loop fails: the log file is moved into
// "bugreport" under the local date and time, then the program ends.
#pragma once

#include "platform/System.h"

// Seconds since 1970 as a civil date and time (proleptic Gregorian, no zone).
plat::SLocalTime CivilFromSeconds(int64_t seconds);
// The 24-character local-time text ("Thu Dec 17 10:41:15 2026") followed by '\n';
// out holds at least 26 bytes.
void FormatCrashTime(const plat::SLocalTime& time, char* out);
// "bugreport/Thu Dec 17 10.41.15 2026.txt" for that time; out holds at least 64 bytes.
void FormatBugReportName(const plat::SLocalTime& time, char* out);
// Moves "Logfile.log" to its report name; an existing report is never replaced, and
// without a log the folder is not made either.
// Only async-signal-safe services are used, so a fault handler may call it.
bool MoveLogToBugReport(const plat::SLocalTime& time);

// Faults inside a pass take the same path, after "Exception.log" has been
// written beside the program; the local time is worked out from the
// clock and the offset taken when the guard is armed, without the C library.
void ArmFaultCrashPath();
void DisarmFaultCrashPath();
