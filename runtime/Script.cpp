// CScript and LoadFileToMemory.
#include "runtime/Script.h"

#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/Services.h"
#include "runtime/TextCopy.h"
#include "runtime/api/IFileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Reads script text held in memory through a cursor, m_position, that the readers share and move
// forward. LoadFile or SetMemory supplies the text first; then tokens, words, lines, quoted
// strings and numbers are taken in the order they are written. Most readers step through NextChar,
// which counts line feeds for the messages of ErrorAt and sets m_atEnd when a read finds nothing
// left. ExpectToken and GetDelimited report unexpected text by way of ErrorAt, which throws, while
// the other readers return what they found.
bool IsBlank(char c)
{
    // The signed comparison makes bytes from 128 up negative, so they count as blanks along with
    // space and the control characters.
    return static_cast<signed char>(c) <= 32;
}

bool IsDelimiter(char c)
{
    return c == '\'' || c == '"' || c == ';' || c == ',';
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// atoi of a run: digits after an optional sign, up to the first other character.
int RunToInt(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    // Keeps the low 32 bits of the 64-bit result, so 4294967295 becomes -1. An empty run gives 0,
    // and "1.5" gives 1.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// The readers take a null buffer as "skip it".
void CopyOut(char* out, uint32_t outSize, const char* text, uint32_t length)
{
    if (out != nullptr)
        CopyCut(out, outSize, text, length);
}
} // namespace

// Returns a block the caller must release with SysFree, or null on failure, in which case size is
// not written.
char* LoadFileToMemory(const char* name, uint32_t* size)
{
    IFileSystem* fs = g_pFileSystem;
    if (fs == nullptr || name == nullptr)
        return nullptr;
    int handle = fs->Open(name, 0);
    if (handle == 0)
        return nullptr;
    // One byte more than the file is allocated for the closing zero; the length UINT32_MAX is
    // refused.
    uint32_t length = fs->GetSize(handle);
    char* block =
        length < UINT32_MAX ? static_cast<char*>(SysAlloc(static_cast<std::size_t>(length) + 1)) : nullptr;
    // An empty file is not read at all: a disk read of 0 bytes counts as failed.
    if (block != nullptr && length != 0 && fs->Read(block, length, handle) != length)
    {
        SysFree(block);
        block = nullptr;
    }
    // The handle is closed on the failure paths too, so the null check waits until after this
    // call.
    fs->Close(&handle);
    if (block == nullptr)
        return nullptr;
    block[length] = '\0';
    if (size != nullptr)
        *size = length;
    return block;
}

CScript::CScript()
{
    m_name[0] = '\0';
}

int CScript::LoadFile(const char* name)
{
    if (name == nullptr)
        return 0;
    CopyOut(m_name, sizeof(m_name), name, static_cast<uint32_t>(std::strlen(name)));
    uint32_t size = 0;
    char* block = LoadFileToMemory(name, &size);
    if (block == nullptr)
        return 0;
    // The old text is released only once the new file is loaded, so a failed load leaves it
    // readable.
    Free();
    m_pOwnedText = block;
    SetMemory(block, size);
    return 1;
}

void CScript::SetMemory(const char* text, uint32_t size)
{
    m_pText = text;
    m_pOrigin = text;
    // Positions are signed 32-bit, so a larger size is cut to INT32_MAX; a null text counts as
    // empty.
    m_size = text != nullptr ? static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)) : 0;
    m_position = 0;
    m_line = 0;
    m_atEnd = 0;
}

void CScript::Free()
{
    SysFree(m_pOwnedText);
    m_pOwnedText = nullptr;
}

// The end flag is set by the attempt to read past the last character, not by reading that
// character.
bool CScript::NextChar(char& c)
{
    if (m_position < 0 || m_position >= m_size)
    {
        m_atEnd = 1;
        return false;
    }
    c = m_pText[m_position++];
    if (c == '\n')
        ++m_line;
    return true;
}

int CScript::Read(char* buffer, uint32_t count)
{
    // With 10 characters left, a count of 16 copies 10 and sets the end flag; a count of 10 copies
    // them all and leaves the flag as it was.
    int64_t left = m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
    uint32_t n = count;
    if (count > left)
    {
        m_atEnd = 1;
        n = static_cast<uint32_t>(left);
    }
    if (n == 0)
    {
        if (buffer != nullptr && count != 0)
            buffer[0] = '\0';
        return m_atEnd;
    }
    // The copied characters get no closing zero; the caller must go by the count.
    std::memcpy(buffer, m_pText + m_position, n);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (buffer[i] == '\n')
            ++m_line;
    }
    m_position += static_cast<int32_t>(n);
    return m_atEnd;
}

