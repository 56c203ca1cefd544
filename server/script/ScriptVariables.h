// The typed variables scripts keep their state in: one table for the world
// (g_pScriptVars), read by every script, saved with the game and reached from the
// host's console. Numbers of every type are held as doubles; a string variable
// owns its text, null until it is first set.
#pragma once

#include "runtime/StrHash.h"
#include "runtime/api/VarTable.h"

#include <cstdint>

class CMemStream;

struct SScriptVariable
{
    double m_value;
    int32_t m_type; // EVarType
    char* m_text;   // string variables only; from the memory manager
};

class CScriptVariables final : public CVarTable
{
  public:
    // Names and string values of the declarations file and of a savegame.
    static constexpr uint32_t MAX_TEXT = 259;

    CScriptVariables();
    ~CScriptVariables() override;
    CScriptVariables(const CScriptVariables&) = delete;
    CScriptVariables& operator=(const CScriptVariables&) = delete;

    int32_t Delete(const char* name) override;
    const char* GetString(const char* name) override;
    int32_t GetStringChecked(const char* name, const char** text) override;
    double GetNumber(const char* name) override;
    int32_t GetNumberChecked(const char* name, double* value) override;
    int32_t GetType(const char* name) override;
    int32_t Create(const char* name, int32_t type, double value) override;
    int32_t SetNumber(const char* name, double value) override;
    int32_t SetString(const char* name, const char* text) override;

    void Clear();
    // Replaces the contents by the declarations of a file read through the host's
    // file system: 1, or 0 with the table empty when the file cannot be read.
    int LoadDeclarations(const char* path);
    // The same over a text in memory (0-terminated); the path names it in messages.
    void LoadDeclarationText(const char* text, const char* path);

    // The savegame payload (see ScriptVariables.cpp). Load adds to the table and
    // gives 0 when the payload ended early or held a record it cannot read.
    void Save(CMemStream* stream) const;
    int Load(CMemStream* stream);

    // A variable's record, null for an unknown name. The record stays valid until
    // the variable is deleted or the table cleared; both give the table a new
    // generation, a number no table of the process had before, so a holder of a
    // record can tell that it went.
    SScriptVariable* Find(const char* name) const;
    uint64_t GetGeneration() const { return m_generation; }
    uint32_t Count() const { return m_names.Count(); }

  private:
    CStrHash m_names{8};
    void NewGeneration();

    uint64_t m_generation = 0;
};

extern CScriptVariables* g_pScriptVars;
