// "#define NAME value" lines of a header-style text file into a name hash: the
// input's table of keyboard-layout names is read this way. Everything that is not
// a definition (comments, other directives, declarations) is passed over.
#include "host/Console.h"

#include "platform/Path.h"
#include "runtime/StrHash.h"
#include "runtime/TextParser.h"

#include <cstring>
#include <string>

int32_t LoadHeaderDefines(const char* path, CStrHash* hash)
{
    if (hash == nullptr || path == nullptr)
        return 0;
    std::string disk = plat::ResolveExistingPath(path);
    CTextParser parser;
    if (disk.empty() || parser.OpenFile(disk.c_str()) != 0)
        return 0;
    char token[260];
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (std::strcmp(token, "#define") != 0)
            continue;
        char name[260];
        if (parser.GetToken(name, sizeof(name)) != 0)
            break;
        int32_t value = 0;
        // A value that is not an integer stays unread and is scanned as a token.
        if (parser.GetInt(&value) == 0)
            hash->Set(name, static_cast<uint32_t>(value));
    }
    parser.Close();
    return 1;
}
