// Text handed to CTextParser (a console script, a header file, a data script): every
// reader in turn, picked by the input, until the text ends.
#include "host/DefaultAllocator.h"
#include "runtime/TextParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        // The search operations print their failures; the fuzzer needs no such output.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)s_ready;
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CTextParser parser;
    if (parser.OpenMemory(text.c_str()) != 0)
        return 0;
    char buffer[1100];
    char small[5];
    for (int step = 0; step < 256; ++step)
    {
        int rc = 0;
        int32_t value = 0;
        double real = 0;
        switch ((choices >> (step % 4 * 2)) & 3)
        {
        case 0:
            rc = parser.GetToken(buffer, sizeof(buffer));
            break;
        case 1:
            rc = parser.GetString(small, sizeof(small));
            if (rc != 0)
                rc = parser.GetInt(&value);
            break;
        case 2:
            rc = parser.GetDouble(&real);
            if (rc == -3)
                rc = parser.GetToken(small, sizeof(small));
            break;
        default:
            rc = parser.GetValidString(buffer, sizeof(buffer));
            break;
        }
        if (rc == -2 || parser.AtTextEnd())
            break;
    }
    parser.Rewind();
    parser.FindToken("end");
    parser.Rewind();
    parser.GetStringAfter(buffer, sizeof(buffer), "key");
    return 0;
}
