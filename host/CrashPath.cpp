// The crash path: the bug report name from the local time, the move of the log and
// the fault hook that writes the exception report first.
#include "host/CrashPath.h"

#include "host/ExceptionReport.h"
#include "platform/Signals.h"

#include <cstring>

namespace
{
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void PutTwo(char*& p, int value)
{
    *p++ = static_cast<char>('0' + (value / 10) % 10);
    *p++ = static_cast<char>('0' + value % 10);
}

int64_t s_localOffsetSeconds = 0;

// The report comes first: it names what faulted while the log still lies where
// the program left it.
void OnFault(const plat::SFaultRecord& record)
{
    WriteExceptionReport(record, "RunHostPass");
    MoveLogToBugReport(CivilFromSeconds(plat::GetUnixTime() + s_localOffsetSeconds));
}
} // namespace

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
plat::SLocalTime CivilFromSeconds(int64_t seconds)
{
    plat::SLocalTime t;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

void FormatCrashTime(const plat::SLocalTime& time, char* out)
{
    char* p = out;
    std::memcpy(p, kWeekdays[(time.weekday % 7 + 7) % 7], 3);
    p += 3;
    *p++ = ' ';
    std::memcpy(p, kMonths[((time.month - 1) % 12 + 12) % 12], 3);
    p += 3;
    *p++ = time.day >= 100 ? static_cast<char>('0' + time.day / 100 % 10) : ' ';
    *p++ = time.day >= 10 ? static_cast<char>('0' + time.day / 10 % 10) : ' ';
    *p++ = static_cast<char>('0' + time.day % 10);
    *p++ = ' ';
    PutTwo(p, time.hour);
    *p++ = ':';
    PutTwo(p, time.minute);
    *p++ = ':';
    PutTwo(p, time.second);
    *p++ = ' ';
    int year = time.year % 10000;
    PutTwo(p, year / 100);
    PutTwo(p, year % 100);
    *p++ = '\n';
    *p = '\0';
}

void FormatBugReportName(const plat::SLocalTime& time, char* out)
{
    char text[32];
    FormatCrashTime(time, text);
    for (char* c = text; *c; ++c)
    {
        if (*c == ':')
            *c = '.';
        if (static_cast<unsigned char>(*c) < 32)
        {
            *c = '\0';
            break;
        }
    }
    std::strcpy(out, "bugreport/");
    std::strcat(out, text);
    std::strcat(out, ".txt");
}

bool MoveLogToBugReport(const plat::SLocalTime& time)
{
    // No log, no report: an empty folder would only suggest that one was written.
    if (!plat::FileExists("Logfile.log"))
        return false;
    plat::CreateFolder("bugreport");
    char target[64];
    FormatBugReportName(time, target);
    return plat::MoveFileNoReplace("Logfile.log", target);
}

void ArmFaultCrashPath()
{
    s_localOffsetSeconds = plat::GetLocalTimeOffset();
    PrepareExceptionReport(s_localOffsetSeconds);
    plat::ArmCrashHook(OnFault);
}

void DisarmFaultCrashPath()
{
    plat::DisarmCrashHook();
}
