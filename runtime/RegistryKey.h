// One open key of the registry, read for the host's settings strings.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>

class CRegistryKey
{
public:
    explicit CRegistryKey(uintptr_t root);
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Closes the open subkey first. The store is read-only, so create only opens
    // a key that exists.
    int Open(const char* path, int create);
    // 1 with the text when the value is a string that fits the buffer, else 0.
    int QueryValue(const char* name, char* buffer, uint32_t bufferSize);
    // The empty text for a missing value, one of another type or one too long.
    SText260 GetString(const char* name);
    uint32_t GetLastType() const { return m_lastType; }

private:
    void Close();

    uintptr_t m_root;
    void* m_key = nullptr;
    uint32_t m_access;
    uint32_t m_lastType = 0;
    uint32_t m_platformId;
};
