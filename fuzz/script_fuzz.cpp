// Text handed to CScript (a data script, a location section): every reader in
// turn, picked by the input, until the end flag; syntax errors throw CException.
#include "host/DefaultAllocator.h"
#include "runtime/Exception.h"
#include "runtime/Script.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one CScript over a text, calling a chosen reader at each step. The first two bytes choose
// the readers and the rest is the text, so shorter inputs are dropped. At most 256 steps run,
// which ends the loop even when the readers chosen never reach the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
    if (size < 2)
        return 0;
    const uint16_t choices = static_cast<uint16_t>(data[0] | data[1] << 8);
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    CScript script;
    script.SetMemory(text.c_str(), static_cast<uint32_t>(text.size()));
    char buffer[260];
    char small[6];
    for (int step = 0; step < 256 && !script.AtEnd(); ++step)
    {
        try
        {
            // Five three-bit fields are used in rotation, lowest first; bit 15 has no effect. With
            // 0A 00 as the first bytes, step 0 gets 2 (GetWord), step 1 gets 1, steps 2 to 4 get
            // 0, and step 5 starts over.
            switch ((choices >> (step % 5 * 3)) & 7)
            {
            case 0:
                script.GetToken(buffer, 1);
                break;
            case 1:
                script.GetToken(small, sizeof(small), 0);
                break;
            case 2:
                script.GetWord(buffer);
                break;
            case 3:
                script.GetLine(small, sizeof(small));
                break;
            case 4:
                script.GetQuotedString('"');
                break;
            case 5:
                script.GetInt();
                break;
            case 6:
                // A field's turn comes every five steps, so four turns in a row pass all four
                // pairs of flags.
                script.FindToken("end", step & 1, step & 2);
                break;
            default:
                script.CopyRange(small, sizeof(small), script.GetPosition(), script.GetSize());
                break;
            }
        }
        catch (const CException&)
        {
            script.GetToken(buffer, 0);
        }
    }
    return 0;
}
