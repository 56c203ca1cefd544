// CScript: the tokenizer over a whole text in memory (a file it loads itself or a
// text handed to it), and LoadFileToMemory, the whole-file reader of the run-time
// library. Malformed input throws CException through ErrorAt with the file (or
// the text) and the line.
//
// A blank here is any byte that is at most 32 taken as a signed character, so the
// bytes 128 to 255 (Cyrillic letters) are blanks for tokens and words; such text is
// read with GetDelimited, GetQuotedString or GetLine. The delimiters of GetToken
// are the apostrophe, the double quote, the semicolon and the comma.
//
// Every reader that fills a caller's buffer takes its size and cuts what does not
// fit (the rest of that token, word or string is consumed and dropped).
#pragma once

#include "runtime/Point.h"
#include "runtime/Text260.h"

#include <cstddef>
#include <cstdint>

// The whole file through the file system into a block of size + 1 bytes from the
// memory manager, 0-terminated; the size goes to *size when given. Null when the
// file does not open, cannot be read whole or the block is refused. The caller
// frees the block with SysFree (the manager's Free).
char* LoadFileToMemory(const char* name, uint32_t* size);

class CScript
{
  public:
    static constexpr uint32_t BUFFER_SIZE = 260;

    CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // 1 when the file was read whole; the script then owns the text until Free.
    int LoadFile(const char* name);
    // A caller's text of size bytes, followed by a 0 byte; it stays the caller's.
    void SetMemory(const char* text, uint32_t size);
    void Free();

    // Copies count characters from the position; the end flag.
    int Read(char* buffer, uint32_t count);
    void GetToken(char* out, uint32_t outSize, int useDelimiters);
    template <std::size_t N> void GetToken(char (&out)[N], int useDelimiters)
    {
        GetToken(out, N, useDelimiters);
    }
    void ExpectToken(const char* text);
    int GetIntAfter(const char* keyword);
    void GetWord(char* out, uint32_t outSize);
    template <std::size_t N> void GetWord(char (&out)[N]) { GetWord(out, N); }
    void GetLine(char* buffer, uint32_t size);
    void GetDelimited(char* buffer, uint32_t size, char delimiter);
    template <std::size_t N> void GetDelimited(char (&buffer)[N], char delimiter)
    {
        GetDelimited(buffer, N, delimiter);
    }
    SText260 GetQuotedString(char delimiter);
    int GetInt();
    SPoint& GetPoint(SPoint& out);
    int FindToken(const char* text, int fromStart, int tokenMode);
    // Copies the text between the offsets (at most size - 1 characters) and
    // terminates the copy; the position becomes `to`. A range outside the text
    // copies nothing. The characters copied.
    uint32_t CopyRange(char* buffer, uint32_t size, int32_t from, int32_t to);
    [[noreturn]] void ErrorAt(const char* what, const char* detail);

    int AtEnd() const { return m_atEnd; }
    int32_t GetLineNumber() const { return m_line; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetSize() const { return m_size; }
    const char* GetText() const { return m_pText; }

  private:
    // The next character, or false (and the end flag set) past the end.
    bool NextChar(char& c);

  public:
    char m_name[260];
    int32_t m_inToken = 0;
    int32_t m_line = 0;
    const char* m_pText = nullptr;
    int32_t m_position = 0;
    int32_t m_size = 0;
    int32_t m_atEnd = 0;
    char* m_pOwnedText = nullptr;
    const char* m_pOrigin = nullptr;
};
