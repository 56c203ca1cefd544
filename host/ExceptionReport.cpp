// The crash report writer: "Exception.log" beside the program, from a fault handler.
#include "host/ExceptionReport.h"

#include "host/CrashPath.h"
#include "host/ProcessMaps.h"

#include <atomic>
#include <cstdarg>

namespace
{
// A report line is formatted into a 2000-byte buffer and keeps at most 1024
// characters, so a long module path cannot push the line past the buffer.
constexpr std::size_t REPORT_BUFFER_SIZE = 2000;
// FormatArgs gets this plus one as its size, so a full line is 1024 characters and a terminator.
constexpr std::size_t REPORT_TEXT_LIMIT = 1024;
constexpr std::size_t STACK_BUFFER_SIZE = 1000;
// Tested after each word. One pass adds at most 36 characters, 18 for a line's address and 18 for
// a word with its line end, so a buffer left at 950 grows to 986 at most and stays below
// STACK_BUFFER_SIZE.
constexpr std::size_t STACK_FLUSH_ABOVE = 950;
// 8192 bytes are 1024 words, which makes 128 lines of eight.
constexpr uint64_t STACK_DUMP_LIMIT = 8192;
constexpr uint64_t PAGE_SIZE_BYTES = 4096;
constexpr int CODE_BYTES = 16;
constexpr int WORDS_PER_LINE = 8;

// Goes from false to true once and is not set back, which is what limits a run to a single report.
std::atomic<bool> s_reportWritten{false};
plat::SCrashSystemInfo s_systemInfo;
// Added to UTC seconds by the date lines. It is stored ahead of time so that the handler needs no
// time zone lookup.
int64_t s_localOffsetSeconds = 0;

struct SCodeText
{
    uint32_t m_code;
    const char* m_text;
};

// clang-format off
const SCodeText kCodeTexts[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    // The "1" is the report's own text and stays.
    {0xC0000005, "an Access Violation1"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a C++ Exception"},
};
// clang-format on

std::size_t TextLength(const char* text)
{
    // The text must be non-null and terminated. FormatArgs swaps a null string for "(null)" before
    // it asks for a length.
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// Copies at most size - 1 characters and always terminates when size is not 0. The source needs no
// terminator of its own, only length readable characters. With size 4 and "abcdef" of length 6,
// out holds "abc".
void CopyText(char* out, std::size_t size, const char* text, std::size_t length)
{
    if (size == 0)
        return;
    if (length >= size)
        length = size - 1;
    for (std::size_t i = 0; i < length; ++i)
        out[i] = text[i];
    out[length] = '\0';
}

// The formatter's output: characters go in while there is room, and the text
// always ends with a terminator.
struct SOutput
{
    char* m_p;
    std::size_t m_size;
    std::size_t m_length;

    void Put(char c)
    {
        // One byte is always held back for the terminator. Characters beyond that are dropped
        // without a sign, so m_length counts what was stored, not what the full text would have
        // needed as snprintf does.
        if (m_length + 1 < m_size)
            m_p[m_length++] = c;
    }
};

// Writes one converted value, padded to the width. A value longer than the width is written whole.
void PutField(SOutput& out, const char* text, std::size_t length, int width, bool left, char pad)
{
    // The comparison comes first because the subtraction is unsigned and would wrap for a text
    // longer than the width.
    std::size_t fill = width > 0 && static_cast<std::size_t>(width) > length ? width - length : 0;
    if (!left)
    {
        // Zero padding goes behind a sign.
        if (pad == '0' && length > 0 && text[0] == '-')
        {
            // The sign goes out before the zeros, while fill still counts it as part of the
            // length. "-42" at width 6 has a fill of 3 and becomes "-00042".
            out.Put('-');
            ++text;
            --length;
        }
        for (std::size_t i = 0; i < fill; ++i)
            out.Put(pad);
    }
    for (std::size_t i = 0; i < length; ++i)
        out.Put(text[i]);
    if (left)
    {
        for (std::size_t i = 0; i < fill; ++i)
            out.Put(' ');
    }
}

// Returns the digit count and writes no terminator. The base can be at most 16, the size of the
// digit set.
std::size_t FormatUnsigned(char* digits, uint64_t value, unsigned base, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The largest 64-bit value has 20 decimal digits, so 24 places are enough for the two bases
    // used here, 10 and 16.
    char reversed[24];
    std::size_t count = 0;
    // The test comes after the first digit, so the value 0 gives "0" and not an empty text.
    do
    {
        reversed[count++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

// The common formatter behind FormatReportText and ReportWrite. It takes each argument by the type
// its conversion and length letters name, so format and arguments have to agree exactly. The
// result is the number of characters stored, without the terminator.
std::size_t FormatArgs(char* buffer, std::size_t size, const char* format, va_list args)
{
    SOutput out{buffer, size, 0};
    for (const char* f = format; *f != '\0'; ++f)
    {
        if (*f != '%')
        {
            out.Put(*f);
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        for (; *f == '-' || *f == '0'; ++f)
        {
            if (*f == '-')
                left = true;
            else
                pad = '0';
        }
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + (*f - '0');
        int longs = 0;
        bool sizeLength = false;
        for (; *f == 'l' || *f == 'z'; ++f)
        {
            if (*f == 'z')
                sizeLength = true;
            else
                ++longs;
        }
        // As in printf, "-" wins over "0": zeros behind a left-aligned number would change its
        // value.
        if (left)
            pad = ' ';
        char digits[32];
        switch (*f)
        {
        case '\0':
            // The format ended inside a conversion. Stepping back lets the loop's own increment
            // land on the terminator again; without it the loop would read past the end of the
            // format.
            --f;
            break;
        case '%':
            out.Put('%');
            break;
        case 'c':
            // A char reaches a variadic function as an int, so it must be fetched as one.
            digits[0] = static_cast<char>(va_arg(args, int));
            PutField(out, digits, 1, width, left, ' ');
            break;
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            PutField(out, text, TextLength(text), width, left, ' ');
            break;
        }
        case 'd':
        case 'i':
        {
            int64_t value = sizeLength   ? static_cast<int64_t>(va_arg(args, long))
                            : longs >= 2 ? va_arg(args, long long)
                            : longs == 1 ? va_arg(args, long)
                                         : va_arg(args, int);
            std::size_t length = 0;
            uint64_t magnitude = static_cast<uint64_t>(value);
            if (value < 0)
            {
                digits[length++] = '-';
                // Negating in unsigned arithmetic also works for the smallest int64_t, whose
                // magnitude does not fit the signed type.
                magnitude = 0 - magnitude;
            }
            length += FormatUnsigned(digits + length, magnitude, 10, false);
            PutField(out, digits, length, width, left, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        {
            uint64_t value = sizeLength   ? static_cast<uint64_t>(va_arg(args, std::size_t))
                             : longs >= 2 ? va_arg(args, unsigned long long)
                             : longs == 1 ? va_arg(args, unsigned long)
                                          : va_arg(args, unsigned int);
            std::size_t length = FormatUnsigned(digits, value, *f == 'u' ? 10 : 16, *f == 'X');
            PutField(out, digits, length, width, left, pad);
            break;
        }
        default:
            // An unknown conversion is written as it stands.
            out.Put('%');
            // No argument is taken for it, so the next known conversion receives the argument that
            // was meant for this one.
            out.Put(*f);
            break;
        }
    }
    // With size 0 the buffer is not touched at all, so it may then be null.
    if (size > 0)
        buffer[out.m_length] = '\0';
    return out.m_length;
}

// Report lines of the caller's formats, through the one writer.
bool WriteText(int file, const char* text, std::size_t length)
{
    return plat::WriteFileAll(file, text, length);
}

// The question and the answer of one walk over the mappings: m_address goes in, the rest comes
// back. m_end and m_path mean something only when m_bFound is set.
struct SMappingQuery
{
    uint64_t m_address;
    bool m_bFound;
    uint64_t m_end;
    char m_path[plat::CRASH_PATH_SIZE];
};

bool FindMapping(const SMapsLine& line, void* context)
{
    SMappingQuery& query = *static_cast<SMappingQuery*>(context);
    // A mapping's end is exclusive: an address equal to m_end belongs to whatever follows. True
    // asks the walk for the next line, and false further down ends it, as mappings do not overlap.
    if (query.m_address < line.m_start || query.m_address >= line.m_end)
        return true;
    query.m_bFound = true;
    query.m_end = line.m_end;
    CopyText(query.m_path, sizeof(query.m_path), line.m_path, line.m_pathLength);
    return false;
}

// The answer is cleared before the walk, so an address outside every mapping leaves m_bFound false
// and an empty path that callers can still read.
void QueryMapping(uint64_t address, SMappingQuery* query)
{
    query->m_address = address;
    query->m_bFound = false;
    query->m_end = 0;
    query->m_path[0] = '\0';
    WalkProcessMaps(FindMapping, query);
}

void ReportModule(int file, const SMapsLine& line)
{
    // A module is a file mapped from its start whose first bytes are the ELF magic.
    if (line.m_offset != 0 || line.m_pathLength == 0 || line.m_path[0] != '/')
        return;
    // The bytes are read through the probe and not through a pointer, since a mapping may be
    // unreadable and a second fault inside the handler has to be avoided.
    unsigned char magic[4];
    if (!plat::ProbeMemory(line.m_start, magic, sizeof(magic)) || magic[0] != 0x7f || magic[1] != 'E' ||
        magic[2] != 'L' || magic[3] != 'F')
        return;
    char path[plat::CRASH_PATH_SIZE];
    CopyText(path, sizeof(path), line.m_path, line.m_pathLength);
    uint64_t size = 0;
    int64_t modified = 0;
    // Stays empty when the file's facts cannot be had, and the module line then simply ends after
    // the zeros. The fixed words take 16 characters and the date at most 31, so 64 bytes hold
    // both.
    char dateText[64] = "";
    if (plat::GetFileFacts(path, &size, &modified))
    {
        char date[32];
        FormatFileTimeText(date, sizeof(date), modified, s_localOffsetSeconds);
        FormatReportText(dateText, sizeof(dateText), " - file date is %s", date);
    }
    else
    {
        size = 0;
    }
    // ELF has no link time stamp; its place keeps eight zeros.
    ReportWrite(file, "%s, loaded at 0x%016llx - %llu bytes - %08x%s\r\n", path,
                static_cast<unsigned long long>(line.m_start), static_cast<unsigned long long>(size), 0u,
                dateText);
}

bool VisitModule(const SMapsLine& line, void* context)
{
    // The context is the address of ReportModuleList's own file parameter, which lives until the
    // walk has returned.
    ReportModule(*static_cast<int*>(context), line);
    return true;
}

void ReportModuleList(int file)
{
    ReportWrite(file, "\r\nModule list: names, addresses, sizes, time stamps and file times:\r\n");
    WalkProcessMaps(VisitModule, &file);
}

void ReportSystemInfo(int file)
{
    char now[32];
    FormatFileTimeText(now, sizeof(now), plat::GetUnixTime(), s_localOffsetSeconds);
    ReportWrite(file, "Error occurred at %s.\r\n", now);
    const char* path = s_systemInfo.m_programPath[0] != '\0' ? s_systemInfo.m_programPath : "Unknown";
    const char* user = s_systemInfo.m_userName[0] != '\0' ? s_systemInfo.m_userName : "Unknown";
    ReportWrite(file, "%s, run by %s.\r\n", path, user);
    // Both values go out as plain numbers; the machine type is not turned into a name.
    ReportWrite(file, "%d processor(s), type %d.\r\n", s_systemInfo.m_processors, s_systemInfo.m_machine);
    // Rounded up to whole megabytes: 1048577 bytes are reported as 2.
    ReportWrite(file, "%llu MBytes physical memory.\r\n",
                static_cast<unsigned long long>((s_systemInfo.m_physicalBytes + 1048575) / 1048576));
}

void ReportRegisters(int file, const plat::SFaultRecord& r)
{
    using ull = unsigned long long;
    ReportWrite(file, "\r\n");
    ReportWrite(file, "Registers:\r\n");
    // The casts matter: FormatArgs fetches an unsigned long long for "ll", and the argument passed
    // must have that very type. The widths are minimums, so larger flags are not cut.
    ReportWrite(file, "RAX=%016llX CS=%04X RIP=%016llX EFLAGS=%08llX\r\n", static_cast<ull>(r.m_rax), r.m_cs,
                static_cast<ull>(r.m_rip), static_cast<ull>(r.m_eflags));
    ReportWrite(file, "RBX=%016llX SS=%04X RSP=%016llX RBP=%016llX\r\n", static_cast<ull>(r.m_rbx), r.m_ss,
                static_cast<ull>(r.m_rsp), static_cast<ull>(r.m_rbp));
    ReportWrite(file, "RCX=%016llX DS=%04X RSI=%016llX FS=%04X\r\n", static_cast<ull>(r.m_rcx), r.m_ds,
                static_cast<ull>(r.m_rsi), r.m_fs);
    ReportWrite(file, "RDX=%016llX ES=%04X RDI=%016llX GS=%04X\r\n", static_cast<ull>(r.m_rdx), r.m_es,
                static_cast<ull>(r.m_rdi), r.m_gs);
    ReportWrite(file,
                "R8=%016llX R9=%016llX R10=%016llX R11=%016llX R12=%016llX R13=%016llX R14=%016llX "
                "R15=%016llX\r\n",
                static_cast<ull>(r.m_r8), static_cast<ull>(r.m_r9), static_cast<ull>(r.m_r10),
                static_cast<ull>(r.m_r11), static_cast<ull>(r.m_r12), static_cast<ull>(r.m_r13),
                static_cast<ull>(r.m_r14), static_cast<ull>(r.m_r15));
}

void ReportCodeBytes(int file, uint64_t rip)
{
    ReportWrite(file, "\nBytes at CS:EIP:\r\n");
    for (int i = 0; i < CODE_BYTES; ++i)
    {
        unsigned char byte = 0;
        if (plat::ProbeMemory(rip + static_cast<uint64_t>(i), &byte, 1))
            ReportWrite(file, "%02x ", byte);
        else
            ReportWrite(file, "?? ");
    }
}
} // namespace

// The codes returned here have to appear in kCodeTexts, or the report's first line falls back to
// "Unknown exception type".
uint32_t ExceptionCodeOf(const plat::SFaultRecord& record)
{
    switch (record.m_kind)
    {
    case plat::FAULT_ACCESS:
    {
        // Only an access the processor raised has a fault address worth comparing. A signal sent
        // by a process stays a plain access violation.
        if (record.m_bRaised)
        {
            // The larger value is on the left so that the unsigned difference cannot wrap, and
            // either side of the stack pointer counts. With the stack pointer at 0x7000, address
            // 0x6ff8 is 8 bytes away and is an overflow, while address 0 is 0x7000 away and is
            // not.
            uint64_t distance = record.m_address > record.m_rsp ? record.m_address - record.m_rsp
                                                                : record.m_rsp - record.m_address;
            if (distance < PAGE_SIZE_BYTES)
                return EXCEPTION_STACK_OVERFLOW;
        }
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case plat::FAULT_MISALIGNED:
        return 0x80000002;
    case plat::FAULT_BUS:
        return 0xC0000006;
    case plat::FAULT_INT_DIVIDE:
        return 0xC0000094;
    case plat::FAULT_INT_OVERFLOW:
        return 0xC0000095;
    case plat::FAULT_FLOAT_DIVIDE:
        return 0xC000008E;
    case plat::FAULT_FLOAT_OVERFLOW:
        return 0xC0000091;
    case plat::FAULT_FLOAT_UNDERFLOW:
        return 0xC0000093;
    case plat::FAULT_FLOAT_INEXACT:
        return 0xC000008F;
    case plat::FAULT_FLOAT_INVALID:
        return 0xC0000090;
    case plat::FAULT_FLOAT_SUBSCRIPT:
        return 0xC000008C;
    case plat::FAULT_PRIVILEGED:
        return 0xC0000096;
    case plat::FAULT_ILLEGAL:
        return 0xC000001D;
    case plat::FAULT_FLOAT_OTHER:
        // This kind has no code of its own and ends as 0, which is not in the table.
        break;
    }
    return 0;
}

const char* ExceptionCodeText(uint32_t code)
{
    for (const SCodeText& entry : kCodeTexts)
    {
        if (entry.m_code == code)
            return entry.m_text;
    }
    return "Unknown exception type";
}

// The result points into the given path, and WriteExceptionReport relies on that when it subtracts
// the two pointers to get the folder's length. A path that ends in '/' gives an empty text.
const char* FileNamePart(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p != '\0'; ++p)
    {
        if (*p == '/')
            part = p + 1;
    }
    return part;
}

void PrepareExceptionReport(int64_t localOffsetSeconds)
{
    // These values are read later from the fault handler, so this has to run before a fault can be
    // reported.
    s_localOffsetSeconds = localOffsetSeconds;
    plat::CollectCrashSystemInfo(&s_systemInfo);
    // The module list, the code bytes and the stack dump all read memory through this probe.
    plat::OpenMemoryProbe();
}

plat::SCrashSystemInfo& ExceptionReportSystemInfo()
{
    return s_systemInfo;
}

std::size_t FormatReportText(char* out, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t length = FormatArgs(out, size, format, args);
    va_end(args);
    return length;
}

bool ReportWrite(int file, const char* format, ...)
{
    char buffer[REPORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    // The limit passed is smaller than the buffer on purpose: it is what cuts the line at 1024
    // characters.
    std::size_t length = FormatArgs(buffer, REPORT_TEXT_LIMIT + 1, format, args);
    va_end(args);
    return WriteText(file, buffer, length);
}

void FormatFileTimeText(char* out, std::size_t size, int64_t unixSeconds, int64_t localOffsetSeconds)
{
    // The offset is added first, so the calendar split itself knows nothing of zones. Second 59
    // with an offset of 3600 becomes 3659, which is 01:00:59 and is printed as 01:00:58.
    plat::SLocalTime t = CivilFromSeconds(unixSeconds + localOffsetSeconds);
    // The old disk format counts seconds in steps of two, and the report kept that.
    FormatReportText(out, size, "%d/%d/%d %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                     t.second & ~1);
}

void ReportStackDump(int file, uint64_t start, uint64_t end)
{
    char buffer[STACK_BUFFER_SIZE];
    std::size_t used = 0;
    int inLine = 0;
    // The second test stops the loop where address + 8 would wrap to a small number. For the range
    // 0x1000 to 0x1014, the words at 0x1000 and 0x1008 are written and the one at 0x1010 is not,
    // as it would end at 0x1018.
    for (uint64_t address = start; end >= address + 8 && address + 8 > address; address += 8)
    {
        uint64_t word = 0;
        if (!plat::ProbeMemory(address, &word, sizeof(word)))
        {
            // The words gathered so far go out first, so that the message follows them in the file
            // and nothing already read is lost.
            WriteText(file, buffer, used);
            ReportWrite(file, "Exception encountered during stack dump.\r\n");
            return;
        }
        if (inLine == 0)
            used += FormatReportText(buffer + used, sizeof(buffer) - used,
                                     "%016llx: ", static_cast<unsigned long long>(address));
        ++inLine;
        // A line ends after eight words or when no further whole word fits the range, so a short
        // last line gets its line end too.
        const bool last = end < address + 16 || inLine == WORDS_PER_LINE;
        used += FormatReportText(buffer + used, sizeof(buffer) - used, "%016llx%s",
                                 static_cast<unsigned long long>(word), last ? "\r\n" : " ");
        if (inLine == WORDS_PER_LINE)
            inLine = 0;
        if (used > STACK_FLUSH_ABOVE)
        {
            WriteText(file, buffer, used);
            used = 0;
        }
    }
    // Writes what the last flush left behind, which may be nothing.
    WriteText(file, buffer, used);
}

int WriteExceptionReport(const plat::SFaultRecord& record, const char* callerText)
{
    // The exchange sets the flag and tests it in one step, so of several threads faulting together
    // just one goes on. A fault inside the report itself also returns here instead of starting
    // over. The flag is set before the file is created, so a failed creation is not tried again.
    if (s_reportWritten.exchange(true))
        return 0;

    const char* programPath = s_systemInfo.m_programPath;
    const char* fileName = FileNamePart(programPath);
    char programName[plat::CRASH_PATH_SIZE];
    std::size_t nameLength = TextLength(fileName);
    // Searches backwards to cut at the last dot only: "game.x64.bin" becomes "game.x64". A name
    // without a dot stays whole.
    for (std::size_t i = nameLength; i > 0; --i)
    {
        if (fileName[i - 1] == '.')
        {
            nameLength = i - 1;
            break;
        }
    }
    CopyText(programName, sizeof(programName), fileName, nameLength);

    // The 16 extra bytes take the 13 characters of the file name and its terminator behind the
    // longest folder.
    char reportPath[plat::CRASH_PATH_SIZE + 16];
    std::size_t folderLength = static_cast<std::size_t>(fileName - programPath);
    // The folder keeps its trailing '/', so the file name can follow directly. A program path
    // without '/' has a folder length of 0 and leaves just "Exception.log".
    CopyText(reportPath, sizeof(reportPath), programPath, folderLength);
    CopyText(reportPath + folderLength, sizeof(reportPath) - folderLength, "Exception.log", 13);

    int file = plat::CreateReportFile(reportPath);
    if (file < 0)
    {
        plat::WriteStandardError("Error creating exception report\n");
        return 0;
    }

    SMappingQuery code;
    QueryMapping(record.m_rip, &code);
    // Mappings without a file path, such as "[vdso]" or nameless memory, count as "Unknown". The
    // name points into code, which therefore has to outlive the line below.
    const char* module = code.m_bFound && code.m_path[0] == '/' ? FileNamePart(code.m_path) : "Unknown";
    const uint32_t exceptionCode = ExceptionCodeOf(record);
    ReportWrite(file, "%s caused %s in module %s at %04x:%016llx.\r\n", programName,
                ExceptionCodeText(exceptionCode), module, record.m_cs,
                static_cast<unsigned long long>(record.m_rip));
    ReportWrite(file, "Exception handler called in %s.\r\n", callerText != nullptr ? callerText : "");
    ReportSystemInfo(file);
    // A signal sent by a process gets its sender in place of a fault address. A raised fault gets
    // a location line only for an access violation, so a stack overflow has neither.
    if (!record.m_bRaised)
        ReportWrite(file, "Signal %d was sent by process %d.\r\n", record.m_signal, record.m_senderPid);
    else if (exceptionCode == EXCEPTION_ACCESS_VIOLATION)
        ReportWrite(file, "%s location %016llx caused an access violation.\r\n",
                    (record.m_errorCode & 2) != 0 ? "Write to" : "Read from",
                    static_cast<unsigned long long>(record.m_address));
    ReportRegisters(file, record);
    ReportCodeBytes(file, record.m_rip);

    // The code bytes above leave their line open, and this heading's leading line ends close it.
    ReportWrite(file, "\r\n\nStack dump:\r\n");
    SMappingQuery stack;
    QueryMapping(record.m_rsp, &stack);
    // The dump starts at the stack pointer and goes up, towards the callers' frames, because the
    // stack grows down.
    uint64_t end = record.m_rsp + STACK_DUMP_LIMIT;
    if (end < record.m_rsp)
        end = UINT64_MAX;
    // Stopping at the mapping's end keeps a shallow stack from running into unreadable memory. If
    // no mapping was found, the limit stays and the probe ends the dump at the first word it
    // cannot read.
    if (stack.m_bFound && stack.m_end < end)
        end = stack.m_end;
    ReportStackDump(file, record.m_rsp, end);

    ReportModuleList(file);
    plat::SyncAndCloseFile(file);
    return 0;
}
