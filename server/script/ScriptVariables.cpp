// The script variables: the table's operations, the declarations file and the
// savegame payload.
//
// Declarations file: blank-separated tokens with "//" comments. A token "int",
// "DWORD", "float" or "string" (any letter case) starts a declaration: the name,
// then the value (an integer, decimal or "0x" hexadecimal, for int and DWORD; a
// number of digits, '+', '-' and '.' for float; a quoted string for string). A
// value that does not read drops the declaration and the scan goes on at it.
//
// Savegame payload ("BT_VARS " block), little-endian, strings as a u32 length and
// their characters without a terminator:
//   u32        count of variables
//   per variable, in the hash's order:
//   u32        type (0 int, 1 DWORD, 2 float, 3 string)
//   string     name
//   8 bytes    the double, for types 0 to 2
//   string     the text, for type 3 (empty for a text never set)
#include "server/script/ScriptVariables.h"

#include "platform/SystemInfo.h"
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"
#include "runtime/Script.h"
#include "runtime/TextCopy.h"
#include "runtime/TextParser.h"
#include "server/core/ClientCalls.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

CScriptVariables* g_pScriptVars = nullptr;

namespace
{
// The icon word of an error message box.
constexpr int32_t MESSAGE_ERROR = 0x10;

bool IsNumeric(int32_t type)
{
    return type == VAR_INT || type == VAR_DWORD || type == VAR_FLOAT;
}

// The checked getters leave their warnings in "logfile" of the game folder.
void AppendWarning(const char* words, const char* name)
{
    const std::string folder = plat::GetCurrentFolder();
    if (folder.empty())
        return;
    std::FILE* file = std::fopen((folder + "/logfile").c_str(), "a+");
    if (file == nullptr)
        return;
    std::fprintf(file, "%s \"%s\" \n", words, name != nullptr ? name : "");
    std::fclose(file);
}

int DeclaredType(const char* token)
{
    static const char* const kKeywords[] = {"int", "DWORD", "float", "string"};
    for (int type = 0; type < 4; ++type)
    {
        const char* a = token;
        const char* b = kKeywords[type];
        for (; *a != '\0' && *b != '\0'; ++a, ++b)
        {
            char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
            char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
            if (ca != cb)
                break;
        }
        if (*a == '\0' && *b == '\0')
            return type;
    }
    return -1;
}

// A u32 length and the characters: at most MAX_TEXT of them are kept, the rest
// skipped. False when the length reaches past the payload.
bool ReadText(CByteReader& reader, char (&out)[CScriptVariables::MAX_TEXT + 1])
{
    uint32_t length = 0;
    if (!reader.ReadU32(length) || length > reader.Remaining())
        return false;
    const uint32_t kept = length < CScriptVariables::MAX_TEXT ? length : CScriptVariables::MAX_TEXT;
    reader.ReadBytes(out, kept);
    out[kept] = '\0';
    reader.Skip(length - kept);
    return true;
}
} // namespace

CScriptVariables::CScriptVariables()
{
    NewGeneration();
}

CScriptVariables::~CScriptVariables()
{
    Clear();
}

void CScriptVariables::NewGeneration()
{
    static uint64_t s_lastGeneration = 0;
    m_generation = ++s_lastGeneration;
}

SScriptVariable* CScriptVariables::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return reinterpret_cast<SScriptVariable*>(m_names.Get(name, 0));
}

void CScriptVariables::Clear()
{
    uintptr_t* values = nullptr;
    const uint32_t count = m_names.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* variable = reinterpret_cast<SScriptVariable*>(values[i]);
        SysFree(variable->m_text);
        delete variable;
    }
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    m_names.Clear();
    NewGeneration();
}

int32_t CScriptVariables::Delete(const char* name)
{
    SScriptVariable* variable = Find(name);
    if (variable == nullptr)
        return 0;
    m_names.Remove(name);
    SysFree(variable->m_text);
    delete variable;
    NewGeneration();
    return 1;
}

const char* CScriptVariables::GetString(const char* name)
{
    SScriptVariable* variable = Find(name);
    return variable != nullptr && variable->m_type == VAR_STRING ? variable->m_text : nullptr;
}

int32_t CScriptVariables::GetStringChecked(const char* name, const char** text)
{
    SScriptVariable* variable = Find(name);
    if (variable == nullptr || variable->m_type != VAR_STRING)
    {
        AppendWarning("Variable not defined or not string", name);
        return -1;
    }
    if (text != nullptr)
        *text = variable->m_text;
    return 0;
}

double CScriptVariables::GetNumber(const char* name)
{
    SScriptVariable* variable = Find(name);
    return variable != nullptr && IsNumeric(variable->m_type) ? variable->m_value : 0.0;
}

int32_t CScriptVariables::GetNumberChecked(const char* name, double* value)
{
    SScriptVariable* variable = Find(name);
    if (variable == nullptr || !IsNumeric(variable->m_type))
    {
        AppendWarning("Variable not defined or string type", name);
        return -1;
    }
    if (value != nullptr)
        *value = variable->m_value;
    return 0;
}

int32_t CScriptVariables::GetType(const char* name)
{
    SScriptVariable* variable = Find(name);
    return variable != nullptr ? variable->m_type : -1;
}

