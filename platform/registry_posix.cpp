// The read-only settings store: a registry-style text file parsed into keys and values.
#include "platform/Registry.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace plat
{
// Reads one section of the settings file into memory and answers queries from that copy.
// RegistryOpen scans the text line by line, ParseValue turns each line of the wanted section into
// one of these values, and Keep files it in the key's hash table. RegistryQuery then looks names
// up through Find without going back to the disk, so later edits to the file show only after
// another open. The key belongs to the caller until RegistryClose.
struct SRegistryValue
{
    std::string name;
    uint32_t type = REG_TYPE_NONE;
    std::string data; // strings without their terminator
};

namespace
{
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// FNV-1a over the name with A-Z lowered.
uint32_t FoldedHash(std::string_view name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
    {
        // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits
        // of the hash.
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 16777619u;
    }
    return h;
}

bool SameFolded(std::string_view a, std::string_view b)
{
    // The empty test keeps strncasecmp from being handed the null data pointer an empty view may
    // have.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}
} // namespace

// The values in the order their names first appeared, found through a flat table of
// (hash, index) words with linear probing: a store of many values is read in time
// that grows with its size, touching little memory per value. A later value of a
// name replaces the earlier one in its place.
struct SRegistryKey
{
    std::vector<SRegistryValue> values;
    std::vector<uint64_t> slots; // 0: empty; else hash << 32 | index + 1

    // Two slots for each expected value, so that many can be kept without another rehash: 1000
    // values ask for 2000 slots and get 2048.
    void Reserve(std::size_t count)
    {
        if (count * 2 > slots.size())
            Rehash(count * 2);
    }

    void Keep(SRegistryValue&& value)
    {
        // At most half the slots are ever filled, so a probe always meets an empty one and ends.
        // With 64 slots the 33rd value makes the table grow to 128.
        if ((values.size() + 1) * 2 > slots.size())
            Rehash(slots.empty() ? 64 : slots.size() * 2);
        const uint32_t h = FoldedHash(value.name);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask)
        {
            if (slots[at] == 0)
            {
                // The index is stored plus one so that the first value with a hash of 0 still
                // differs from an empty slot.
                slots[at] = static_cast<uint64_t>(h) << 32 | (values.size() + 1);
                values.push_back(std::move(value));
                return;
            }
            // Equal hashes only suggest a match; the names are compared before a value is
            // replaced, and a mere collision probes on.
            if (static_cast<uint32_t>(slots[at] >> 32) == h)
            {
                SRegistryValue& kept = values[static_cast<uint32_t>(slots[at]) - 1];
                if (SameFolded(kept.name, value.name))
                {
                    // The slot word stays right, since the index is unchanged and names equal but
                    // for case hash alike.
                    kept = std::move(value);
                    return;
                }
            }
        }
    }

    // The pointer leads into the values vector, so a later Keep may invalidate it.
    const SRegistryValue* Find(std::string_view name) const
    {
        // Without slots the mask below would wrap around and the first probe would read outside
        // the table.
        if (slots.empty())
            return nullptr;
        const uint32_t h = FoldedHash(name);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = h & mask; slots[at] != 0; at = (at + 1) & mask)
        {
            if (static_cast<uint32_t>(slots[at] >> 32) != h)
                continue;
            const SRegistryValue& kept = values[static_cast<uint32_t>(slots[at]) - 1];
            if (SameFolded(kept.name, name))
                return &kept;
        }
        return nullptr;
    }

  private:
    // A power of two of at least the size; the words move by their hashes alone.
    void Rehash(std::size_t least)
    {
        std::size_t size = 64;
        while (size < least)
            size *= 2;
        std::vector<uint64_t> old = std::move(slots);
        slots.assign(size, 0);
        for (uint64_t word : old)
        {
            if (word == 0)
                continue;
            // The names are already distinct, so a word needs only the next free slot and no
            // comparison. Indexes into values do not change.
            std::size_t at = static_cast<uint32_t>(word >> 32) & (size - 1);
            while (slots[at] != 0)
                at = (at + 1) & (size - 1);
            slots[at] = word;
        }
    }
};

