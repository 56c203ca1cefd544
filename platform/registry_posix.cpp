// The read-only settings store: a registry-style text file parsed into keys and values.
#include "platform/Registry.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat
{
struct SRegistryValue
{
    std::string name;
    uint32_t type = REG_TYPE_NONE;
    std::string data; // strings without their terminator
};

namespace
{
std::string FoldedName(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
} // namespace

// The values in the order their names first appeared; a later value of a name
// replaces the earlier one in its place.
struct SRegistryKey
{
    std::vector<SRegistryValue> values;
    std::unordered_map<std::string, std::size_t> byFoldedName;

    void Keep(SRegistryValue&& value)
    {
        auto [at, added] = byFoldedName.emplace(FoldedName(value.name), values.size());
        if (added)
            values.push_back(std::move(value));
        else
            values[at->second] = std::move(value);
    }

    const SRegistryValue* Find(const char* name) const
    {
        auto found = byFoldedName.find(FoldedName(name));
        return found == byFoldedName.end() ? nullptr : &values[found->second];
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

std::string Trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string StripSlashes(std::string path)
{
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    return path;
}

// A quoted text starting at pos; on success pos is behind the closing quote.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string& out)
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

bool ParseValue(const std::string& line, SRegistryValue& value)
{
    std::size_t pos = 0;
    if (!ReadQuoted(line, pos, value.name))
        return false;
    std::string rest = Trim(line.substr(pos));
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
    if (strncasecmp(rest.c_str(), "dword:", 6) == 0)
    {
        std::string digits = rest.substr(6);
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
        value.data.assign(reinterpret_cast<const char*>(&number), 4);
        return true;
    }
    if (strncasecmp(rest.c_str(), "hex:", 4) == 0)
    {
        value.type = REG_TYPE_BINARY;
        value.data.clear();
        std::string bytes = rest.substr(4);
        std::size_t i = 0;
        while (i < bytes.size())
        {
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
    if (const char* env = std::getenv("TARVENHOLD_REGISTRY"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tarvenhold/registry.reg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tarvenhold/registry.reg";
    return "registry.reg";
}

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
            if (std::fgets(chunk, sizeof(chunk), file) == nullptr)
            {
                eof = true;
                break;
            }
            line += chunk;
            if (!line.empty() && line.back() == '\n')
                break;
        }
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text.front() == '[' && text.back() == ']')
        {
            std::string keyPath = StripSlashes(text.substr(1, text.size() - 2));
            inKey = strcasecmp(keyPath.c_str(), wanted.c_str()) == 0;
            if (inKey && key == nullptr)
                key = new SRegistryKey;
            continue;
        }
        SRegistryValue value;
        if (inKey && ParseValue(text, value))
            key->Keep(std::move(value));
    }
    std::fclose(file);
    return key;
}

int RegistryQuery(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size)
{
    if (key == nullptr || name == nullptr)
        return REG_NOT_FOUND;
    if (const SRegistryValue* found = key->Find(name))
    {
        const SRegistryValue& value = *found;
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
    delete key;
}
} // namespace plat
