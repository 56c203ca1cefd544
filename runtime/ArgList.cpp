// CVariant's lazy conversions and the line splitter of the console.
#include "runtime/ArgList.h"

#include "runtime/NumberText.h"
#include "runtime/TextCopy.h"

#include <cstdio>
#include <cstring>

namespace
{
// Splits a line into arguments and converts each one only when it is read. Parse cuts the line at
// separators and parentheses, gathers characters in an SArgText and hands the text to Append,
// which stores it as a CVariant. A variant keeps its original type, and its stale bits tell which
// of the other forms still have to be made from it.
bool IsSeparator(char c)
{
    return c == '\t' || c == '\n' || c == ' ' || c == ',';
}

// Collects an argument's characters, keeping what fits and dropping the rest.
struct SArgText
{
    char m_text[CVariant::MAX_TEXT + 1];
    std::size_t m_length = 0;

    void Add(char c)
    {
        // Stops at 259 characters, which leaves the last byte of the array for the terminator.
        if (m_length < CVariant::MAX_TEXT)
            m_text[m_length++] = c;
    }
    const char* Text()
    {
        m_text[m_length] = '\0';
        return m_text;
    }
};
} // namespace

// The text is rebuilt on first read, so only its first byte is set here: a list
// makes sixteen of these for every console line.
CVariant::CVariant() : m_type(TYPE_INT), m_stale(0x7FFF), m_nValue(0), m_fValue(0)
{
    m_text[0] = '\0';
}

// 0x7FFE leaves only the STALE_TEXT bit clear: the text is already valid, and both numbers are
// made from it on first read.
CVariant::CVariant(const char* text) : m_type(TYPE_TEXT), m_stale(0x7FFE), m_nValue(0), m_fValue(0)
{
    CopyCut(m_text, sizeof(m_text), text != nullptr ? text : "");
}

// The pointer leads into this object, so it lasts no longer than the variant and its present text.
const char* CVariant::GetString()
{
    if (m_stale & STALE_TEXT)
    {
        if (m_type == TYPE_INT)
            std::snprintf(m_text, sizeof(m_text), "%d", m_nValue);
        else if (m_type == TYPE_FLOAT)
            FormatFixed6(m_text, sizeof(m_text), m_fValue);
        else
            CopyCut(m_text, sizeof(m_text), "unknown");
        // Clearing the bit keeps the result, so code that changes m_nValue or m_fValue directly
        // must set it again.
        m_stale &= static_cast<uint16_t>(~STALE_TEXT);
    }
    return m_text;
}

int32_t CVariant::GetInt()
{
    if (m_stale & STALE_INT)
    {
        if (m_type == TYPE_TEXT)
            m_nValue = ReadDecimalInt(m_text);
        else if (m_type == TYPE_FLOAT)
            m_nValue = TruncateToInt32(m_fValue);
        else
            m_nValue = 0;
        m_stale &= static_cast<uint16_t>(~STALE_INT);
    }
    return m_nValue;
}

float CVariant::GetFloat()
{
    if (m_stale & STALE_FLOAT)
    {
        if (m_type == TYPE_TEXT)
            m_fValue = DoubleToFloat(ReadDecimalDouble(m_text));
        else if (m_type == TYPE_INT)
            m_fValue = static_cast<float>(m_nValue);
        else
            m_fValue = 0.0f;
        m_stale &= static_cast<uint16_t>(~STALE_FLOAT);
    }
    return m_fValue;
}

// Arguments beyond the limit are dropped silently. With m_max at 20 the limit is still 16; a
// negative count also stores nothing.
void CArgList::Append(const char* text)
{
    // m_max is the caller's; it never lets the list reach past its 16 slots.
    int limit = m_max < MAX_ARGS ? m_max : MAX_ARGS;
    if (m_count < 0 || m_count >= limit)
        return;
    m_args[m_count] = CVariant(text);
    ++m_count;
}

// Adds to what the list holds, since the count is not reset. "say (a (b), c),x" gives "say", "a
// (b), c" and "x". Runs of separators make no empty argument, but "()" does.
void CArgList::Parse(const char* line)
{
    if (line == nullptr)
        return;
    const char* c = line;
    for (;;)
    {
        while (IsSeparator(*c))
            ++c;
        if (*c == '(')
        {
            ++c;
            SArgText arg;
            int depth = 0;
            // Without a closing parenthesis the rest of the line becomes the argument.
            for (; *c; ++c)
            {
                if (*c == '(')
                {
                    ++depth;
                }
                else if (*c == ')')
                {
                    // Only the parenthesis matching the opening one ends the argument; inner pairs
                    // change the depth and are kept as text.
                    if (depth == 0)
                    {
                        ++c;
                        break;
                    }
                    --depth;
                }
                arg.Add(*c);
            }
            Append(arg.Text());
            continue;
        }
        if (*c == '\0')
            return;
        SArgText arg;
        // An opening parenthesis also ends a plain word, so "ab(c)" gives "ab" and "c".
        for (; *c && !IsSeparator(*c) && *c != '('; ++c)
            arg.Add(*c);
        Append(arg.Text());
    }
}

const char* CArgList::GetString(int index)
{
    if (index < 0 || index >= MAX_ARGS)
        return "";
    return m_args[index].GetString();
}

int32_t CArgList::GetInt(int index)
{
    if (index < 0 || index >= MAX_ARGS)
        return 0;
    return m_args[index].GetInt();
}

float CArgList::GetFloat(int index)
{
    if (index < 0 || index >= MAX_ARGS)
        return 0.0f;
    return m_args[index].GetFloat();
}

// The size includes the terminator: "ab" and "cd" joined from 0 into 4 bytes give "ab ".
void CArgList::Join(int first, char* out, int size)
{
    if (size <= 0)
        return;
    int length = 0;
    out[0] = '\0';
    for (int i = first < 0 ? 0 : first; i < m_count && i < MAX_ARGS; ++i)
    {
        const char* text = GetString(i);
        if (i > first && length < size - 1)
            out[length++] = ' ';
        // The bound keeps one byte free for the terminator written after each argument.
        for (; *text != '\0' && length < size - 1; ++text)
            out[length++] = *text;
        out[length] = '\0';
    }
}