// Skips leading blanks, and delimiters too when asked, then collects up to the next one. With
// delimiters on, "a,b" gives "a" and then "b". A token that begins with "//" drops the rest of its
// line and the search starts over.
void CScript::GetToken(char* out, uint32_t outSize, int useDelimiters)
{
    char token[BUFFER_SIZE];
    uint32_t length = 0;
    for (;;)
    {
        m_inToken = 0;
        length = 0;
        char ender = 0;
        char c = 0;
        while (NextChar(c))
        {
            if (IsBlank(c) || (useDelimiters && IsDelimiter(c)))
            {
                if (!m_inToken)
                    continue;
                // The character that ends a token is read again by the next call;
                // its line feed is counted once.
                --m_position;
                if (c == '\n')
                    --m_line;
                ender = c;
                break;
            }
            // A token too long for the buffer is cut, but its remaining characters are still
            // consumed.
            if (length < BUFFER_SIZE - 1)
                token[length++] = c;
            m_inToken = 1;
        }
        token[length] = '\0';
        if (length >= 2 && token[0] == '/' && token[1] == '/')
        {
            // If a line feed ended the token, the comment is already over; skipping here would
            // swallow the following line as well.
            if (ender != '\n')
            {
                while (NextChar(c) && c != '\n')
                {
                }
            }
            if (!m_atEnd)
                continue;
            // A comment that runs to the end of the text yields an empty token, not the comment's
            // first word.
            length = 0;
            token[0] = '\0';
        }
        break;
    }
    CopyOut(out, outSize, token, length);
}

void CScript::ExpectToken(const char* text)
{
    char token[BUFFER_SIZE];
    GetToken(token, 0);
    // The comparison is case-sensitive and covers the whole token; a null text raises the error
    // whatever was read.
    if (text == nullptr || std::strcmp(token, text) != 0)
        ErrorAt("Expecting token", text != nullptr ? text : "");
}

// On "width 40", GetIntAfter("width") returns 40. A word without leading digits gives 0 and no
// error.
int CScript::GetIntAfter(const char* keyword)
{
    ExpectToken(keyword);
    char word[BUFFER_SIZE];
    GetWord(word);
    return RunToInt(word);
}

// Unlike GetToken, this knows neither comments nor delimiters: "//" and quotes are ordinary
// characters of a word.
void CScript::GetWord(char* out, uint32_t outSize)
{
    char word[BUFFER_SIZE];
    uint32_t length = 0;
    char c = 0;
    bool started = false;
    while (NextChar(c))
    {
        if (IsBlank(c))
        {
            if (started)
                break; // the blank after the word is consumed
            continue;
        }
        started = true;
        if (length < BUFFER_SIZE - 1)
            word[length++] = c;
    }
    word[length] = '\0';
    CopyOut(out, outSize, word, length);
}

void CScript::GetLine(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (size < 2)
        return;
    // Only spaces and tabs are skipped, not line feeds, so an empty line is returned as empty
    // text.
    while (m_position >= 0 && m_position < m_size &&
           (m_pText[m_position] == ' ' || m_pText[m_position] == '\t'))
        ++m_position;
    uint32_t length = 0;
    char c = 0;
    // The length is tested before NextChar, so a full buffer consumes no extra character and the
    // next call goes on with the rest of the line.
    while (length < size - 1 && NextChar(c))
    {
        if (c == '\r' || c == '\n' || c == '\0')
            break;
        buffer[length++] = c;
    }
    buffer[length] = '\0';
}

void CScript::GetDelimited(char* buffer, uint32_t size, char delimiter)
{
    bool slashSeen = false;
    char c = 0;
    for (;;)
    {
        // ErrorAt does not return, so the code below can rely on c holding a character that was
        // read.
        if (!NextChar(c))
            ErrorAt("Expecting token", "\"");
        if (c == '/')
        {
            if (slashSeen)
            {
                // "//": the rest of the line is a comment.
                while (NextChar(c) && c != '\n')
                {
                }
                slashSeen = false;
            }
            else
                slashSeen = true;
            continue;
        }
        if (IsBlank(c))
            continue;
        break;
    }
    if (c != delimiter)
        ErrorAt("Expecting token", "\"");
    uint32_t length = 0;
    // Blanks, line feeds and slashes are kept as they are inside the delimiters, and the closing
    // delimiter is consumed.
    while (NextChar(c) && c != delimiter)
    {
        if (buffer != nullptr && length + 1 < size)
            buffer[length] = c;
        // Counting continues past the buffer's end, so the terminator below is placed at the cut.
        ++length;
    }
    if (buffer != nullptr && size != 0)
        buffer[length < size ? length : size - 1] = '\0';
}

