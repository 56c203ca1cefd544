// A trigger's event script file and the running of its blocks. The file is a run
// of words; "OnLeave", "OnHover", "OnClick" and "OnEnter" followed by "{" begin a
// block whose body, up to the matching "}", is kept as raw text and compiled each
// time the block runs. Every other word is skipped.
//
// Braces are counted where a word begins outside a string: a brace inside a
// quoted text, or in a comment, neither opens nor closes anything. A body whose
// closing brace is missing runs to the end of the file.
#include "server/world/Trigger.h"

#include "runtime/Allocation.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ClientCalls.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptVariables.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* EVENT_NAMES[TRIGGER_EVENT_COUNT] = {"OnLeave", "OnHover", "OnClick", "OnEnter"};

bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

// The end of a body that begins at `from`: the offset of its closing brace, or the
// size of the text when it has none. Lines passed are counted into *lines.
int32_t FindBodyEnd(const char* text, int32_t from, int32_t size, int32_t* lines)
{
    int32_t depth = 0;
    bool quoted = false;
    int32_t i = from;
    while (i < size)
    {
        const char c = text[i];
        if (IsBlank(c))
        {
            if (c == '\n')
                ++*lines;
            ++i;
            continue;
        }
        // A word begins here.
        if (!quoted && c == '/' && i + 1 < size && text[i + 1] == '/')
        {
            while (i < size && text[i] != '\n')
                ++i;
            continue;
        }
        if (!quoted && c == '/' && i + 1 < size && text[i + 1] == '*')
        {
            for (i += 2; i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'); ++i)
                if (text[i] == '\n')
                    ++*lines;
            i = i + 2 < size ? i + 2 : size;
            continue;
        }
        if (!quoted && c == '}')
        {
            if (depth == 0)
                return i;
            --depth;
        }
        else if (!quoted && c == '{')
            ++depth;
        for (; i < size && !IsBlank(text[i]); ++i)
            if (text[i] == '"')
                quoted = !quoted;
    }
    return size;
}

char* CopyText(const char* text, int32_t length)
{
    char* copy = static_cast<char*>(SysAlloc(static_cast<std::size_t>(length) + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, static_cast<std::size_t>(length));
    copy[length] = '\0';
    return copy;
}
} // namespace

void CTrigger::LoadTriggerScript(const char* scriptName)
{
    FreeEvents();
    if (scriptName == nullptr || scriptName[0] == '\0' || g_pLocation == nullptr)
        return;
    // The name comes from the level or a savegame: anything but one plain file name
    // of the level's scripts folder is taken as a file that is not there.
    if (!IsPlainPathComponent(scriptName, 259))
    {
        ClientPrint("Trigger \"%s\": script name \"%s\" is not a file name", m_techName.c_str(), scriptName);
        return;
    }
    const std::string path = std::string(g_pLocation->GetFolder()) + "\\scripts\\" + scriptName;
    uint32_t size = 0;
    char* text = LoadFileToMemory(path.c_str(), &size);
    if (text == nullptr)
        return;
    try
    {
        LoadTriggerText(text, size, path.c_str());
    }
    catch (...)
    {
        SysFree(text);
        throw;
    }
    SysFree(text);
}

void CTrigger::LoadTriggerText(const char* text, uint32_t size, const char* name)
{
    FreeEvents();
    CScript script;
    script.SetMemory(text, size);
    std::strncpy(script.m_name, name, sizeof(script.m_name) - 1);
    script.m_name[sizeof(script.m_name) - 1] = '\0';
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script.GetToken(token, 0);
        if (script.AtEnd() && token[0] == '\0')
            return;
        int32_t index = 0;
        while (index < TRIGGER_EVENT_COUNT && std::strcmp(token, EVENT_NAMES[index]) != 0)
            ++index;
        if (index == TRIGGER_EVENT_COUNT)
            continue;
        script.ExpectToken("{");
        const int32_t start = script.GetPosition();
        int32_t lines = 0;
        const int32_t end = FindBodyEnd(script.GetText(), start, script.GetSize(), &lines);
        // A second block of the same name replaces the first.
        SysFree(m_pEvents[index]);
        m_pEvents[index] = CopyText(script.GetText() + start, end - start);
        script.m_line += lines;
        script.m_position = end < script.GetSize() ? end + 1 : end;
        if (end >= script.GetSize())
            return;
    }
}

void RunScriptText(const char* text)
{
    if (text == nullptr || g_pScriptVars == nullptr)
        return;
    // Compiling blanks the comments of its source in place: each run works on a
    // copy, so the block stays as it was read.
    const std::size_t length = std::strlen(text);
    char* source = static_cast<char*>(SysAlloc(length + 1));
    if (source == nullptr)
        return;
    std::memcpy(source, text, length + 1);
    {
        CDialogScript script;
        if (script.Open(source, static_cast<uint32_t>(length), g_pScriptVars) != 0)
            script.Run(g_pScriptVars);
        script.Close();
    }
    SysFree(source);
}
