// CTextParser.
#include "runtime/TextParser.h"

#include "platform/Path.h"
#include "runtime/Allocation.h"
#include "runtime/TextCopy.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns a file or a memory text into tokens, strings and numbers. ReadChar delivers bytes and
// counts lines for both sources; ReadNonBlank and SkipLine build on it, ReadNextToken and
// ReadNextString collect the result in m_token, and the Get and Find methods copy, convert or
// compare that buffer. There is a single mark, and GetString, GetInt and GetDouble set it
// themselves, so a caller's own Mark does not survive them. This text is what m_token holds while
// there is no result.
const char kNotFound[] = "_NOT_FOUND_";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// _stricmp over the ASCII letters.
int CompareFolded(const char* a, const char* b)
{
    // Reaching zero in both texts ends the loop with 0; if just one ends, the bytes differ and the
    // sign gives the order.
    for (;; ++a, ++b)
    {
        int ca = *a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : static_cast<unsigned char>(*a);
        int cb = *b >= 'A' && *b <= 'Z' ? *b - 'A' + 'a' : static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}
} // namespace

int IntPower(int base, int exponent)
{
    int result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

uint32_t HexStringToInt(const char* token)
{
    // Short tokens are padded with zeros after the prefix to 8 digits.
    char padded[11];
    std::size_t length = std::strlen(token);
    // "0x1F" has two digits, so six zeros go in between and the buffer becomes "0x0000001F", worth
    // 31. The fixed width lets the loop below give each position a constant weight.
    if (length < 10)
    {
        std::size_t digits = length > 2 ? length - 2 : 0;
        padded[0] = length > 0 ? token[0] : '0';
        padded[1] = length > 1 ? token[1] : 'x';
        std::memset(padded + 2, '0', 8 - digits);
        std::memcpy(padded + 2 + (8 - digits), token + 2, digits);
    }
    else
        std::memcpy(padded, token, 10);
    padded[10] = '\0';
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i)
    {
        char c = padded[2 + i];
        uint32_t digit = 0;
        if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        // The largest weight, 16 to the 7th, is 268435456 and fits an int; the product is
        // unsigned, so a leading F does not overflow. A character that is no hex digit adds 0.
        value += digit * static_cast<uint32_t>(IntPower(16, 7 - i));
    }
    return value;
}

CTextParser::CTextParser()
{
    CopyCut(m_name, sizeof(m_name), "_NONE_");
    CopyCut(m_token, sizeof(m_token), kNotFound);
}

CTextParser::~CTextParser()
{
    Close();
}

int CTextParser::OpenFile(const char* name)
{
    // The previous source is closed before the name is checked, so a failed open leaves the parser
    // closed. OpenMemory differs for a null text: it returns before closing anything.
    Close();
    if (name == nullptr)
        return -1;
    std::string disk = plat::ResolveExistingPath(name);
    std::FILE* file = disk.empty() ? nullptr : std::fopen(disk.c_str(), "r");
    if (file == nullptr)
        return -1;
    m_pStream = file;
    m_open = 1;
    m_memoryMode = 0;
    CopyCut(m_name, sizeof(m_name), name);
    m_mark = 0;
    m_line = 1;
    m_markLine = 1;
    return 0;
}

int CTextParser::OpenMemory(const char* text)
{
    if (text == nullptr)
        return -1;
    Close();
    STextCursor* cursor = SYS_NEW STextCursor;
    if (cursor == nullptr)
        return -1;
    // The three pointers start together, so RestoreMark before any Mark goes back to the
    // beginning.
    cursor->m_pCurrent = cursor->m_pStart = cursor->m_pMark = text;
    m_pStream = cursor;
    m_open = 1;
    m_memoryMode = 1;
    std::snprintf(m_name, sizeof(m_name), "Memory mapped file, address: %" PRIXPTR,
                  reinterpret_cast<uintptr_t>(text));
    m_line = 1;
    m_markLine = 1;
    return 0;
}

int CTextParser::Close()
{
    if (!m_open)
        return -1;
    // The mode tells what m_pStream really points to, so it must be read before it is reset below.
    // The name and the last token survive closing.
    if (m_memoryMode)
        delete Cursor();
    else
        std::fclose(File());
    m_pStream = nullptr;
    m_open = 0;
    m_memoryMode = 0;
    return 0;
}

int CTextParser::Rewind()
{
    if (!m_open)
        return -1;
    CopyCut(m_token, sizeof(m_token), kNotFound);
    if (m_memoryMode)
        Cursor()->m_pCurrent = Cursor()->m_pMark = Cursor()->m_pStart;
    else
    {
        // Seeking also clears the stream's end-of-file state, so reading works again after the
        // input ran out.
        std::fseek(File(), 0, SEEK_SET);
        m_mark = 0;
    }
    m_line = 1;
    m_markLine = 1;
    return 0;
}

