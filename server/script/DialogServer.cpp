// The dialog server: opening a listener's compiled dialog, the steps and the
// record each step publishes, closing, and compiling dialog sources.
//
// The published record (SDialogState, 700 bytes):
//   0    u32  change marker: the change counter at publication, 0 once acknowledged
//   4    u32  the step's phrase
//   8    u32  number of answers (at most 40)
//   12   i32  listener's object id
//   16   u32  listener's trade-service bits
//   20   u32  answer phrase ids [40]
//   180  u8   bytes of packed pairs in use (at most 255)
//   181       pairs: name, 0, value text, 0, ... in collecting order
//   440       the step's sound without its extension, 0-terminated
// A step's script fills the entries (the phrase, then the answers) through D_Say
// and D_Answer; a close request honoured is one made while the step's script runs.
#include "server/script/DialogServer.h"

#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/StringDB.h"
#include "runtime/TextCopy.h"
#include "server/core/ClientCalls.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptValues.h"
#include "server/script/ScriptVariables.h"

#include <cstdio>
#include <cstring>

// Carries one conversation from opening to closing, with one script run per step. OpenDialog loads
// the compiled script and takes step 0; Answer takes another step for an answer on offer. During a
// run the script's built-ins call back into Say, AddAnswer, PlaySound and RequestClose. RunScript
// then copies the collected entries into m_state, and Step adds the placeholder values their texts
// need. A close request waits until the script has returned, because CloseDialog deletes that
// script.
CBDialogServer* g_pDialogServer = nullptr;

namespace
{
// Only blanks and line ends stop a name, so punctuation belongs to it: "%%gold, " names "gold,".
bool EndsPlaceholderName(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Compares without regard to ASCII case, terminator included. "HeroName" matches, "heronames"
// fails at its ninth character, and a shorter name fails at its own end, so neither text is read
// past its terminator.
bool IsHeroName(const char* name)
{
    static const char kHeroName[] = "heroname";
    for (std::size_t i = 0;; ++i)
    {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kHeroName[i])
            return false;
        if (c == '\0')
            return true;
    }
}

// "scripts\dialogs\<name><extension>", false when the name may not stand in a
// path or the path would not fit.
bool DialogPath(char (&out)[260], const char* name, const char* extension)
{
    if (!IsDialogName(name))
        return false;
    // snprintf gives the length the whole path needs, so 260 or more means it was cut.
    const int length = std::snprintf(out, sizeof(out), "scripts\\dialogs\\%s%s", name, extension);
    return length > 0 && static_cast<std::size_t>(length) < sizeof(out);
}
} // namespace

bool IsDialogName(const char* name)
{
    if (name == nullptr)
        return false;
    char part[CBDialogServer::MAX_TEXT + 1];
    for (const char* start = name;;)
    {
        const char* end = std::strchr(start, '\\');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
        // Tested before the copy, so that a part cut to fit is never checked in place of the whole
        // one.
        if (length > CBDialogServer::MAX_TEXT)
            return false;
        CopyCut(part, sizeof(part), start, length);
        if (!IsPlainPathComponent(part, CBDialogServer::MAX_TEXT))
            return false;
        if (end == nullptr)
            return true;
        start = end + 1;
    }
}

// The record and the two placeholder arrays have no initial values in the class, so they are
// zeroed here.
CBDialogServer::CBDialogServer()
{
    ClearRecord();
    std::memset(m_placeholderNames, 0, sizeof(m_placeholderNames));
    std::memset(m_placeholderValues, 0, sizeof(m_placeholderValues));
}

// Frees the script only; the speaker's talk partner is released by CloseDialog, not here.
CBDialogServer::~CBDialogServer()
{
    delete m_pScript;
}

void CBDialogServer::ClearRecord()
{
    std::memset(&m_state, 0, sizeof(m_state));
}

int32_t CBDialogServer::StartDialog(int32_t speakerId, int32_t objectId)
{
    const char* name = DialogNameOf(objectId);
    return name != nullptr ? OpenDialog(speakerId, objectId, name) : 0;
}

