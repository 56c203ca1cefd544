// Number texts through <charconv>, which never looks at the process locale.
#include "runtime/NumberText.h"

#include "runtime/TextCopy.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Turns text into numbers and back with fixed character tests instead of the locale-dependent ones
// of the C library. The decimal readers share SkipBlanksAndSign, work on the unsigned digits and
// apply the sign last. ReadDecimalDouble checks the shape of the number itself and hands only the
// accepted range to from_chars, while the integer readers add up digits in 64 bits and clamp.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The -1 for any other character, the terminator included, ends the loop of ReadHexInt.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// atoi's and atof's common start: blanks, then an optional sign; true for '-'.
bool SkipBlanksAndSign(const char*& text)
{
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    return negative;
}
} // namespace

int32_t ReadDecimalInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const bool negative = SkipBlanksAndSign(text);
    int64_t value = 0;
    // The negative side reaches one further, to 2147483648. For "-2147483649" the last digit takes
    // the value to 2147483649, which is cut to the limit and gives -2147483648.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (; IsDigit(*text); ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > limit)
        {
            value = limit;
            // The rest of the digits cannot bring it back.
            while (IsDigit(*text))
                ++text;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

double ReadDecimalDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const bool negative = SkipBlanksAndSign(text);
    const char* number = text;
    // Where the first significant digit stands relative to the point, to tell an
    // overflow from an underflow when the value does not fit a double.
    long magnitude = 0;
    // Leading zeros do not count: "123.4" gives magnitude 3, "0.00012" gives -3.
    bool seenSignificant = false;
    int mantissaDigits = 0;
    for (; IsDigit(*text); ++text, ++mantissaDigits)
    {
        if (*text != '0')
            seenSignificant = true;
        if (seenSignificant)
            ++magnitude;
    }
    if (*text == '.')
    {
        ++text;
        for (; IsDigit(*text); ++text, ++mantissaDigits)
        {
            if (!seenSignificant)
            {
                if (*text != '0')
                    seenSignificant = true;
                else
                    --magnitude;
            }
        }
    }
    // Also ends texts such as "inf", "." or a second sign, so from_chars never sees them.
    if (mantissaDigits == 0)
        return 0.0;
    long exponent = 0;
    if (*text == 'e' || *text == 'E')
    {
        const char* e = text + 1;
        bool negativeExponent = false;
        if (*e == '+' || *e == '-')
            negativeExponent = *e++ == '-';
        // Without a digit after it the "e" is not part of the number: "2e+" reads as 2.
        if (IsDigit(*e))
        {
            for (; IsDigit(*e); ++e)
            {
                // Stops growing at six digits, far beyond the range of a double, so a long
                // exponent cannot overflow.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*e - '0');
            }
            if (negativeExponent)
                exponent = -exponent;
            text = e;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(number, text, value, std::chars_format::general);
    // This one code stands for both too large and too small. "1e400" gives 1 + 400, above 0, so
    // infinity; "1e-400" gives -399, so 0.
    if (result.ec == std::errc::result_out_of_range)
    {
        if (!seenSignificant)
            value = 0.0;
        else
            value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
    {
        value = 0.0;
    }
    return negative ? -value : value;
}

// Neither blanks nor a sign are skipped; such a text gives 0.
int32_t ReadHexInt(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    int64_t value = 0;
    for (int digit; (digit = HexDigit(*text)) >= 0; ++text)
    {
        value = value * 16 + digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The range is tested first because converting a finite double beyond it is undefined. NaN fails
// both comparisons and stays NaN.
float DoubleToFloat(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int32_t TruncateToInt32(double value)
{
    // NaN would pass both range tests below and reach the undefined conversion.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Six significant digits: 1234567 becomes "1.23457e+06".
void FormatGeneral(char* out, std::size_t size, double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    // to_chars writes no terminator, so the length is taken from its end pointer; a failure gives
    // an empty text.
    CopyCut(out, size, text, result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0);
}

void FormatFixed6(char* out, std::size_t size, double value)
{
    // A float's largest value has 39 integer digits; a double's up to 309.
    char text[400];
    // The longest double needs 317 characters: sign, 309 digits, point and six decimals.
    auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    CopyCut(out, size, text, result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0);
}