int CTextParser::Mark()
{
    if (!m_open)
        return -1;
    if (m_memoryMode)
        Cursor()->m_pMark = Cursor()->m_pCurrent;
    else
        m_mark = std::ftell(File());
    m_markLine = m_line;
    return 0;
}

int CTextParser::RestoreMark()
{
    if (!m_open)
        return -1;
    if (m_memoryMode)
        Cursor()->m_pCurrent = Cursor()->m_pMark;
    else
        std::fseek(File(), static_cast<long>(m_mark), SEEK_SET);
    // The line goes back with the position; otherwise line feeds read a second time would be
    // counted twice.
    m_line = m_markLine;
    return 0;
}

// Returns complete items, as fread does. With size 4, count 2 and 6 characters left in memory, 6
// bytes are copied and consumed but the result is 1. These reads bypass ReadChar, so m_line does
// not move.
uint32_t CTextParser::ReadBytes(void* buffer, uint32_t size, uint32_t count)
{
    if (!m_open || buffer == nullptr || size == 0)
        return 0;
    if (!m_memoryMode)
        return static_cast<uint32_t>(std::fread(buffer, size, count, File()));
    uint64_t total = static_cast<uint64_t>(size) * count;
    char* out = static_cast<char*>(buffer);
    uint64_t copied = 0;
    STextCursor* cursor = Cursor();
    while (copied < total && *cursor->m_pCurrent != '\0')
        out[copied++] = *cursor->m_pCurrent++;
    return static_cast<uint32_t>(copied / size);
}

int CTextParser::AtTextEnd()
{
    if (!m_open)
        return 1;
    if (m_memoryMode)
        return *Cursor()->m_pCurrent == '\0' ? 1 : 0;
    // A file has to be read to find its end, so the byte is pushed back for the next reader.
    int c = std::getc(File());
    if (c == EOF)
        return 1;
    std::ungetc(c, File());
    return 0;
}

bool CTextParser::ReadChar(int& c)
{
    if (m_memoryMode)
    {
        STextCursor* cursor = Cursor();
        if (*cursor->m_pCurrent == '\0')
            return false;
        // Without the unsigned cast, bytes from 128 up could turn negative and pass for blanks. A
        // memory text delivers a carriage return and line feed as two bytes; both are blanks and
        // the line still counts once.
        c = static_cast<unsigned char>(*cursor->m_pCurrent++);
    }
    else
    {
        c = std::getc(File());
        if (c == EOF)
            return false;
        // The file is read as text: a carriage return before a line feed is part
        // of the line end.
        if (c == '\r')
        {
            int next = std::getc(File());
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, File());
        }
    }
    if (c == '\n')
        ++m_line;
    return true;
}

bool CTextParser::SkipLine()
{
    int c = 0;
    while (ReadChar(c))
    {
        if (c == '\n')
            return true;
    }
    return false;
}

bool CTextParser::ReadNonBlank(int& c)
{
    do
    {
        if (!ReadChar(c))
            return false;
    } while (c <= 32);
    return true;
}

