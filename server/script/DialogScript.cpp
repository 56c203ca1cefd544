// Opening, running and saving scripts through their handle.
#include "server/script/DialogScript.h"

#include "platform/Path.h"
#include "platform/ReadOnlyFile.h"
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Script.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptProgram.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Turns script data into a runnable pair, an interpreter and a program, which the handle owns
// until Close. An image is loaded straight into the program, while text is compiled into it.
// Running and saving need that pair and so look at m_bOpen first. The two static functions use a
// short-lived handle of their own: one reads a text and runs it, the other reads a text and writes
// its image. Both free the text buffer they read.
int32_t CDialogScript::Open(char* data, uint32_t size, CVarTable* vars, uint8_t* phraseMarks,
                            char* phraseFiles)
{
    Close();
    if (data == nullptr || size == 0 || vars == nullptr)
        return 0;
    // The size test comes first so that the four bytes exist before they are read. Data of 1000
    // bytes is an image only if its first word is 1000.
    if (size >= 4 && LoadU32(reinterpret_cast<const uint8_t*>(data)) == size)
    {
        m_pInterpreter = SYS_NEW CScriptInterpreter;
        m_pProgram = SYS_NEW CScriptProgram;
        if (m_pInterpreter == nullptr || m_pProgram == nullptr ||
            !m_pProgram->Load(reinterpret_cast<const uint8_t*>(data), size))
        {
            // Close also serves a half-made pair: it deletes whichever object was created and
            // leaves both pointers null.
            Close();
            return 0;
        }
        m_bOpen = 1;
        return 1;
    }
    return OpenSource(data, size, vars, phraseMarks, phraseFiles);
}

int32_t CDialogScript::OpenSource(char* data, uint32_t size, CVarTable* vars, uint8_t* phraseMarks,
                                  char* phraseFiles)
{
    Close();
    if (data == nullptr || size == 0 || vars == nullptr)
        return 0;
    m_pInterpreter = SYS_NEW CScriptInterpreter;
    m_pProgram = SYS_NEW CScriptProgram;
    if (m_pInterpreter == nullptr || m_pProgram == nullptr)
    {
        Close();
        return 0;
    }
    m_pInterpreter->SetSource(data);
    m_pInterpreter->SetPhraseArrays(phraseMarks, phraseFiles);
    m_pInterpreter->Compile(data, size, vars, m_pProgram, 0);
    m_bOpen = 1;
    return 1;
}

void CDialogScript::Run(CVarTable* vars)
{
    if (m_bOpen)
        m_pInterpreter->Execute(vars, m_pProgram);
}

void CDialogScript::Close()
{
    // Every opening and the destructor pass through here, so the pointers must become null or the
    // next Close would delete them twice.
    m_bOpen = 0;
    delete m_pInterpreter;
    m_pInterpreter = nullptr;
    delete m_pProgram;
    m_pProgram = nullptr;
}

int32_t CDialogScript::RunFile(const char* path, CVarTable* vars)
{
    uint32_t size = 0;
    char* text = LoadFileToMemory(path, &size);
    if (text == nullptr)
        return 0;
    // The whole text is compiled, its last character too, but never as an image:
    // these files are sources by name.
    if (size != 0)
    {
        // The block ends the handle before the text is freed, because its interpreter was given
        // the address of that text.
        CDialogScript script;
        if (script.OpenSource(text, size, vars, nullptr, nullptr))
            script.Run(vars);
    }
    SysFree(text);
    return 1;
}

int32_t CDialogScript::SaveCompiled(const char* path, const char* errorLogPath)
{
    if (!m_bOpen)
    {
        if (errorLogPath != nullptr)
        {
            // The size less one keeps the terminating zero out of the log.
            static const char kComplaint[] = "Internal error - Script wasn't opened.";
            plat::ReplaceFileContents(errorLogPath, kComplaint, sizeof(kComplaint) - 1);
        }
        return 0;
    }
    // With no path there is nothing to write, and that counts as success.
    if (path == nullptr)
        return 1;
    // The first call, with no buffer, gives the size of the image; the second fills the buffer
    // made to that size.
    std::vector<uint8_t> image(m_pProgram->Serialize(nullptr));
    m_pProgram->Serialize(image.data());
    return plat::ReplaceFileContents(path, image.data(), image.size()) ? 1 : 0;
}

int32_t CDialogScript::CompileFile(const char* sourcePath, const char* compiledPath, CVarTable* vars,
                                   uint8_t* phraseMarks, char* phraseFiles)
{
    const std::string disk = plat::ResolveExistingPath(sourcePath);
    const int file = disk.empty() ? -1 : plat::OpenReadOnly(disk.c_str());
    if (file < 0)
        return 0;
    const int64_t length = plat::ReadOnlyLength(file);
    // The limit keeps the length within the 32-bit size that Open takes. The extra byte holds the
    // terminator.
    char* text = length >= 0 && length < INT32_MAX
                     ? static_cast<char*>(SysAlloc(static_cast<std::size_t>(length) + 1))
                     : nullptr;
    int64_t read = 0;
    // A read may give fewer bytes than asked, so it goes on from where it stopped. An early end or
    // an error leaves read short of length, and the file is refused below.
    while (text != nullptr && read < length)
    {
        const int64_t got = plat::ReadAt(file, static_cast<uint64_t>(read), text + read,
                                         static_cast<std::size_t>(length - read));
        if (got <= 0)
            break;
        read += got;
    }
    plat::CloseReadOnly(file);
    if (text == nullptr || read != length)
    {
        SysFree(text);
        return 0;
    }
    text[length] = '\0';
    CDialogScript script;
    int32_t written = 0;
    // An empty source gets this far, but Open refuses a size of 0, so the result stays 0.
    if (script.Open(text, static_cast<uint32_t>(length), vars, phraseMarks, phraseFiles))
        written = script.SaveCompiled(compiledPath, nullptr);
    SysFree(text);
    return written;
}
