// The engine table the server tests bind Server's code to: a counting memory
// manager and a create-once console-variable manager, made in code, so the tests
// never link the host.
#pragma once

#include "CountingManager.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/EngineApi.h"

#include <map>
#include <memory>
#include <string>

class CFakeCVarManager final : public CCVarManager
{
  public:
    int32_t SetInt(const char* name, int32_t value, uint32_t flags) override;
    int32_t SetFloat(const char* name, float value, uint32_t flags) override;
    int32_t SetString(const char* name, const char* text, uint32_t flags) override;
    CCVar* CreateFloat(const char* name, float value, uint32_t flags) override;
    CCVar* CreateInt(const char* name, int32_t value, uint32_t flags) override;
    CCVar* CreateString(const char* name, const char* text, uint32_t flags) override;
    int32_t Remove(const char* name) override;
    const char* GetString(const char* name) override;
    float GetFloat(const char* name) override;
    int32_t GetInt(const char* name) override;

    CCVar* Find(const char* name) const;

  private:
    std::map<std::string, std::unique_ptr<CCVar>> m_vars;
};

// A zeroed engine table with the fakes in words 4 and 35; tests fill other words.
class CFakeEngine
{
  public:
    CFakeEngine();
    ~CFakeEngine();
    SEngineApi m_engine{};
    CCountingManager m_memory;
    CFakeCVarManager m_cvars;
};