int32_t CBDialogServer::OpenDialog(int32_t speakerId, int32_t listenerId, const char* dialogName)
{
    if (!CanSpeak(speakerId) || m_open)
        return 0;
    // Compiling first means the load below picks up the new image. The result is not looked at: if
    // the source cannot be read, an image already there is still used.
    if (d_create_dialogs_cache != nullptr && d_create_dialogs_cache->m_nValue != 0)
        CompileDialog(dialogName, nullptr, nullptr);
    char path[260];
    uint32_t size = 0;
    char* data = DialogPath(path, dialogName, ".cs") ? LoadFileToMemory(path, &size) : nullptr;
    if (data == nullptr)
    {
        if (const char* techName = TechNameOfPerson(listenerId))
        {
            ClientPrint("!!! У персонажа \"%s\" отсутствует компилированный диалог", techName);
            ReleaseTalkPartner(speakerId);
        }
        return 0;
    }
    // Stopping the speaker can throw (a resource without its animation): the image
    // must not leak then.
    try
    {
        StopSpeaker(speakerId);
    }
    catch (...)
    {
        SysFree(data);
        throw;
    }
    m_pScript = SYS_NEW CDialogScript;
    if (m_pScript == nullptr || !m_pScript->Open(data, size, g_pScriptVars))
    {
        // The server is still closed at this point, since m_open is set only after a successful
        // load. Dropping the script keeps it ready for another attempt.
        SysFree(data);
        delete m_pScript;
        m_pScript = nullptr;
        throw CException("CBDialogServer::OpenDialog() :");
    }
    SysFree(data);
    m_speakerId = speakerId;
    m_recordSpeakerId = speakerId;
    m_listenerId = listenerId;
    // Must be set before the first step: RunScript does nothing on a closed server, and the dialog
    // built-ins ignore one too.
    m_open = 1;
    // Each run raises the counter before publishing, so the first step carries marker 1 and 0
    // stays free to mean acknowledged.
    m_changeCounter = 0;
    m_closeRequest = 0;
    ClearRecord();
    // The result is not used: the dialog counts as opened even if its first step closes it again.
    Step(0);
    return 1;
}

int32_t CBDialogServer::Step(uint32_t answerId)
{
    if (g_pScriptVars != nullptr)
        g_pScriptVars->SetNumber("LastAnswer", static_cast<double>(answerId));
    m_closeRequest = 0;
    RunScript();
    m_placeholderCount = 0;
    // Order matters when room runs out: the chosen answer's text comes first, then the new phrase,
    // then the new answers. The last ones lose their values first.
    CollectPlaceholders(answerId);
    CollectPlaceholders(static_cast<uint32_t>(m_state.m_phraseId));
    for (int32_t i = 0; i < m_state.m_answerCount; ++i)
        CollectPlaceholders(static_cast<uint32_t>(m_state.m_answerIds[i]));
    PackPlaceholders();
    if (m_closeRequest)
    {
        // Read before closing, because CloseDialog sets the listener to -1. The marker and the
        // services go in after the record is cleared, so the client sees a change with no phrase
        // and no answers.
        const int32_t services = TradeServicesOf(m_listenerId);
        m_closeRequest = 0;
        CloseDialog();
        ClearRecord();
        m_state.m_changed = m_changeCounter;
        m_state.m_tradeServices = services;
        return 0;
    }
    FreeEntries();
    return 1;
}

int32_t CBDialogServer::Answer(uint32_t answerId)
{
    if (!m_open)
        return 0;
    for (int32_t i = 0; i < m_state.m_answerCount; ++i)
    {
        // Step rewrites the answers this loop walks over, so the loop must end here.
        if (static_cast<uint32_t>(m_state.m_answerIds[i]) == answerId)
            return Step(answerId);
    }
    return m_open;
}

void CBDialogServer::RunScript()
{
    if (!m_open || m_pScript == nullptr)
        return;
    // The record still holds the previous step's phrase here, or 0 on the first step, so the
    // script can tell what was said last.
    if (g_pScriptVars != nullptr)
        g_pScriptVars->SetNumber("LastPhrase",
                                 static_cast<double>(static_cast<uint32_t>(m_state.m_phraseId)));
    ++m_changeCounter;
    m_pScript->Run(g_pScriptVars);
    const uint32_t count = CountEntries();
    const int32_t services = TradeServicesOf(m_listenerId);
    // A run that says nothing also loses its sound, since the whole record is cleared.
    if (count == 0)
        ClearRecord();
    else
    {
        // The first entry is taken as the phrase whichever call added it. Entries 5, 7, 9 give
        // phrase 5 and two answers, 7 and 9.
        m_state.m_answerCount = static_cast<int32_t>(count - 1);
        m_state.m_phraseId = static_cast<int32_t>(m_entries[0]);
        for (uint32_t i = 1; i < count; ++i)
            m_state.m_answerIds[i - 1] = static_cast<int32_t>(m_entries[i]);
    }
    m_state.m_changed = m_changeCounter;
    m_state.m_listenerId = m_listenerId;
    m_state.m_tradeServices = services;
}

// Starts the step's content afresh: answers and a sound given earlier in the run are dropped, so a
// script must call this before them. Of two phrases in one run the later stays.
void CBDialogServer::Say(uint32_t phraseId)
{
    FreeEntries();
    std::memset(m_state.m_soundName, 0, sizeof(m_state.m_soundName));
    m_entries[0] = phraseId;
    m_entryCount = 1;
}

void CBDialogServer::AddAnswer(uint32_t answerId)
{
    // The record has room for 40 answers after the phrase; later ones are dropped.
    if (m_entryCount < 1 + MAX_ANSWERS)
        m_entries[m_entryCount++] = answerId;
}

