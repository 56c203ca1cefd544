// CDialogScript: the handle through which every script of the server runs (dialogs,
// location scripts, trigger, door and use-item scripts, console tests). It opens a
// source text, which it compiles, or a compiled image, then runs it against a
// variable table any number of times, each run from the top.
#pragma once

#include <cstdint>

class CScriptInterpreter;
class CScriptProgram;
class CVarTable;

class CDialogScript
{
  public:
    CDialogScript() = default;
    ~CDialogScript() { Close(); }
    CDialogScript(const CDialogScript&) = delete;
    CDialogScript& operator=(const CDialogScript&) = delete;

    // Data whose first word equals its size is an image; anything else is source
    // text, compiled in place (its comments are blanked). 0, with the handle
    // closed, for no data, no table or a damaged image.
    int32_t Open(char* data, uint32_t size, CVarTable* vars, uint8_t* phraseMarks = nullptr,
                 char* phraseFiles = nullptr);
    void Run(CVarTable* vars);
    void Close();
    bool IsOpen() const { return m_bOpen != 0; }

    // Compiles a source file read through the host's file system and runs it once;
    // 0 when the file cannot be read. A file is always taken as source text.
    static int32_t RunFile(const char* path, CVarTable* vars);
    // Writes the open script's image to the resource path; 0 when the file cannot
    // be written. A closed handle writes its complaint to the error log when one is
    // named, and gives 0.
    int32_t SaveCompiled(const char* path, const char* errorLogPath);

    // Compiles a source file of the disk (a resource path resolved in the current
    // folder, not through the host's file system) and writes its image; 1 when the
    // source was read and the image written.
    static int32_t CompileFile(const char* sourcePath, const char* compiledPath, CVarTable* vars,
                               uint8_t* phraseMarks, char* phraseFiles);

    CScriptProgram* GetProgram() const { return m_pProgram; }

  private:
    int32_t OpenSource(char* data, uint32_t size, CVarTable* vars, uint8_t* phraseMarks, char* phraseFiles);

    uint32_t m_bOpen = 0;
    CScriptProgram* m_pProgram = nullptr;
    CScriptInterpreter* m_pInterpreter = nullptr;
};
