// Printing the dialog records the host sends: the texts come from the host's
// dialog phrase table (engine word 7), the placeholders' values from the record.
// The talk commands click as a player would: a use of a person, then answers.
#include "client/HeadlessDialog.h"

#include "client/HeadlessGame.h"
#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/StringDB.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/LocationMap.h"

#include <algorithm>
#include <cstdlib>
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

// The offer a click picks from: the answers of the last record printed, until one
// of them is clicked.
int32_t s_offerCount = 0;
int32_t s_offerIds[40] = {};
// An answer typed before an offer (0: none), the click for the host (0: none).
int32_t s_waitingAnswer = 0;
int32_t s_click = 0;
// A talk typed before the join, and whether the game's first frame has come.
std::string s_waitingTalk;
bool s_joined = false;

CHeadlessGame* Game()
{
    SEngineApi* engine = Record().m_pEngine;
    SClientApi* table =
        engine != nullptr && engine->m_pfnGetClientApi != nullptr ? engine->m_pfnGetClientApi() : nullptr;
    return table != nullptr ? dynamic_cast<CHeadlessGame*>(table->m_pGame) : nullptr;
}

// The text a display name's id and kind stand for, as the server words them: the
// location's table, the random and the dynamic literary names.
const char* DisplayName(int32_t id, int32_t kind)
{
    SEngineApi* engine = Record().m_pEngine;
    if (engine == nullptr || id < 0)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(id);
    switch (kind)
    {
    case 0:
        return engine->m_pLocation != nullptr ? engine->m_pLocation->GetString(index) : nullptr;
    case 1:
        return engine->m_pRandomLitNames != nullptr ? engine->m_pRandomLitNames->GetString(index) : nullptr;
    case 2:
        return engine->m_pDynamicLitNames != nullptr ? engine->m_pDynamicLitNames->GetString(index) : nullptr;
    default:
        return nullptr;
    }
}

bool IsPersonNamed(CHeadlessGame& game, const SObjectState& state, const std::string& name)
{
    if ((state.m_type & 0x3e) != OBJECT_PERSON)
        return false;
    IPersonData* data = Record().m_pEngine != nullptr ? Record().m_pEngine->m_pPersonData : nullptr;
    const char* resource =
        data != nullptr && state.m_hSprite >= 0 ? data->GetTechName(state.m_hSprite) : nullptr;
    if (resource != nullptr && name == resource)
        return true;
    const CHeadlessGame::SObjectName display = game.GetObjectName(state.m_id);
    const char* text = DisplayName(display.m_id, display.m_kind);
    return text != nullptr && name == text;
}

// The id of the person the word names: a number is taken as it is, a name is the
// first person that bears it; -1 for none.
int32_t FindPerson(const std::string& word)
{
    char* end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && *end == '\0')
        return number >= 0 && number <= 32767 ? static_cast<int32_t>(number) : -1;
    CHeadlessGame* game = Game();
    if (game == nullptr)
        return -1;
    for (int32_t id = 0; id < 256; ++id)
    {
        const SObjectState* state = game->HasObject(id) ? game->GetObjectState(id) : nullptr;
        if (state != nullptr && IsPersonNamed(*game, *state, word))
            return id;
    }
    return -1;
}

void SendTalk(const std::string& word)
{
    const int32_t id = FindPerson(word);
    if (id < 0)
    {
        PrintConsoleLine(("headless_talk: no person \"" + word + "\"").c_str());
        return;
    }
    // A use of the person, walking: the person walks up and talks.
    Record().m_inputEvents.push_back(SInputEvent{2, id, 0, -1});
}

// Clicks the n-th answer offered; false when the offer has fewer.
bool ClickAnswer(int32_t n)
{
    if (n > s_offerCount)
        return false;
    s_click = s_offerIds[n - 1];
    s_offerCount = 0;
    return true;
}

void Cmd_Talk(CArgList* args)
{
    if (args->m_count != 1 || args->GetString(0)[0] == '\0')
    {
        PrintConsoleLine("usage: headless_talk <person name|id>");
        return;
    }
    if (s_joined)
        SendTalk(args->GetString(0));
    else
        s_waitingTalk = args->GetString(0);
}

void Cmd_Answer(CArgList* args)
{
    char* end = nullptr;
    const char* text = args->m_count == 1 ? args->GetString(0) : "";
    const long n = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || n < 1 || n > 40)
    {
        PrintConsoleLine("usage: headless_answer <n 1-40>");
        return;
    }
    if (s_offerCount == 0)
        s_waitingAnswer = static_cast<int32_t>(n);
    else if (!ClickAnswer(static_cast<int32_t>(n)))
        PrintConsoleLine("headless_answer: no such answer");
}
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
    s_offerCount = 0;
    if (state.m_phraseId == 0 && state.m_answerCount == 0)
        return;
    PrintConsoleLine(("Headless dialog: " + DialogText(state, state.m_phraseId)).c_str());
    const int32_t answers = state.m_answerCount < 0 ? 0 : state.m_answerCount > 40 ? 40 : state.m_answerCount;
    for (int32_t i = 0; i < answers; ++i)
    {
        const std::string line =
            "Headless answer " + std::to_string(i + 1) + ": " + DialogText(state, state.m_answerIds[i]);
        PrintConsoleLine(line.c_str());
        s_offerIds[i] = state.m_answerIds[i];
    }
    s_offerCount = answers;
    if (s_waitingAnswer != 0 && answers != 0)
    {
        if (!ClickAnswer(s_waitingAnswer))
            PrintConsoleLine("headless_answer: no such answer");
        s_waitingAnswer = 0;
    }
}

void RegisterHeadlessDialogCommands(SEngineApi* engine)
{
    s_offerCount = 0;
    s_waitingAnswer = 0;
    s_click = 0;
    s_waitingTalk.clear();
    s_joined = false;
    s_lastPrinted = SDialogState{};
    if (engine == nullptr || engine->m_pCmdSystem == nullptr)
        return;
    engine->m_pCmdSystem->RegisterCommand("headless_talk", Cmd_Talk, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_answer", Cmd_Answer, 0);
}

void HeadlessDialogJoinStarted()
{
    s_joined = false;
}

void HeadlessDialogJoined()
{
    s_joined = true;
    if (s_waitingTalk.empty())
        return;
    const std::string word = s_waitingTalk;
    s_waitingTalk.clear();
    SendTalk(word);
}

int32_t TakeDialogClick()
{
    const int32_t click = s_click;
    s_click = 0;
    return click;
}
