// CVariant: one argument of a console or protocol line, whose integer and float
// readings are made on first use and kept. CArgList: at most 16 of them, split
// from a line by Parse.
#pragma once

#include <cstdint>

class CVariant
{
  public:
    static constexpr int MAX_TEXT = 259;

    enum EType : uint16_t
    {
        TYPE_TEXT = 0,
        TYPE_INT = 2,
        TYPE_FLOAT = 3,
    };
    enum EStale : uint16_t
    {
        STALE_TEXT = 0x1,
        STALE_INT = 0x4,
        STALE_FLOAT = 0x8,
    };

    // An integer 0 whose every form is rebuilt on first read ("0", 0, 0.0).
    CVariant();
    // A text (null reads as ""), cut to 259 characters.
    explicit CVariant(const char* text);

    const char* GetString();
    int32_t GetInt();
    float GetFloat();

    uint16_t m_type;
    uint16_t m_stale;
    char m_text[MAX_TEXT + 1];
    int32_t m_nValue;
    float m_fValue;
};

class CArgList
{
  public:
    static constexpr int MAX_ARGS = 16;

    CArgList() : m_count(0), m_max(MAX_ARGS) {}

    // Appends the arguments of a line; a null line does nothing. Separators are
    // tab, line feed, blank and comma; "(...)" makes one argument of its text with
    // nested pairs kept. Arguments past m_max are read and dropped.
    void Parse(const char* line);

    // Readers of a slot by number. Any of the 16 slots may be read, also past
    // m_count (it then holds what the list left there); others read as "" and 0.
    const char* GetString(int index);
    int32_t GetInt(int index);
    float GetFloat(int index);
    // The arguments from first on, joined with one blank, cut to what fits out.
    void Join(int first, char* out, int size);

    CVariant m_args[MAX_ARGS];
    int32_t m_count;
    int32_t m_max;

  private:
    void Append(const char* text);
};
