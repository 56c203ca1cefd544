// scriptc: compiles a dialog source into its compiled dialog the way the dialog
// server does, against the variables of an optional declarations file, and
// prints every compile error with its line and every call of an unknown name.
//
//   scriptc <source> <out.cs> [declarations]
//
// Exit status: 0 when the image was written without a complaint, 1 when it was
// written with complaints or could not be written, 2 for wrong arguments.
#include "platform/Path.h"
#include "platform/ReadOnlyFile.h"
#include "runtime/Services.h"
#include "runtime/api/MemoryManager.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptVariables.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
class CHeap final : public IMemoryManager
{
  public:
    int Shutdown() override { return 0; }
    void* Alloc(uint32_t size, const char*, int) override { return std::malloc(size != 0 ? size : 1); }
    bool Free(void* block) override
    {
        std::free(block);
        return true;
    }
};

class CPrintingSink final : public IScriptCompileSink
{
  public:
    explicit CPrintingSink(const char* source) : m_source(source) {}
    void OnCompileError(int32_t line, const char* message) override
    {
        std::fprintf(stderr, "%s:%d: %s\n", m_source, line, message);
        ++m_complaints;
    }
    void OnUnknownBuiltin(int32_t line, const char* name) override
    {
        std::fprintf(stderr, "%s:%d: unknown built-in function %s\n", m_source, line, name);
        ++m_complaints;
    }
    int Complaints() const { return m_complaints; }

  private:
    const char* m_source;
    int m_complaints = 0;
};

// The whole file, false when it cannot be read.
bool ReadWhole(const char* path, std::string& out)
{
    const std::string disk = plat::ResolveExistingPath(path);
    const int file = disk.empty() ? -1 : plat::OpenReadOnly(disk.c_str());
    if (file < 0)
        return false;
    const int64_t length = plat::ReadOnlyLength(file);
    bool whole = length >= 0;
    if (whole)
        out.resize(static_cast<std::size_t>(length));
    for (int64_t read = 0; whole && read < length;)
    {
        const int64_t got = plat::ReadAt(file, static_cast<uint64_t>(read), out.data() + read,
                                         static_cast<std::size_t>(length - read));
        whole = got > 0;
        read += got;
    }
    plat::CloseReadOnly(file);
    return whole;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: scriptc <source> <out.cs> [declarations]\n");
        return 2;
    }
    CHeap heap;
    g_pMemoryManager = &heap;
    ScriptRegisterBuiltins();
    int status = 0;
    {
        CScriptVariables vars;
        std::string declarations;
        if (argc == 4 && !ReadWhole(argv[3], declarations))
        {
            std::fprintf(stderr, "scriptc: can't read %s\n", argv[3]);
            status = 1;
        }
        else
        {
            if (argc == 4)
                vars.LoadDeclarationText(declarations.c_str(), argv[3]);
            CPrintingSink sink(argv[1]);
            SetScriptCompileSink(&sink);
            if (!CDialogScript::CompileFile(argv[1], argv[2], &vars, nullptr, nullptr))
            {
                std::fprintf(stderr, "scriptc: can't compile %s into %s\n", argv[1], argv[2]);
                status = 1;
            }
            else if (sink.Complaints() != 0)
                status = 1;
            SetScriptCompileSink(nullptr);
        }
    }
    ScriptFreeBuiltins();
    g_pMemoryManager = nullptr;
    return status;
}
