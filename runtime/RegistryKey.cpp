// One open key of the settings store, read for the host's settings strings.
#include "runtime/RegistryKey.h"

#include "platform/Registry.h"

namespace
{
// Opens one key at a time below a fixed root and reads string values from it. Open replaces the
// held handle, QueryValue reads through it, GetString wraps QueryValue with a fixed buffer, and
// the destructor closes what is left.
constexpr uint32_t KEY_READ_ACCESS = 0x20019;
constexpr uint32_t PLATFORM_ID = 2;
} // namespace

CRegistryKey::CRegistryKey(uintptr_t root)
    : m_root(root), m_access(KEY_READ_ACCESS), m_platformId(PLATFORM_ID)
{
    (void)m_access;
    (void)m_platformId;
}

CRegistryKey::~CRegistryKey()
{
    Close();
}

void CRegistryKey::Close()
{
    if (m_key != nullptr)
    {
        plat::RegistryClose(static_cast<plat::RegKey>(m_key));
        m_key = nullptr;
    }
}

int CRegistryKey::Open(const char* path, int)
{
    // Closing first keeps the earlier handle from being lost when m_key is overwritten.
    Close();
    m_key = plat::RegistryOpen(m_root, path);
    return m_key != nullptr ? 1 : 0;
}

int CRegistryKey::QueryValue(const char* name, char* buffer, uint32_t bufferSize)
{
    auto key = static_cast<plat::RegKey>(m_key);
    uint32_t type = 0;
    uint32_t size = 0;
    // The first query passes no buffer and only learns type and size.
    if (plat::RegistryQuery(key, name, &type, nullptr, &size) != plat::REG_OK)
        return 0;
    // Recorded before the type check, so GetLastType also reports a value refused for its type.
    m_lastType = type;
    if (type != plat::REG_TYPE_SZ || size > bufferSize)
        return 0;
    size = bufferSize;
    return plat::RegistryQuery(key, name, &type, buffer, &size) == plat::REG_OK ? 1 : 0;
}

SText260 CRegistryKey::GetString(const char* name)
{
    char buffer[260] = {};
    SText260 result;
    if (QueryValue(name, buffer, sizeof(buffer)))
        result.Assign(buffer);
    return result;
}
