// Windows-1251 to UTF-8 and back, for text that reaches or comes from a terminal.
#include "runtime/Cp1251.h"

#include <cstdint>

namespace
{
// Unicode code points of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
const uint16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

uint32_t CodePoint(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    // The letters lie in one run in both sets, so an offset is enough: 0xE0 gives 0x0410 + 0x20 =
    // U+0430.
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHighHalf[byte - 0x80];
}

// Three bytes are the longest form needed, since CodePoint yields nothing above U+FFFD. U+0410
// takes two: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int ByteFor(uint32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    // U+FFFD fills the table's place for byte 0x98, which has no character; without the second
    // test a replacement character in the input would come out as 0x98 instead of '?'.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == cp && cp != 0xFFFD)
            return 0x80 + i;
    return '?';
}
} // namespace

std::string Cp1251ToUtf8(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    // Read as unsigned, because a plain char may be negative from 0x80 up and would then miss the
    // ranges in CodePoint.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        AppendUtf8(out, CodePoint(*p));
    return out;
}

std::string Utf8ToCp1251(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t cp = *p;
        int extra = 0;
        // Lead bytes are tested from the highest range down; the mask keeps the payload bits and
        // extra counts the continuation bytes to follow.
        if (cp >= 0xF0)
        {
            cp &= 0x07;
            extra = 3;
        }
        else if (cp >= 0xE0)
        {
            cp &= 0x0F;
            extra = 2;
        }
        else if (cp >= 0xC0)
        {
            cp &= 0x1F;
            extra = 1;
        }
        else if (cp >= 0x80)
        {
            // A continuation byte without a lead: one '?' stands for it and reading resumes at the
            // next byte.
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i)
        {
            // The terminating zero fails this test too, so a sequence cut short never reads past
            // the end of the text. The failing byte is not consumed and starts the next character:
            // 0xD0 followed by 'A' gives "?A".
            if ((*p & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: 0xD0 0x90 gives 0x10 << 6 | 0x10 = 0x0410,
            // which ByteFor turns into 0xC0.
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        out += ok ? static_cast<char>(ByteFor(cp)) : '?';
    }
    return out;
}

char Cp1251ToLower(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // In both ranges the small letter lies 0x20 higher, as 0xC0 to 0xE0.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF))
        return static_cast<char>(byte + 0x20);
    // The capitals of 0x80 to 0xBF have their small letters elsewhere in that range.
    static constexpr unsigned char kPairs[][2] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
        {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
        {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (const auto& pair : kPairs)
        if (pair[0] == byte)
            return static_cast<char>(pair[1]);
    return c;
}
