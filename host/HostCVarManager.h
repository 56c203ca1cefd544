// The host's console-variable manager: the records by name in a 256-bucket hash.
#pragma once

#include "runtime/StrHash.h"
#include "runtime/api/CVarManager.h"

// Keeps console variables as CCVar records filed by name, behind the interface that game code and
// console commands call, while the command system holds pointers to the same records for lines
// typed at the console.
class CHostCVarManager final : public CCVarManager
{
  public:
    CHostCVarManager();
    ~CHostCVarManager() override;
    // A copy would hold the same raw record pointers in a second table.
    CHostCVarManager(const CHostCVarManager&) = delete;
    CHostCVarManager& operator=(const CHostCVarManager&) = delete;

    int32_t SetInt(const char* name, int32_t value, uint32_t flags) override;
    int32_t SetFloat(const char* name, float value, uint32_t flags) override;
    // A console line does not pass through here: Execute checks its gates, then writes to the
    // record directly.
    int32_t SetString(const char* name, const char* text, uint32_t flags) override;
    CCVar* CreateFloat(const char* name, float value, uint32_t flags) override;
    CCVar* CreateInt(const char* name, int32_t value, uint32_t flags) override;
    CCVar* CreateString(const char* name, const char* text, uint32_t flags) override;
    // The record goes, and with it the console's entry for the name.
    int32_t Remove(const char* name) override;
    const char* GetString(const char* name) override;
    float GetFloat(const char* name) override;
    // The "bind" command passes its second argument here as a name, so the number it binds is a
    // variable's value.
    int32_t GetInt(const char* name) override;

    CCVar* Find(const char* name) const;

  private:
    CCVar* Adopt(const char* name, CCVar* record);
    template <typename T> CCVar* CreateOnce(const char* name, T value, uint32_t flags);
    template <typename T> int32_t SetOrCreate(const char* name, T value, uint32_t flags);

    // A registered record must keep its address: freeing it before its console entry goes would
    // leave Execute a dangling pointer.
    CStrHash m_vars; // name -> CCVar*
};
