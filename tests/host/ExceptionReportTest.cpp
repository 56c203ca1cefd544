// "Exception.log" from real faults in forked children that arm the crash path, and
// the report's pieces: the stack dump, the code table, the formatter and the
// reader of the mapping list.
#include "host/ExceptionReport.h"
#include "TestSupport.h"
#include "host/CrashPath.h"
#include "host/ProcessMaps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using testing_support::CTempDir;

namespace
{
// The address in the low, unmapped page that the reports must show as 0000000000000010. It is
// volatile so that the compiler cannot treat it as a known constant and change or drop the
// faulting access.
volatile uintptr_t s_badAddress = 0x10;

// The sanitizers are kept out of the faulting functions, since their own checks would otherwise
// catch the bad access before the plain hardware fault reaches the crash path. Without inlining,
// each fault stays in a function of its own.
__attribute__((no_sanitize("address", "undefined"), noinline)) void WriteBadAddress()
{
    *reinterpret_cast<volatile int*>(s_badAddress) = 1;
}

__attribute__((no_sanitize("address", "undefined"), noinline)) void ReadBadAddress()
{
    volatile int value = *reinterpret_cast<volatile int*>(s_badAddress);
    (void)value;
}

// Jumps to the bad address, so the fault comes from fetching the instruction: the instruction
// pointer itself is then 0x10, and the code bytes there cannot be read either.
__attribute__((no_sanitize("address", "undefined"), noinline)) void CallBadAddress()
{
    reinterpret_cast<void (*)()>(s_badAddress)();
}

// Both operands are volatile so that the division is carried out at run time instead of being
// folded or removed.
volatile int s_zero = 0;
volatile int s_seven = 7;
__attribute__((no_sanitize("address", "undefined"), noinline)) void DivideByZero()
{
    volatile int value = s_seven / s_zero;
    (void)value;
}

// The trap is an undefined instruction on x86-64, whose bytes 0f 0b the report test looks for at
// the instruction pointer.
__attribute__((noinline)) void IllegalInstruction()
{
    __builtin_trap();
}

// Splits at line feeds and drops the carriage return before each, as the report ends its lines
// with both. An empty line inside the text is kept, but a line end at the very end adds no further
// entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The pattern has to cover the whole line, so text left over before or after it counts as a
// mismatch.
bool Matches(const std::string& line, const std::string& pattern)
{
    return std::regex_match(line, std::regex(pattern));
}

// How a child ended. One of the two fields is set by InChild(): signal stays 0 after a normal
// exit, and exitCode stays -1 after death by a signal.
struct SChild
{
    int signal = 0;
    int exitCode = -1;
};

// Forks a child that enters the folder, arms the crash path with the program in
// that folder (so the report lands there) and runs the body.
template <typename Body> SChild InChild(const CTempDir& dir, const std::string& programPath, Body body)
{
    // The fault has to end a process, so it happens in a copy of the test program. The child
    // leaves through _exit(), which skips the exit handlers and the flushing of buffers inherited
    // from the parent.
    pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(dir.Path().c_str()) != 0)
            _exit(100);
        // Standard error goes to a file before the crash path is armed, so that a message written
        // by the handler can be read by the parent afterwards.
        int error = open(dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(error, 2);
        ArmFaultCrashPath();
        plat::SCrashSystemInfo& info = ExceptionReportSystemInfo();
        // This path decides the folder of Exception.log, and its file part gives the program name
        // in the report's first line.
        std::snprintf(info.m_programPath, sizeof(info.m_programPath), "%s", programPath.c_str());
        body();
        _exit(0);
    }
    SChild child;
    int status = 0;
    // Waits for the child's end, so the parent reads the files only after the handler has finished
    // with them.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        child.signal = WTERMSIG(status);
    if (WIFEXITED(status))
        child.exitCode = WEXITSTATUS(status);
    return child;
}

const char* const kHex16 = "[0-9A-F]{16}";
} // namespace

