// The effect records the headless client receives, as lines on the terminal.
#include "client/HeadlessFx.h"

#include "client/HeadlessServices.h"

#include <cstdio>

// Counts bytes up to whichever comes first: the stated length, MAX_LENGTH or a zero byte. A length
// of 5 over "ab", 0, "cd" gives "ab".
std::string ClientFxText(const SClientFX& fx)
{
    const char* text = fx.m_text.m_text;
    std::size_t length = 0;
    const std::size_t most =
        fx.m_text.m_length < SText260::MAX_LENGTH ? fx.m_text.m_length : SText260::MAX_LENGTH;
    while (length < most && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

std::string ClientFxLine(const SClientFX& fx)
{
    // Only the fixed words and the numbers go through this buffer; the text is appended as a
    // string afterwards, so its length cannot cut it.
    char head[96];
    switch (fx.m_kind)
    {
    case 0:
        std::snprintf(head, sizeof(head), "Headless client: fx sound %d on %d", fx.m_value, fx.m_secondValue);
        return head;
    case 1:
        std::snprintf(head, sizeof(head), "Headless client: fx text %d: ", fx.m_secondValue);
        return head + ClientFxText(fx);
    case 2:
        std::snprintf(head, sizeof(head), "Headless client: fx event %d: ", fx.m_value);
        return head + ClientFxText(fx);
    default:
        return std::string();
    }
}

void PrintClientFx(const SClientFX& fx)
{
    // An empty line is how ClientFxLine marks a kind it does not word, so such a record prints
    // nothing.
    const std::string line = ClientFxLine(fx);
    if (!line.empty())
        PrintConsoleLine(line.c_str());
}
