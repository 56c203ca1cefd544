// Reading the process's mapping list without allocating, for the crash report.
#include "host/ProcessMaps.h"

#include "platform/CrashIo.h"
#include "runtime/ByteReader.h"

namespace
{
// Turns the byte stream of the mapping list into parsed records and passes them to a visitor.
// WalkProcessMaps reads chunks into a CMapsLineSplitter, which gathers bytes in its fixed buffer
// up to a line end and has ReadMapsLine parse them. A visitor that returns false sets m_bStopped,
// which ends both the feeding and the read loop. The path in a record points into the splitter's
// buffer, so it holds only during the visit.
int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One or more digits of the base; false for none or for more than 64 bits.
bool ReadNumber(CByteReader& reader, unsigned base, uint64_t* out)
{
    uint64_t value = 0;
    int digits = 0;
    while (!reader.AtEnd())
    {
        int digit = HexDigit(*reader.Current());
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        // Tested before the multiplication, which would wrap: in base 16 a value of
        // 0x0fffffffffffffff still takes a last digit f, while 0x1000000000000000 takes no further
        // digit.
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base)
            return false;
        value = value * base + static_cast<uint64_t>(digit);
        ++digits;
        reader.Skip(1);
    }
    *out = value;
    return digits > 0;
}

bool Expect(CByteReader& reader, char c)
{
    uint8_t got = 0;
    return reader.ReadU8(got) && got == static_cast<uint8_t>(c);
}

bool SkipBlanks(CByteReader& reader)
{
    bool any = false;
    while (!reader.AtEnd() && (*reader.Current() == ' ' || *reader.Current() == '\t'))
    {
        reader.Skip(1);
        any = true;
    }
    return any;
}
} // namespace

bool ReadMapsLine(const char* text, std::size_t length, SMapsLine* out)
{
    CByteReader reader(text, length);
    SMapsLine line{};
    uint64_t major = 0;
    uint64_t minor = 0;
    if (!ReadNumber(reader, 16, &line.m_start) || !Expect(reader, '-') ||
        !ReadNumber(reader, 16, &line.m_end) || !SkipBlanks(reader) || !reader.ReadBytes(line.m_perms, 4) ||
        !SkipBlanks(reader) || !ReadNumber(reader, 16, &line.m_offset) || !SkipBlanks(reader) ||
        !ReadNumber(reader, 16, &major) || !Expect(reader, ':') || !ReadNumber(reader, 16, &minor) ||
        !SkipBlanks(reader) || !ReadNumber(reader, 10, &line.m_inode))
        return false;
    line.m_perms[4] = '\0';
    // The inode must be followed by a blank or the end, so "123x" fails; a line that ends here
    // gets a path length of 0.
    if (!reader.AtEnd() && !SkipBlanks(reader))
        return false;
    line.m_path = reinterpret_cast<const char*>(reader.Current());
    line.m_pathLength = reader.Remaining();
    *out = line;
    return true;
}

bool CMapsLineSplitter::Deliver()
{
    SMapsLine line;
    // A line that was too long or does not parse is passed over without stopping the walk.
    if (!m_bOverlong && ReadMapsLine(m_line, m_length, &line) && !m_pfnVisit(line, m_pContext))
        m_bStopped = true;
    m_length = 0;
    m_bOverlong = false;
    return !m_bStopped;
}

bool CMapsLineSplitter::Feed(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size && !m_bStopped; ++i)
    {
        if (data[i] == '\n')
        {
            Deliver();
            continue;
        }
        // The flag stays set until the line end, so the kept first 4096 bytes are never parsed as
        // a whole line.
        if (m_length == sizeof(m_line))
            m_bOverlong = true;
        else
            m_line[m_length++] = data[i];
    }
    return !m_bStopped;
}

bool CMapsLineSplitter::Finish()
{
    if (m_bStopped)
        return false;
    if (m_length == 0 && !m_bOverlong)
        return true;
    return Deliver();
}

bool WalkProcessMaps(CMapsLineSplitter::PFN_Visit visit, void* context)
{
    int file = plat::OpenSelfMappings();
    if (file < 0)
        return false;
    CMapsLineSplitter splitter(visit, context);
    char chunk[1024];
    long got = 0;
    while ((got = plat::ReadFileSome(file, chunk, sizeof(chunk))) > 0)
    {
        if (!splitter.Feed(chunk, static_cast<std::size_t>(got)))
            break;
    }
    // Only a clean end of the list delivers the unterminated rest; after a read error it may be a
    // cut line.
    if (got == 0)
        splitter.Finish();
    plat::CloseFile(file);
    return got >= 0;
}