SText260 CScript::GetQuotedString(char delimiter)
{
    char text[BUFFER_SIZE];
    GetDelimited(text, delimiter);
    return SText260(text);
}

int CScript::GetInt()
{
    // Everything before the number is skipped, comments and letters included.
    while (m_position >= 0 && m_position < m_size && !IsNumberChar(m_pText[m_position]))
    {
        char c = 0;
        // Skipping goes through NextChar so that line feeds before the number are counted.
        NextChar(c);
    }
    char run[BUFFER_SIZE];
    uint32_t length = 0;
    while (m_position >= 0 && m_position < m_size && IsNumberChar(m_pText[m_position]))
    {
        if (length < BUFFER_SIZE - 1)
            run[length++] = m_pText[m_position];
        ++m_position;
    }
    // The run is read without NextChar, so the end flag has to be set here when the number closes
    // the text.
    if (m_position >= m_size)
        m_atEnd = 1;
    run[length] = '\0';
    return RunToInt(run);
}

// The two reads must stay in this order, as each moves the cursor. Whatever separates the numbers
// is skipped: "640x480" gives 640 and 480.
SPoint& CScript::GetPoint(SPoint& out)
{
    out.m_x = GetInt();
    out.m_y = GetInt();
    return out;
}

int CScript::FindToken(const char* text, int fromStart, int tokenMode)
{
    if (text == nullptr)
        return 0;
    // Position and end flag are saved so that a failed search can put them back.
    int32_t savedPosition = m_position;
    int32_t savedEnd = m_atEnd;
    if (fromStart)
    {
        m_position = 0;
        m_atEnd = 0;
    }
    if (tokenMode != 0)
    {
        if (!m_atEnd)
        {
            char token[BUFFER_SIZE];
            for (;;)
            {
                GetToken(token, 0);
                // The second test keeps an empty search text from matching the empty token
                // returned at the end.
                if (std::strcmp(token, text) == 0 && (token[0] != '\0' || !m_atEnd))
                    return 1;
                if (m_atEnd)
                    break;
            }
        }
    }
    else if (m_position >= 0 && m_position < m_size && text[0] != '\0')
    {
        const char* begin = m_pText + m_position;
        const char* end = m_pText + m_size;
        // This mode matches anywhere, even inside a word or a comment.
        const char* found = std::search(begin, end, text, text + std::strlen(text));
        if (found != end)
        {
            m_position = static_cast<int32_t>(found - m_pText);
            char token[BUFFER_SIZE];
            // Moves the cursor past the match and the rest of its word: finding "bar" in
            // "foobarbaz" consumes "barbaz".
            GetToken(token, 0);
            return 1;
        }
    }
    m_position = savedPosition;
    m_atEnd = savedEnd;
    return 0;
}

uint32_t CScript::CopyRange(char* buffer, uint32_t size, int32_t from, int32_t to)
{
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (from < 0 || from > to || to > m_size)
        return 0;
    uint32_t length = static_cast<uint32_t>(to - from);
    if (length >= size)
        length = size - 1;
    std::memcpy(buffer, m_pText + from, length);
    buffer[length] = '\0';
    // The cursor moves to the end of the range even if the copy was cut: size 4 with the range 10
    // to 20 copies 3 characters and continues at 20.
    m_position = to;
    return length;
}

void CScript::ErrorAt(const char* what, const char* detail)
{
    // Owned text came from LoadFile, so the message names the file; otherwise it quotes the script
    // text. Lines are counted from 0.
    if (m_pOwnedText != nullptr)
        throw CException(FormatTemp("CScript::ErrorAt : %s : %s : in line %d, filed script %s", what, detail,
                                    m_line, m_name));
    throw CException(FormatTemp("CScript::ErrorAt : %s : %s : in line %d, memory script :\n %s", what, detail,
                                m_line, m_pOrigin != nullptr ? m_pOrigin : ""));
}
