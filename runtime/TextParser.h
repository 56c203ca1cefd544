// CTextParser: blank-separated tokens and double-quoted strings with "//" line
// comments, over a text file it opens itself or a 0-terminated text in memory.
// Results are small codes, never exceptions:
//    0  success
//   -1  nothing open (or a null text)
//   -2  the input ended before a token or string
//   -3  not the kind of token asked for, or a null buffer
// Bytes 0 to 32 are blanks; every byte above (128 to 255 too) belongs to tokens.
// A token or string holds at most 1023 characters.
#pragma once

#include <cstdint>
#include <cstdio>

struct STextCursor
{
    const char* m_pCurrent;
    const char* m_pStart;
    const char* m_pMark;
};

class CTextParser
{
  public:
    static constexpr uint32_t MAX_TOKEN = 1023;

    CTextParser();
    ~CTextParser();
    CTextParser(const CTextParser&) = delete;
    CTextParser& operator=(const CTextParser&) = delete;

    int OpenFile(const char* name);
    // The text stays the caller's and must not change while it is open.
    int OpenMemory(const char* text);
    int Close();
    int Rewind();
    int Mark();
    int RestoreMark();

    int GetToken(char* buffer, uint32_t size);
    int GetString(char* buffer, uint32_t size);
    int GetInt(int32_t* out);
    int GetDouble(double* out);
    int FindToken(const char* text);
    int GetValidString(char* buffer, uint32_t size);
    int GetStringAfter(char* buffer, uint32_t size, const char* key);

    int ReadNextToken();
    int ReadNextString();
    void CopyToken(char* buffer, uint32_t size) const;
    uint32_t ReadBytes(void* buffer, uint32_t size, uint32_t count);
    int AtTextEnd();

    const char* GetTokenText() const { return m_token; }
    const char* GetName() const { return m_name; }
    int32_t GetLine() const { return m_line; }
    int IsOpen() const { return m_open; }

  private:
    // The next byte of the input (a line end of the file as one '\n'), counting
    // line feeds; false at the end.
    bool ReadChar(int& c);
    // Skips to just after the next line feed; false when the input ends first.
    bool SkipLine();
    // The next byte above a space, every control byte and space before it
    // skipped; false when the input ends first.
    bool ReadNonBlank(int& c);
    std::FILE* File() const { return static_cast<std::FILE*>(m_pStream); }
    STextCursor* Cursor() const { return static_cast<STextCursor*>(m_pStream); }

    void* m_pStream = nullptr;
    int32_t m_line = 1;
    int32_t m_markLine = 1;
    int32_t m_open = 0;
    char m_name[260];
    char m_token[MAX_TOKEN + 1];
    int32_t m_keepCase = 1;
    int32_t m_memoryMode = 0;
    int64_t m_mark = 0;
};

// The value of a "0x" token of up to 8 hexadecimal digits (digits beyond the
// eighth are ignored).
uint32_t HexStringToInt(const char* token);
int IntPower(int base, int exponent);