// Comments are recognised after a whole token is collected, so "//" counts only at a token's
// start: "a//b" is one token, while "//b c" drops the rest of its line.
int CTextParser::ReadNextToken()
{
    if (!m_open)
        return -1;
    for (;;)
    {
        int c = 0;
        if (!ReadNonBlank(c))
            return -2;
        uint32_t length = 0;
        // Stays -1 when the input ends inside the token; a plain token still succeeds then, but a
        // comment leads to -2.
        int ender = -1;
        for (;;)
        {
            if (length == MAX_TOKEN)
            {
                // The character after a full token is dropped and ends it.
                ender = c;
                break;
            }
            m_token[length++] =
                static_cast<char>(m_keepCase ? c : (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            // Terminated after each character, because the loop may leave at the end of the input
            // right below.
            m_token[length] = '\0';
            if (!ReadChar(c))
                break;
            if (c <= 32)
            {
                ender = c;
                break;
            }
        }
        if (!(length >= 2 && m_token[0] == '/' && m_token[1] == '/'))
            return 0;
        // If a line feed ended the comment token, its line is already finished. In "//x" followed
        // by a line "foo", skipping again would lose foo.
        if (ender != '\n' && !SkipLine())
            return -2;
        if (AtTextEnd())
            return -2;
        m_token[0] = '\0';
    }
}

int CTextParser::ReadNextString()
{
    if (!m_open)
        return -1;
    // A failure ahead of the first opening quote leaves this text as the token, not the result of
    // an earlier call.
    CopyCut(m_token, sizeof(m_token), kNotFound);
    for (;;)
    {
        int c = 0;
        if (!ReadNonBlank(c))
            return -2;
        // Several comment lines may precede the string. A single slash followed by something else
        // gives -2, not -3.
        while (c == '/')
        {
            if (!ReadChar(c) || c != '/')
                return -2;
            if (!SkipLine())
                return -2;
            if (!ReadNonBlank(c))
                return -2;
        }
        if (c != '"')
            return -3;
        uint32_t length = 0;
        for (;;)
        {
            if (length == MAX_TOKEN)
                break; // the rest of the string and its quote stay in the input
            if (!ReadChar(c))
                return -2;
            if (c == '"')
                break;
            m_token[length++] = static_cast<char>(c);
        }
        m_token[length] = '\0';
        if (!(length >= 2 && m_token[0] == '/' && m_token[1] == '/'))
            return 0;
        // A quoted "//..." is a comment too.
        if (!SkipLine() || AtTextEnd())
            return -2;
    }
}

void CTextParser::CopyToken(char* buffer, uint32_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    CopyCut(buffer, size, m_token);
}

// Any failure, a closed parser included, comes back as -2. No mark is set, and a null buffer still
// consumes the token.
int CTextParser::GetToken(char* buffer, uint32_t size)
{
    if (ReadNextToken() != 0)
        return -2;
    CopyToken(buffer, size);
    return 0;
}

// A failed try puts position and line back, so the caller can ask for another kind of value at the
// same place; m_token is not restored.
int CTextParser::GetString(char* buffer, uint32_t size)
{
    if (buffer == nullptr)
        return -3;
    Mark();
    if (ReadNextString() != 0)
    {
        RestoreMark();
        return -3;
    }
    CopyToken(buffer, size);
    return 0;
}

int CTextParser::GetInt(int32_t* out)
{
    if (out == nullptr)
        return -3;
    Mark();
    if (ReadNextToken() != 0)
    {
        RestoreMark();
        return -3;
    }
    const char* token = m_token;
    bool valid = true;
    bool hex = token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    for (const char* p = hex ? token + 2 : token; *p != '\0' && valid; ++p)
        valid = hex ? IsHexDigit(*p) : ((*p >= '0' && *p <= '9') || *p == '-');
    if (!valid)
    {
        RestoreMark();
        return -3;
    }
    // The low 32 bits are kept in both branches: "4294967295" and "0xFFFFFFFF" each store -1.
    if (hex)
        *out = static_cast<int32_t>(HexStringToInt(token));
    else
        *out = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(token, nullptr, 10)));
    return 0;
}

int CTextParser::GetDouble(double* out)
{
    Mark();
    int rc = ReadNextToken();
    if (rc != 0)
        return rc;
    // Checked after reading, so a null out still consumes the token, unlike in GetInt.
    if (out == nullptr)
        return -3;
    // Exponents are not accepted: "1e5" gives -3 and can be read again as a plain token.
    for (const char* p = m_token; *p != '\0'; ++p)
    {
        if (!((*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.'))
        {
            RestoreMark();
            return -3;
        }
    }
    *out = std::atof(m_token);
    return 0;
}

int CTextParser::FindToken(const char* text)
{
    if (text == nullptr)
        return -3;
    int32_t line = m_line;
    int rc = 0;
    while ((rc = ReadNextToken()) == 0)
    {
        // With case folding on, m_token is already in lower case, so the caller's text must be
        // folded for the comparison too.
        if ((m_keepCase ? std::strcmp(m_token, text) : CompareFolded(m_token, text)) == 0)
            return 0;
    }
    std::printf("\nError in file: %s, line %d. Expected token '%s' not found.", m_name, line + 1, text);
    // A failed search starts over at the beginning, which also drops the caller's mark and resets
    // the token.
    Rewind();
    return rc;
}

int CTextParser::GetValidString(char* buffer, uint32_t size)
{
    if (buffer == nullptr)
        return -3;
    int rc = ReadNextString();
    if (rc != 0)
    {
        std::printf("\nError. Valid string not found. File: %s. Line: %d", m_name, m_line);
        // Rewinding before the copy resets m_token, so after a failed read of an open source the
        // buffer receives "_NOT_FOUND_".
        Rewind();
    }
    CopyToken(buffer, size);
    return rc;
}

int CTextParser::GetStringAfter(char* buffer, uint32_t size, const char* key)
{
    if (buffer == nullptr)
        return -3;
    int rc = FindToken(key);
    // A missing key leaves the buffer untouched, whereas a missing string after a found key fills
    // it below.
    if (rc != 0)
        return rc;
    rc = ReadNextString();
    if (rc != 0)
    {
        std::printf("\nError. Valid string not found. File: %s. Line: %d, Token: %s", m_name, m_line, key);
        Rewind();
    }
    CopyToken(buffer, size);
    return rc;
}
