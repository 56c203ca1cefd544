// A compiled script from outside: the bytes are opened as an image (their first
// word made their size, so that the image reader is what runs) and run once.
#include "ScriptFuzz.h"
#include "server/script/DialogScript.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scriptfuzz::SScriptWorld& world = scriptfuzz::World();
    CScriptVariables& vars = world.Fresh();
    std::vector<char> bytes(data, data + size);
    if (bytes.size() >= 4)
    {
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    }
    CDialogScript script;
    if (script.Open(bytes.data(), static_cast<uint32_t>(bytes.size()), &vars))
        script.Run(&vars);
    return 0;
}
