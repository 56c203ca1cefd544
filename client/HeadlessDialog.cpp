// Printing the dialog records the host sends: the texts come from the host's
// dialog phrase table (engine word 7), the placeholders' values from the record.
#include "client/HeadlessDialog.h"

#include "client/HeadlessServices.h"
#include "runtime/StringDB.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// The pairs area: byte 0 the bytes in use, then name, 0, value, 0, ...
std::vector<std::pair<std::string, std::string>> Pairs(const SDialogState& state)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* area = state.m_placeholders + 1;
    const std::size_t room = sizeof(state.m_placeholders) - 1;
    std::size_t used = static_cast<uint8_t>(state.m_placeholders[0]);
    if (used > room)
        used = room;
    std::size_t at = 0;
    while (at < used)
    {
        const void* nameEnd = std::memchr(area + at, 0, used - at);
        if (nameEnd == nullptr)
            break;
        const std::size_t valueAt = static_cast<const char*>(nameEnd) - area + 1;
        const void* valueEnd = valueAt < used ? std::memchr(area + valueAt, 0, used - valueAt) : nullptr;
        if (valueEnd == nullptr)
            break;
        pairs.emplace_back(std::string(area + at), std::string(area + valueAt));
        at = static_cast<const char*>(valueEnd) - area + 1;
    }
    return pairs;
}

bool EndsName(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* PhraseText(int32_t phraseId)
{
    SEngineApi* engine = Record().m_pEngine;
    CStringDB* phrases = engine != nullptr ? engine->m_pDialogPhrases : nullptr;
    return phrases != nullptr ? phrases->GetString(static_cast<uint32_t>(phraseId)) : nullptr;
}

SDialogState s_lastPrinted{};
} // namespace

std::string DialogText(const SDialogState& state, int32_t phraseId)
{
    const char* text = PhraseText(phraseId);
    if (text == nullptr)
        return "#" + std::to_string(phraseId);
    const auto pairs = Pairs(state);
    std::string out;
    for (const char* p = text; *p != '\0';)
    {
        if (p[0] != '%' || p[1] != '%')
        {
            out += *p++;
            continue;
        }
        const char* end = p + 2;
        while (!EndsName(*end))
            ++end;
        const std::string name(p + 2, end);
        const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                       [&name](const auto& pair) { return pair.first == name; });
        if (pair == pairs.end())
        {
            out += *p++;
            continue;
        }
        out += pair->second;
        p = end;
    }
    return out;
}

void PrintDialogRecord(const SDialogState& state)
{
    if (state.m_changed == 0 || std::memcmp(&state, &s_lastPrinted, sizeof(state)) == 0)
        return;
    s_lastPrinted = state;
    if (state.m_phraseId == 0 && state.m_answerCount == 0)
        return;
    PrintConsoleLine(("Headless dialog: " + DialogText(state, state.m_phraseId)).c_str());
    const int32_t answers = state.m_answerCount < 0 ? 0 : state.m_answerCount > 40 ? 40 : state.m_answerCount;
    for (int32_t i = 0; i < answers; ++i)
    {
        const std::string line =
            "Headless answer " + std::to_string(i + 1) + ": " + DialogText(state, state.m_answerIds[i]);
        PrintConsoleLine(line.c_str());
    }
}
