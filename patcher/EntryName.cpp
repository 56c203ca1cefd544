// Checks of the entry names of an update archive.
#include "patcher/EntryName.h"

#include <cstring>

// Checks entry names byte by byte and takes file type and permission bits out of zip attributes.
// The installer's own names are compared with both sides folded, so a change of letter case still
// matches. Nothing here touches the disk or keeps state.
const char* const PATCHER_STAGING_FOLDER = ".patcher-staging";
const char* const PATCHER_BACKUP_FOLDER = ".patcher-backup";
const char* const PATCHER_JOURNAL_FILE = ".patcher-journal";

namespace
{
constexpr uint32_t HOST_UNIX = 3;
constexpr uint32_t UNIX_TYPE_MASK = 0170000;
constexpr uint32_t UNIX_LINK = 0120000;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool SameFolded(const std::string& a, const char* b)
{
    return a == FoldEntryName(b);
}
} // namespace

bool IsSafeEntryName(const char* name, std::size_t length)
{
    if (name == nullptr || length == 0 || length > MAX_ENTRY_NAME)
        return false;
    std::size_t start = 0;
    bool first = true;
    // The index runs one past the end so that the last component is closed like the others. "a/b"
    // closes components at 1 and 3; "a/" is refused at 2, where the size is 0.
    for (std::size_t i = 0; i <= length; ++i)
    {
        if (i < length && name[i] == '\0')
            return false; // a name that C strings would cut
        if (i < length && name[i] == ':')
            return false; // a drive or a stream
        if (i < length && !IsSeparator(name[i]))
            continue;
        std::size_t size = i - start;
        if (size == 0 || (size == 1 && name[start] == '.') ||
            (size == 2 && name[start] == '.' && name[start + 1] == '.'))
            return false;
        // Only the first component is compared: the same name deeper in the tree passes.
        if (first)
        {
            std::string component = FoldEntryName(std::string(name + start, size).c_str());
            if (SameFolded(component, PATCHER_STAGING_FOLDER) ||
                SameFolded(component, PATCHER_BACKUP_FOLDER) || SameFolded(component, PATCHER_JOURNAL_FILE))
                return false;
            first = false;
        }
        start = i + 1;
    }
    return true;
}

std::string FoldEntryName(const char* name)
{
    std::string folded = name != nullptr ? name : "";
    for (char& c : folded)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool IsUnixLinkEntry(uint32_t versionMadeBy, uint32_t externalAttributes)
{
    return (versionMadeBy >> 8) == HOST_UNIX && ((externalAttributes >> 16) & UNIX_TYPE_MASK) == UNIX_LINK;
}

unsigned EntryFileMode(uint32_t versionMadeBy, uint32_t externalAttributes)
{
    // The mask drops the file type and write access for group and others: 0100777 gives 0755,
    // 0100600 gives 0600.
    unsigned bits = (externalAttributes >> 16) & 0755;
    if ((versionMadeBy >> 8) == HOST_UNIX && bits != 0)
        return bits;
    return 0644;
}