int32_t CScriptVariables::Create(const char* name, int32_t type, double value)
{
    if (name == nullptr || Find(name) != nullptr)
        return -1;
    auto* variable = SYS_NEW SScriptVariable{type == VAR_STRING ? 0.0 : value, type, nullptr};
    if (variable == nullptr)
        return -1;
    m_names.Set(name, reinterpret_cast<uintptr_t>(variable));
    if (Find(name) != variable)
    {
        delete variable;
        return -1;
    }
    return type;
}

int32_t CScriptVariables::SetNumber(const char* name, double value)
{
    SScriptVariable* variable = Find(name);
    if (variable == nullptr || !IsNumeric(variable->m_type))
        return -1;
    variable->m_value = value;
    return 0;
}

int32_t CScriptVariables::SetString(const char* name, const char* text)
{
    SScriptVariable* variable = Find(name);
    if (variable == nullptr || variable->m_type != VAR_STRING)
        return -1;
    // The copy is made first: a text may be set from itself.
    char* copy = text != nullptr ? SysCopyText(text) : nullptr;
    SysFree(variable->m_text);
    variable->m_text = copy;
    return 0;
}

int CScriptVariables::LoadDeclarations(const char* path)
{
    Clear();
    char* text = LoadFileToMemory(path, nullptr);
    if (text == nullptr)
        return 0;
    LoadDeclarationText(text, path);
    SysFree(text);
    return 1;
}

void CScriptVariables::LoadDeclarationText(const char* text, const char* path)
{
    Clear();
    CTextParser parser;
    if (parser.OpenMemory(text) != 0)
        return;
    char token[MAX_TEXT + 1];
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        const int type = DeclaredType(token);
        if (type < 0)
            continue;
        char name[MAX_TEXT + 1];
        if (parser.GetToken(name, sizeof(name)) != 0)
            return;
        int32_t number = 0;
        double real = 0.0;
        char string[MAX_TEXT + 1];
        int read = 0;
        if (type == VAR_INT || type == VAR_DWORD)
            read = parser.GetInt(&number);
        else if (type == VAR_FLOAT)
            read = parser.GetDouble(&real);
        else
            read = parser.GetString(string, sizeof(string));
        if (read == -2)
            return;
        if (read != 0)
            continue; // the token that did not read is scanned next
        if (Find(name) != nullptr)
        {
            // The box shows at most MAX_TEXT characters.
            const std::string text = std::string("Duplicating declaration of '") + name + "' in file " +
                                     (path != nullptr ? path : "");
            char message[MAX_TEXT + 1];
            CopyCut(message, sizeof(message), text.c_str());
            ClientShowMessage("Error", message, MESSAGE_ERROR);
            continue;
        }
        if (Create(name, type, 0.0) < 0)
            continue;
        if (type == VAR_INT)
            SetNumber(name, static_cast<double>(number));
        else if (type == VAR_DWORD)
            SetNumber(name, static_cast<double>(static_cast<uint32_t>(number)));
        else if (type == VAR_FLOAT)
            SetNumber(name, real);
        else
            SetString(name, string);
    }
}

void CScriptVariables::Save(CMemStream* stream) const
{
    const char** names = nullptr;
    uintptr_t* values = nullptr;
    const uint32_t count = m_names.GetAll(&names, &values);
    stream->WriteLong(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* variable = reinterpret_cast<const SScriptVariable*>(values[i]);
        stream->WriteLong(variable->m_type);
        stream->WriteString(names[i]);
        if (variable->m_type == VAR_STRING)
        {
            stream->WriteString(variable->m_text);
            continue;
        }
        uint8_t bytes[8];
        const uint64_t bits = std::bit_cast<uint64_t>(variable->m_value);
        StoreU32(bytes, static_cast<uint32_t>(bits));
        StoreU32(bytes + 4, static_cast<uint32_t>(bits >> 32));
        stream->Write(bytes, 8);
    }
    CStrHash::FreeKeyValueArrays(&names, &values, count);
}

int CScriptVariables::Load(CMemStream* stream)
{
    if (stream->GetData() == nullptr || stream->GetPosition() > stream->GetSize())
        return 0;
    CByteReader reader(stream->GetData() + stream->GetPosition(), stream->GetSize() - stream->GetPosition());
    uint32_t count = 0;
    bool whole = reader.ReadU32(count);
    for (uint32_t i = 0; whole && i < count; ++i)
    {
        uint32_t type = 0;
        char name[MAX_TEXT + 1];
        // A type of no known size leaves nothing to find the next record by.
        whole = reader.ReadU32(type) && type <= VAR_STRING && ReadText(reader, name);
        if (!whole)
            break;
        if (type == VAR_STRING)
        {
            char text[MAX_TEXT + 1];
            whole = ReadText(reader, text);
            if (!whole)
                break;
            Create(name, VAR_STRING, 0.0);
            SetString(name, text);
            continue;
        }
        uint32_t low = 0;
        uint32_t high = 0;
        whole = reader.ReadU32(low) && reader.ReadU32(high);
        if (!whole)
            break;
        Create(name, static_cast<int32_t>(type), 0.0);
        SetNumber(name, std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low));
    }
    stream->Seek(static_cast<int32_t>(stream->GetPosition() + reader.Position()), 0);
    return whole ? 1 : 0;
}
