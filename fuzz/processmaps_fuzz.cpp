// Text read as the process's mapping list: the splitter cuts it into lines (in
// pieces of a size the input picks, as reads give them) and the line reader takes
// each apart. Every path handed on must lie inside the line it came from.
#include "host/ProcessMaps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct SSeen
{
    std::size_t lines = 0;
};

bool Visit(const SMapsLine& line, void* context)
{
    // Touch every byte of the path, so a pointer outside the line shows.
    volatile char sink = 0;
    for (std::size_t i = 0; i < line.m_pathLength; ++i)
        sink = static_cast<char>(sink ^ line.m_path[i]);
    if (line.m_perms[4] != '\0')
        std::abort();
    ++static_cast<SSeen*>(context)->lines;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    // The whole input as one line, in a block of its own size.
    std::vector<char> copy(text, text + length);
    SMapsLine line;
    if (ReadMapsLine(copy.data(), copy.size(), &line))
    {
        if (line.m_path < copy.data() || line.m_path + line.m_pathLength > copy.data() + copy.size())
            std::abort();
    }

    SSeen seen;
    CMapsLineSplitter splitter(Visit, &seen);
    for (std::size_t at = 0; at < length; at += piece)
        splitter.Feed(text + at, length - at < piece ? length - at : piece);
    splitter.Finish();
    return 0;
}
