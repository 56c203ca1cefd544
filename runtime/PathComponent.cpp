// The test of one plain path component.
#include "runtime/PathComponent.h"

#include <cstring>

// Accepts or refuses a single name by its length and characters, without touching the file system.
bool IsPlainPathComponent(const char* name, std::size_t maxLength)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    // The scan stops one character past the limit, enough to tell too long.
    std::size_t length = strnlen(name, maxLength + 1);
    if (length > maxLength)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}