void CBDialogServer::PlaySound(const char* name)
{
    if (name == nullptr)
        return;
    std::memset(m_state.m_soundName, 0, sizeof(m_state.m_soundName));
    std::size_t length = std::strlen(name);
    // Only a dot followed by three characters is cut: "hit.wav" has 7 characters with the dot at
    // index 3, and becomes "hit".
    if (length > 3 && name[length - 4] == '.')
        length -= 4;
    CopyCut(m_state.m_soundName, MAX_TEXT + 1, name, length);
}

void CBDialogServer::CollectPlaceholders(uint32_t phraseId)
{
    const char* text = g_pDialogPhrases != nullptr ? g_pDialogPhrases->GetString(phraseId) : nullptr;
    if (text == nullptr)
        return;
    const std::size_t length = strnlen(text, MAX_PHRASE_SCAN);
    for (std::size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '%' || text[i + 1] != '%')
            continue;
        // The scan goes on after the first percent sign: "%%%x" names "%x" and "x".
        std::size_t end = i + 2;
        while (end < length && !EndsPlaceholderName(text[end]))
            ++end;
        if (m_placeholderCount == MAX_PAIRS)
            continue;
        char* name = m_placeholderNames[m_placeholderCount];
        char* value = m_placeholderValues[m_placeholderCount];
        CopyCut(name, MAX_TEXT + 1, text + i + 2, end - i - 2);
        // A type of -1 stands for no such variable or no table. The hero's name is tried last, so
        // a script variable of that name with a type handled below goes before it.
        const int32_t type = g_pScriptVars != nullptr ? g_pScriptVars->GetType(name) : -1;
        const double number = type >= 0 ? g_pScriptVars->GetNumber(name) : 0.0;
        if (type == VAR_INT)
            FormatScriptInt(value, MAX_TEXT + 1, number);
        else if (type == VAR_DWORD)
            FormatScriptDword(value, MAX_TEXT + 1, number);
        else if (type == VAR_FLOAT)
            FormatScriptFloat(value, MAX_TEXT + 1, number);
        else if (type == VAR_STRING)
        {
            const char* string = g_pScriptVars->GetString(name);
            CopyCut(value, MAX_TEXT + 1, string != nullptr ? string : "");
        }
        else if (IsHeroName(name))
            CopyCut(value, MAX_TEXT + 1, cl_username != nullptr ? cl_username->m_value : "");
        else
            continue; // no pair: the place is taken by the next one
        ++m_placeholderCount;
    }
}

void CBDialogServer::PackPlaceholders()
{
    // Byte 0 of the area is the length; a pair that does not fit whole ends it.
    char* out = m_state.m_placeholders + 1;
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_placeholderCount; ++i)
    {
        const std::size_t name = std::strlen(m_placeholderNames[i]) + 1;
        const std::size_t value = std::strlen(m_placeholderValues[i]) + 1;
        // Both terminators count: "gold" with "15" takes 5 + 3 = 8 bytes. The limit of 255 lets
        // the total fit the single length byte.
        if (used + name + value > MAX_PAIR_BYTES)
            break;
        std::memcpy(out + used, m_placeholderNames[i], name);
        std::memcpy(out + used + name, m_placeholderValues[i], value);
        used += static_cast<uint32_t>(name + value);
    }
    m_state.m_placeholders[0] = static_cast<char>(used);
}

// Leaves the change marker at 0, so a plain close announces nothing; Step and AbortDialog set the
// marker afterwards.
void CBDialogServer::CloseDialog()
{
    if (!m_open)
        return;
    ClearRecord();
    FreeEntries();
    delete m_pScript;
    m_pScript = nullptr;
    m_open = 0;
    // The release needs the speaker's id, so the ids are reset only after it.
    ReleaseTalkPartner(m_speakerId);
    m_speakerId = -1;
    m_listenerId = -1;
}

void CBDialogServer::AbortDialog()
{
    if (!m_open)
        return;
    m_closeRequest = 1;
    CloseDialog();
    ClearRecord();
    // One more than the last published step, so the client sees a new record: after step 3 the
    // marker is 4.
    m_state.m_changed = m_changeCounter + 1;
}

void CBDialogServer::CloseAll()
{
    if (m_open)
        CloseDialog();
    FreeEntries();
    delete m_pScript;
    m_pScript = nullptr;
    m_open = 0;
}

void CBDialogServer::GetState(SDialogState* out) const
{
    if (out != nullptr)
        std::memcpy(out, &m_state, sizeof(m_state));
}

int32_t CBDialogServer::CompileDialog(const char* dialogName, uint8_t* phraseMarks, char* phraseFiles)
{
    char compiled[260];
    char source[260];
    if (!DialogPath(compiled, dialogName, ".cs") || !DialogPath(source, dialogName, ".scr"))
        return 0;
    // Stored before compiling, so GetSourcePath already names this source while the compiler runs.
    // A refused name leaves the former path.
    CopyCut(m_sourcePath, sizeof(m_sourcePath), source);
    return CDialogScript::CompileFile(source, compiled, g_pScriptVars, phraseMarks, phraseFiles);
}