// Each fault runs in its own child and folder. The report is then read from top to bottom with one
// running index, so a line added to or removed from the format shifts every check after it.
TEST(ExceptionReportTest, FaultsWriteTheirReportLineByLine)
{
    struct Case
    {
        const char* name;
        void (*fault)();
        int signal;
        const char* text;
        const char* accessLine; // null: no access-violation line
        // True when the instruction pointer lies in no mapping: the module is then "Unknown" and
        // the code bytes are printed as question marks.
        bool codeUnreadable;
    } cases[] = {
        {"write", WriteBadAddress, SIGSEGV, "an Access Violation1",
         "Write to location 0000000000000010 caused an access violation.", false},
        {"read", ReadBadAddress, SIGSEGV, "an Access Violation1",
         "Read from location 0000000000000010 caused an access violation.", false},
        {"call", CallBadAddress, SIGSEGV, "an Access Violation1",
         "Read from location 0000000000000010 caused an access violation.", true},
        {"divide", DivideByZero, SIGFPE, "an Integer Divide by Zero", nullptr, false},
        {"illegal", IllegalInstruction, SIGILL, "an Illegal Instruction", nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        // The log the crash path is expected to move into "bugreport" once the report is written.
        dir.Write("Logfile.log", "the log");
        // An older report is replaced, not extended.
        dir.Write("Exception.log", std::string(200000, 'x'));
        SChild child = InChild(dir, dir.File("Tarvenhold.bin"), c.fault);
        // The handler must not swallow the fault: after the report the child still dies by the
        // original signal.
        EXPECT_EQ(child.signal, c.signal);
        ASSERT_TRUE(dir.Exists("Exception.log"));
        std::string report = dir.Read("Exception.log");
        // The old file is far longer than a report, so overwriting it without cutting it first
        // would leave a run of x at the end.
        EXPECT_EQ(report.find("xxxx"), std::string::npos);
        // The log moved on after the report.
        EXPECT_FALSE(dir.Exists("Logfile.log"));
        ASSERT_EQ(dir.List("bugreport").size(), 1u);

        std::vector<std::string> lines = Lines(report);
        // The fixed part reads up to 19 lines without checking the index, so a shorter report has
        // to stop the test here.
        ASSERT_GT(lines.size(), 20u) << report;
        std::size_t i = 0;
        const std::string module = c.codeUnreadable ? "Unknown" : "host_tests";
        // The program's name is its file part up to the last full stop.
        EXPECT_TRUE(Matches(lines[i++], std::string("Tarvenhold caused ") + c.text + " in module " + module +
                                            " at [0-9a-f]{4}:[0-9a-f]{16}\\."))
            << lines[0];
        EXPECT_EQ(lines[i++], "Exception handler called in RunHostPass.");
        // The last digit of the seconds is always even, because the time has a resolution of two
        // seconds.
        EXPECT_TRUE(Matches(lines[i++],
                            "Error occurred at [0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]"
                            "[02468]\\."))
            << lines[2];
        EXPECT_TRUE(Matches(lines[i++], dir.File("Tarvenhold.bin") + ", run by .+\\.")) << lines[3];
        EXPECT_TRUE(Matches(lines[i++], "[1-9][0-9]* processor\\(s\\), type [0-9]+\\.")) << lines[4];
        EXPECT_TRUE(Matches(lines[i++], "[1-9][0-9]* MBytes physical memory\\.")) << lines[5];
        // Only access violations have this line. For the other faults the blank line follows the
        // memory size directly, which is why the checks use a running index instead of fixed
        // numbers.
        if (c.accessLine != nullptr)
        {
            EXPECT_EQ(lines[i++], c.accessLine);
        }
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Registers:");
        const std::string h = kHex16;
        // Register values are 16 upper-case hexadecimal digits, while the addresses in the first
        // line, the dump and the module list are in lower case.
        EXPECT_TRUE(Matches(lines[i++], "RAX=" + h + " CS=[0-9A-F]{4} RIP=" + h + " EFLAGS=[0-9A-F]{8}"));
        EXPECT_TRUE(Matches(lines[i++], "RBX=" + h + " SS=[0-9A-F]{4} RSP=" + h + " RBP=" + h));
        EXPECT_TRUE(Matches(lines[i++], "RCX=" + h + " DS=0000 RSI=" + h + " FS=[0-9A-F]{4}"));
        EXPECT_TRUE(Matches(lines[i++], "RDX=" + h + " ES=0000 RDI=" + h + " GS=[0-9A-F]{4}"));
        EXPECT_TRUE(Matches(lines[i++], "R8=" + h + " R9=" + h + " R10=" + h + " R11=" + h + " R12=" + h +
                                            " R13=" + h + " R14=" + h + " R15=" + h));
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Bytes at CS:EIP:");
        std::string bytes = lines[i++];
        if (c.codeUnreadable)
        {
            std::string sixteen;
            // Unreadable bytes keep their places: sixteen groups, each followed by a blank, just
            // as readable ones are.
            for (int n = 0; n < 16; ++n)
                sixteen += "?? ";
            EXPECT_EQ(bytes, sixteen);
        }
        else
        {
            EXPECT_TRUE(Matches(bytes, "([0-9a-f]{2} ){16}")) << bytes;
        }
        if (c.signal == SIGILL)
        {
            EXPECT_EQ(bytes.substr(0, 6), "0f 0b "); // the trap instruction itself
        }
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Stack dump:");
        std::size_t dumpLines = 0;
        // Takes dump lines as long as they fit: an address and one to eight words. The blank line
        // before the module list ends the loop.
        while (i < lines.size() && Matches(lines[i], "[0-9a-f]{16}:( [0-9a-f]{16}){1,8}"))
        {
            ++dumpLines;
            ++i;
        }
        EXPECT_GE(dumpLines, 1u);
        // The dump covers at most 8192 bytes, and a full line holds eight words of 8 bytes, or 64
        // bytes, which makes 128 lines at most.
        EXPECT_LE(dumpLines, 8192u / 64u);
        // The dump's length varies, so the index is checked again before the next two lines are
        // read.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Module list: names, addresses, sizes, time stamps and file times:");
        bool self = false;
        bool libc = false;
        // The module list runs to the end of the report, so every remaining line must fit the
        // pattern. The time stamp is written as zeros, and the file date may be absent. The order
        // of modules is left open; only the test program and the C library must appear.
        for (; i < lines.size(); ++i)
        {
            EXPECT_TRUE(Matches(lines[i],
                                "/.+, loaded at 0x[0-9a-f]{16} - [0-9]+ bytes - 00000000( - file date is "
                                "[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})?"))
                << lines[i];
            self = self || lines[i].find("/host_tests, loaded at") != std::string::npos;
            libc = libc || lines[i].find("/libc.so") != std::string::npos;
        }
        EXPECT_TRUE(self);
        EXPECT_TRUE(libc);
    }
}

// Two rules of the crash path: a run writes its report once, and a fault ends the program whether
// or not a report is still written.
TEST(ExceptionReportTest, OneReportPerRunAndEveryFaultEndsTheProgram)
{
    CTempDir dir;
    dir.Write("Logfile.log", "the log");
    SChild child = InChild(dir, dir.File("Tarvenhold"),
                           [&]
                           {
                               plat::SFaultRecord record{};
                               record.m_bRaised = 1;
                               WriteExceptionReport(record, "a test");
                               // With the first report deleted, an Exception.log found afterwards
                               // could only come from a second report by the fault that follows.
                               unlink("Exception.log");
                               WriteBadAddress();
                           });
    EXPECT_EQ(child.signal, SIGSEGV);
    EXPECT_FALSE(dir.Exists("Exception.log"));
    EXPECT_EQ(dir.List("bugreport").size(), 1u);

    // A fault signal another process sends ends the program too, after a report
    // that names the sender.
    CTempDir sent;
    child = InChild(sent, sent.File("Tarvenhold"),
                    []
                    {
                        kill(getpid(), SIGSEGV);
                        // Not reached: the program ends by the signal once the handler returns.
                        _exit(7);
                    });
    EXPECT_EQ(child.signal, SIGSEGV);
    std::string report = sent.Read("Exception.log");
    // Signal 11 is SIGSEGV on Linux. A sent signal carries no faulting address, so the sender's
    // line stands in place of the access-violation line.
    EXPECT_NE(report.find("Signal 11 was sent by process "), std::string::npos) << report;
    EXPECT_EQ(report.find("caused an access violation"), std::string::npos);
}

TEST(ExceptionReportTest, AReportThatCannotBeCreatedSaysSoOnStandardError)
{
    // The folder "missing" does not exist, so the report file cannot be created. The handler then
    // writes this one message and still lets the signal end the child.
    CTempDir dir;
    SChild child = InChild(dir, dir.File("missing/Tarvenhold"), WriteBadAddress);
    EXPECT_EQ(child.signal, SIGSEGV);
    EXPECT_EQ(dir.Read("stderr.txt"), "Error creating exception report\n");
}

TEST(ExceptionReportTest, TheStackDumpPutsEightWordsALine)
{
    // The dump runs in the test process itself, where ArmFaultCrashPath() has not been called, so
    // the memory probe is opened here.
    ASSERT_TRUE(plat::OpenMemoryProbe());
    uint64_t words[100];
    // The upper half is a fixed mark and the lower half the index, so the printed words show both
    // their order and their place: the first line starts with 1111111100000000 1111111100000001.
    for (int i = 0; i < 100; ++i)
        words[i] = 0x1111111100000000ull + static_cast<uint64_t>(i);
    const uint64_t start = reinterpret_cast<uintptr_t>(words);
    struct Case
    {
        uint64_t end;
        std::size_t lines;
        // The number of words on the last line. 800 bytes are 100 words: twelve lines of eight and
        // a thirteenth with four. A range of 7 bytes holds no whole word and gives no line at all.
        std::size_t lastWords;
    } cases[] = {
        {start + 800, 13, 4},
        {start + 807, 13, 4}, // a word goes in only while its end lies in the range
        {start + 64, 1, 8},
        {start + 7, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.end - start);
        CTempDir dir;
        int file = plat::CreateReportFile(dir.File("dump").c_str());
        ASSERT_GE(file, 0);
        ReportStackDump(file, start, c.end);
        plat::SyncAndCloseFile(file);
        std::vector<std::string> lines = Lines(dir.Read("dump"));
        ASSERT_EQ(lines.size(), c.lines);
        // Without lines there is no first or last one to look at.
        if (c.lines == 0)
            continue;
        char first[64];
        std::snprintf(first, sizeof(first), "%016llx: 1111111100000000 1111111100000001",
                      static_cast<unsigned long long>(start));
        EXPECT_EQ(lines[0].substr(0, std::strlen(first)), first);
        // One blank stands before each word and none elsewhere, so the blanks count the words.
        std::size_t blanks = std::count(lines.back().begin(), lines.back().end(), ' ');
        EXPECT_EQ(blanks, c.lastWords);
    }
    // A word that cannot be read ends the dump with its line.
    CTempDir dir;
    int file = plat::CreateReportFile(dir.File("dump").c_str());
    // Nothing is mapped at 0x10, so the very first word fails and the message is the whole output,
    // without a line address before it.
    ReportStackDump(file, 0x10, 0x10 + 800);
    plat::SyncAndCloseFile(file);
    EXPECT_EQ(dir.Read("dump"), "Exception encountered during stack dump.\r\n");
}

TEST(ExceptionReportTest, CodesAndTexts)
{
    // Follows each fault kind through both steps, first to its Windows-style exception code and
    // then from that code to the report's text. For access faults the address decides too: less
    // than 4096 bytes from the stack pointer, on either side, it counts as a stack overflow. With
    // the pointer at 0x7ffd0000, an offset of +4095 is still inside and -4096 is outside.
    struct Case
    {
        plat::EFaultKind kind;
        // 1 for a fault raised by the program's own execution, 0 for a signal that was sent, whose
        // address is ignored.
        int32_t raised;
        uint64_t address;
        uint64_t rsp;
        uint32_t code;
        const char* text;
    } cases[] = {
        {plat::FAULT_ACCESS, 1, 0x10, 0x7ffd0000, 0xC0000005, "an Access Violation1"},
        {plat::FAULT_ACCESS, 1, 0x7ffd0000 - 8, 0x7ffd0000, 0xC00000FD, "a Stack Overflow"},
        {plat::FAULT_ACCESS, 1, 0x7ffd0000 + 4095, 0x7ffd0000, 0xC00000FD, "a Stack Overflow"},
        {plat::FAULT_ACCESS, 1, 0x7ffd0000 - 4096, 0x7ffd0000, 0xC0000005, "an Access Violation1"},
        // A sent signal's address means nothing.
        {plat::FAULT_ACCESS, 0, 0x7ffd0000, 0x7ffd0000, 0xC0000005, "an Access Violation1"},
        {plat::FAULT_MISALIGNED, 1, 0, 0, 0x80000002, "a Datatype Misalignment"},
        {plat::FAULT_BUS, 1, 0, 0, 0xC0000006, "an In Page Error"},
        {plat::FAULT_INT_DIVIDE, 1, 0, 0, 0xC0000094, "an Integer Divide by Zero"},
        {plat::FAULT_INT_OVERFLOW, 1, 0, 0, 0xC0000095, "an Integer Overflow"},
        {plat::FAULT_FLOAT_DIVIDE, 1, 0, 0, 0xC000008E, "a Float Divide by Zero"},
        {plat::FAULT_FLOAT_OVERFLOW, 1, 0, 0, 0xC0000091, "a Float Overflow"},
        {plat::FAULT_FLOAT_UNDERFLOW, 1, 0, 0, 0xC0000093, "a Float Underflow"},
        {plat::FAULT_FLOAT_INEXACT, 1, 0, 0, 0xC000008F, "a Float Inexact Result"},
        {plat::FAULT_FLOAT_INVALID, 1, 0, 0, 0xC0000090, "a Float Invalid Operation"},
        {plat::FAULT_FLOAT_SUBSCRIPT, 1, 0, 0, 0xC000008C, "a Array Bounds Exceeded"},
        {plat::FAULT_ILLEGAL, 1, 0, 0, 0xC000001D, "an Illegal Instruction"},
        {plat::FAULT_PRIVILEGED, 1, 0, 0, 0xC0000096, "a Privileged Instruction"},
        {plat::FAULT_FLOAT_OTHER, 0, 0, 0, 0, "Unknown exception type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        plat::SFaultRecord record{};
        record.m_kind = c.kind;
        record.m_bRaised = c.raised;
        record.m_address = c.address;
        record.m_rsp = c.rsp;
        EXPECT_EQ(ExceptionCodeOf(record), c.code);
        EXPECT_STREQ(ExceptionCodeText(c.code), c.text);
    }
    // A code that is not in the table gets the general text, while some codes have a text although
    // no fault kind above leads to them.
    EXPECT_STREQ(ExceptionCodeText(0x12345678), "Unknown exception type");
    EXPECT_STREQ(ExceptionCodeText(0x40010005), "a Control-C");
    EXPECT_STREQ(ExceptionCodeText(0xC0000142), "a DLL Initialization Failed");
    // Its own text, naming no maker.
    EXPECT_STREQ(ExceptionCodeText(0xE06D7363), "a C++ Exception");

    // The file part is what follows the last slash: the whole text if there is none, and an empty
    // text if the path ends with one.
    EXPECT_STREQ(FileNamePart("/a/b/Server.so"), "Server.so");
    EXPECT_STREQ(FileNamePart("Server.so"), "Server.so");
    EXPECT_STREQ(FileNamePart("/a/"), "");
}

// Each case formats into a local buffer and returns a copy as a string, so the results outlive the
// buffers and can be compared in one loop.
TEST(ExceptionReportTest, TheFormatterWritesNumbersAndCutsLongTexts)
{
    struct Case
    {
        std::string got;
        const char* want;
    } cases[] = {
        {[]
         {
             char b[64];
             FormatReportText(b, sizeof(b), "%016llx|%04X|%08x", 0xabcull, 0x33u, 0u);
             return std::string(b);
         }(),
         "0000000000000abc|0033|00000000"},
        {[]
         {
             char b[64];
             FormatReportText(b, sizeof(b), "%d %d %i %u %llu", -42, 0, 2147483647, 4294967295u,
                              18446744073709551615ull);
             return std::string(b);
         }(),
         "-42 0 2147483647 4294967295 18446744073709551615"},
        {[]
         {
             char b[64];
             FormatReportText(b, sizeof(b), "%02d:%02d|%-4s|%4s|%c|%%|%5d|%-5d|", 7, 45, "ab", "cd", 'z', -3,
                              12);
             return std::string(b);
         }(),
         "07:45|ab  |  cd|z|%|   -3|12   |"},
        {[]
         {
             // The size includes the closing zero, so 8 bytes leave room for seven characters.
             char b[8];
             FormatReportText(b, sizeof(b), "%s", "abcdefghij");
             return std::string(b);
         }(),
         "abcdefg"},
        {[]
         {
             char b[32];
             // The offset of 3600 seconds moves the time to 11:41:15, and the odd second is then
             // cut to the even one below, giving 11:41:14.
             FormatFileTimeText(b, sizeof(b), 1797504075, 3600); // 2026-12-17 10:41:15 UTC
             return std::string(b);
         }(),
         "12/17/2026 11:41:14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);

    CTempDir dir;
    int file = plat::CreateReportFile(dir.File("long").c_str());
    ASSERT_GE(file, 0);
    // A single write is cut to 1024 characters and still reports success, so longer texts need
    // several calls.
    EXPECT_TRUE(ReportWrite(file, "%s", std::string(3000, 'y').c_str()));
    plat::SyncAndCloseFile(file);
    EXPECT_EQ(dir.Read("long"), std::string(1024, 'y'));
}

// A line is accepted with its range, rights, offset, device and inode; the path may be empty, and
// it keeps blanks and the "(deleted)" mark. Numbers must fit in 64 bits: seventeen hexadecimal
// digits starting with 1 and an inode of twenty nines are refused, while 18446744073709551615, the
// largest value, passes.
TEST(ProcessMapsTest, LinesOfTheMappingList)
{
    struct Case
    {
        const char* line;
        bool ok;
        uint64_t start, end, offset;
        const char* path;
    } cases[] = {
        {"7f1c2a000000-7f1c2a021000 r--p 00000000 08:01 1234567    /usr/lib/libc.so.6", true, 0x7f1c2a000000,
         0x7f1c2a021000, 0, "/usr/lib/libc.so.6"},
        {"00400000-00452000 r-xp 00001000 fd:00 42 /tmp/a folder/Tarvenhold (deleted)", true, 0x400000,
         0x452000, 0x1000, "/tmp/a folder/Tarvenhold (deleted)"},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0", true, 0x7ffd1000, 0x7ffd2000, 0, ""},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0                          [stack]", true, 0x7ffd1000,
         0x7ffd2000, 0, "[stack]"},
        {"", false, 0, 0, 0, ""},
        {"7ffd1000-7ffd2000", false, 0, 0, 0, ""},
        {"7ffd1000-7ffd2000 rw-p", false, 0, 0, 0, ""},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00", false, 0, 0, 0, ""},
        {"7ffd1000 7ffd2000 rw-p 00000000 00:00 0", false, 0, 0, 0, ""},
        {"-7ffd2000 rw-p 00000000 00:00 0", false, 0, 0, 0, ""},
        {"7ffd1000-7ffd2000 rw-p 00000000 0000 0", false, 0, 0, 0, ""},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00 12x", false, 0, 0, 0, ""},
        {"10000000000000000-7ffd2000 rw-p 00000000 00:00 0", false, 0, 0, 0, ""},
        {"ffffffffffffffff-ffffffffffffffff rw-p 0 0:0 99999999999999999999", false, 0, 0, 0, ""},
        {"ffffffffffffffff-ffffffffffffffff rw-p 0 0:0 18446744073709551615 x", true, UINT64_MAX, UINT64_MAX,
         0, "x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        SMapsLine line{};
        ASSERT_EQ(ReadMapsLine(c.line, std::strlen(c.line), &line), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(line.m_start, c.start);
        EXPECT_EQ(line.m_end, c.end);
        EXPECT_EQ(line.m_offset, c.offset);
        // The path is given as a pointer and a length, so it is not read as a zero-terminated
        // text.
        EXPECT_EQ(std::string(line.m_path, line.m_pathLength), c.path);
    }
}

TEST(ProcessMapsTest, TheSplitterDropsOverlongAndBrokenLines)
{
    std::vector<std::string> paths;
    // The context pointer carries the list of paths, as a lambda passed as a plain function cannot
    // capture it. Returning true asks for the next line.
    auto visit = [](const SMapsLine& line, void* context)
    {
        static_cast<std::vector<std::string>*>(context)->emplace_back(line.m_path, line.m_pathLength);
        return true;
    };
    CMapsLineSplitter splitter(visit, &paths);
    std::string text = "1-2 r--p 0 0:0 0 /a\n";
    // With its other fields this line is longer than LINE_SIZE, so it must be dropped as a whole,
    // with no part of it taken for a line of its own.
    text += "3-4 r--p 0 0:0 0 /" + std::string(CMapsLineSplitter::LINE_SIZE, 'z') + "\n";
    text += "broken\n5-6 r--p 0 0:0 0 /b\n7-8 r--p 0 0:0 0 /c";
    // Fed in small pieces, as reads give it.
    for (std::size_t at = 0; at < text.size(); at += 7)
        ASSERT_TRUE(splitter.Feed(text.data() + at, std::min<std::size_t>(7, text.size() - at)));
    // The text has no line end after "/c", so that line is delivered only by Finish().
    EXPECT_TRUE(splitter.Finish());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/c"}));

    // The real list holds this test's own program.
    struct SFind
    {
        bool found = false;
    } find;
    ASSERT_TRUE(WalkProcessMaps(
        [](const SMapsLine& line, void* context)
        {
            std::string path(line.m_path, line.m_pathLength);
            // The size check comes first because "/host_tests" has 11 characters, and size() - 11
            // would wrap round for a shorter path. Offset 0 picks the mapping of the file's
            // beginning.
            if (line.m_offset == 0 && path.size() >= 11 &&
                path.compare(path.size() - 11, 11, "/host_tests") == 0)
            {
                static_cast<SFind*>(context)->found = true;
                // Returning false ends the walk early, which WalkProcessMaps() still counts as
                // success.
                return false;
            }
            return true;
        },
        &find));
    EXPECT_TRUE(find.found);
}
