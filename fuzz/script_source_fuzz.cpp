// A script source from outside: compiled, its image written, read back and
// written again (the two images must be the same bytes), then run once.
#include "ScriptFuzz.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptProgram.h"

#include <cstdlib>
#include <vector>

namespace
{
std::vector<uint8_t> ImageOf(CDialogScript& script)
{
    std::vector<uint8_t> image(script.GetProgram()->Serialize(nullptr));
    script.GetProgram()->Serialize(image.data());
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scriptfuzz::SScriptWorld& world = scriptfuzz::World();
    CScriptVariables& vars = world.Fresh();
    std::vector<char> source(data, data + size);
    source.push_back('\0');
    CDialogScript compiled;
    // A text whose first word is its size would be taken for an image.
    if (size >= 4 && static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) == size)
        return 0;
    if (!compiled.Open(source.data(), static_cast<uint32_t>(size), &vars))
        return 0;
    std::vector<uint8_t> image = ImageOf(compiled);
    std::vector<uint8_t> copy = image;
    CDialogScript loaded;
    if (!loaded.Open(reinterpret_cast<char*>(copy.data()), static_cast<uint32_t>(copy.size()), &vars))
        std::abort(); // our own image refused
    if (ImageOf(loaded) != image)
        std::abort(); // the round trip changed the image
    loaded.Run(&vars);
    return 0;
}
