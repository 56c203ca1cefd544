// CCVar's setters keep the three forms of the value together.
#include "runtime/CVar.h"

#include "runtime/Allocation.h"
#include "runtime/NumberText.h"

#include <cstdio>
#include <cstring>

namespace
{
// A record made without a name gets an empty one, so m_name can always be read.
char* CopyName(const char* name)
{
    return SysCopyText(name != nullptr ? name : "");
}
} // namespace

CCVar::CCVar(const char* name, const char* defaultText, uint32_t flags)
    : m_name(CopyName(name)), m_value{}, m_fValue(0), m_nValue(0), m_flags(0)
{
    SetString(defaultText);
    m_flags = flags;
}

CCVar::CCVar(const char* name, int32_t defaultValue, uint32_t flags)
    : m_name(CopyName(name)), m_value{}, m_fValue(0), m_nValue(0), m_flags(0)
{
    SetInt(defaultValue);
    m_flags = flags;
}

CCVar::CCVar(const char* name, float defaultValue, uint32_t flags)
    : m_name(CopyName(name)), m_value{}, m_fValue(0), m_nValue(0), m_flags(0)
{
    SetFloat(defaultValue);
    m_flags = flags;
}

CCVar::~CCVar()
{
    FreeName();
}

void CCVar::FreeName()
{
    SysFree(m_name);
    m_name = nullptr;
}

void CCVar::SetString(const char* text)
{
    if (text == nullptr)
        text = "";
    // The record holds 131 characters; the readings are taken from what it holds.
    std::size_t length = std::strlen(text);
    if (length > MAX_VALUE)
        length = MAX_VALUE;
    std::memmove(m_value, text, length);
    m_value[length] = '\0';
    if (IsHexString(m_value))
    {
        m_nValue = ReadHexInt(m_value);
        m_fValue = static_cast<float>(m_nValue);
        return;
    }
    // Read independently, as atof and atoi would: "1e3" is 1000.0 and 1.
    m_fValue = DoubleToFloat(ReadDecimalDouble(m_value));
    m_nValue = ReadDecimalInt(m_value);
}

void CCVar::SetInt(int32_t value)
{
    std::snprintf(m_value, sizeof(m_value), "%i", value);
    m_fValue = static_cast<float>(value);
    m_nValue = value;
}

void CCVar::SetFloat(float value)
{
    FormatGeneral(m_value, sizeof(m_value), value);
    m_fValue = value;
    m_nValue = TruncateToInt32(value);
}

bool IsHexString(const char* text)
{
    if (text == nullptr || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text[2] == '\0')
        return false;
    for (const char* c = text + 2; *c; ++c)
    {
        bool hex = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}