namespace
{
const char* RootName(uintptr_t root)
{
    switch (root)
    {
    case REG_ROOT_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case REG_ROOT_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    default:
        return nullptr;
    }
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool StartsFolded(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Separators at both ends go, so a path given as "\Software\Game\" matches the section written
// without them.
std::string StripSlashes(std::string path)
{
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    return path;
}

// A quoted text starting at pos; on success pos is behind the closing quote.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size())
    {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < line.size())
            c = line[pos++];
        out += c;
    }
    return false;
}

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

// Accepts "name"="text", "name"=dword:1f and "name"=hex:0a,ff. On false the value may be partly
// filled and must be dropped.
bool ParseValue(std::string_view line, SRegistryValue& value)
{
    std::size_t pos = 0;
    if (!ReadQuoted(line, pos, value.name))
        return false;
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest[0] != '=')
        return false;
    rest = Trim(rest.substr(1));
    if (!rest.empty() && rest[0] == '"')
    {
        std::size_t p = 0;
        if (!ReadQuoted(rest, p, value.data))
            return false;
        value.type = REG_TYPE_SZ;
        return true;
    }
    if (StartsFolded(rest, "dword:"))
    {
        std::string_view digits = rest.substr(6);
        // Eight hex digits are the most that fit 32 bits, so the sum below cannot overflow; "1f"
        // gives 1 * 16 + 15 = 31.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t number = 0;
        for (char c : digits)
        {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            number = number * 16 + static_cast<uint32_t>(d);
        }
        value.type = REG_TYPE_DWORD;
        // The number is kept as its four bytes in the host's order, ready for RegistryQuery to
        // copy out.
        value.data.assign(reinterpret_cast<const char*>(&number), 4);
        return true;
    }
    if (StartsFolded(rest, "hex:"))
    {
        value.type = REG_TYPE_BINARY;
        value.data.clear();
        std::string_view bytes = rest.substr(4);
        std::size_t i = 0;
        while (i < bytes.size())
        {
            // Commas and spaces merely separate, but the two digits of a byte must stand together:
            // "0a,ff" gives two bytes, while "a,ff" is refused.
            if (bytes[i] == ',' || bytes[i] == ' ')
            {
                ++i;
                continue;
            }
            if (i + 1 >= bytes.size() || HexDigit(bytes[i]) < 0 || HexDigit(bytes[i + 1]) < 0)
                return false;
            value.data += static_cast<char>(HexDigit(bytes[i]) * 16 + HexDigit(bytes[i + 1]));
            i += 2;
        }
        return true;
    }
    return false;
}
} // namespace

std::string RegistryStorePath()
{
    // The first variable that is set and not empty decides; without one, the file is looked for in
    // the current folder.
    if (const char* env = std::getenv("TARVENHOLD_REGISTRY"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tarvenhold/registry.reg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tarvenhold/registry.reg";
    return "registry.reg";
}

// Null means an unknown root, a null path, a file that cannot be opened or a section that is not
// there. A section without values still gives a key.
RegKey RegistryOpen(uintptr_t root, const char* path)
{
    const char* rootName = RootName(root);
    if (rootName == nullptr || path == nullptr)
        return nullptr;
    std::string wanted = std::string(rootName) + "\\" + StripSlashes(path);

    std::FILE* file = std::fopen(RegistryStorePath().c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    SRegistryKey* key = nullptr;
    bool inKey = false;
    std::string line;
    char chunk[512];
    bool eof = false;
    while (!eof)
    {
        line.clear();
        // Lines of any length are read whole, in bounded chunks.
        for (;;)
        {
            // A last line without a newline is still handled: eof is set, but the text gathered so
            // far goes on to the parsing below.
            if (std::fgets(chunk, sizeof(chunk), file) == nullptr)
            {
                eof = true;
                break;
            }
            line += chunk;
            if (!line.empty() && line.back() == '\n')
                break;
        }
        std::string_view text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text.front() == '[' && text.back() == ']')
        {
            std::string keyPath = StripSlashes(std::string(text.substr(1, text.size() - 2)));
            // A section that appears twice adds to the same key, and its later values replace
            // earlier ones of the same name.
            inKey = strcasecmp(keyPath.c_str(), wanted.c_str()) == 0;
            if (inKey && key == nullptr)
            {
                key = new SRegistryKey;
                // About one value a line of some 32 bytes: the table is made once.
                long here = std::ftell(file);
                // The rest of the file sets the estimate: 3200 bytes give 100 values and 256
                // slots. The position must be put back afterwards, or the scan would go on from
                // the end.
                if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0)
                {
                    long size = std::ftell(file);
                    if (size > here)
                        key->Reserve(static_cast<std::size_t>((size - here) / 32));
                    std::fseek(file, here, SEEK_SET);
                }
            }
            continue;
        }
        SRegistryValue value;
        if (inKey && ParseValue(text, value))
            key->Keep(std::move(value));
    }
    std::fclose(file);
    return key;
}

// A null data pointer asks only for the type and size. Otherwise size carries the buffer's
// capacity in and the bytes needed out, also when the buffer is too small and nothing is copied.
int RegistryQuery(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size)
{
    if (key == nullptr || name == nullptr)
        return REG_NOT_FOUND;
    if (const SRegistryValue* found = key->Find(name))
    {
        const SRegistryValue& value = *found;
        // Text is stored without its terminator, which is counted here and written after the copy:
        // "abc" needs 4 bytes.
        uint32_t needed = static_cast<uint32_t>(value.data.size()) + (value.type == REG_TYPE_SZ ? 1 : 0);
        if (type)
            *type = value.type;
        if (data == nullptr)
        {
            if (size)
                *size = needed;
            return REG_OK;
        }
        if (size == nullptr || *size < needed)
        {
            if (size)
                *size = needed;
            return REG_MORE_DATA;
        }
        std::memcpy(data, value.data.data(), value.data.size());
        if (value.type == REG_TYPE_SZ)
            static_cast<char*>(data)[value.data.size()] = '\0';
        *size = needed;
        return REG_OK;
    }
    return REG_NOT_FOUND;
}

void RegistryClose(RegKey key)
{
    // Frees the key with all its values; deleting null does nothing, so the result of a failed
    // open may be passed.
    delete key;
}
} // namespace plat
