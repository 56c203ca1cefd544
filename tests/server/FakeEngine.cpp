// The server tests' fake engine: console variables kept in a map, memory counted.
#include "FakeEngine.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"

CCVar* CFakeCVarManager::Find(const char* name) const
{
    auto it = m_vars.find(name);
    return it != m_vars.end() ? it->second.get() : nullptr;
}

CCVar* CFakeCVarManager::CreateFloat(const char* name, float value, uint32_t flags)
{
    if (CCVar* found = Find(name))
        return found;
    return (m_vars[name] = std::make_unique<CCVar>(name, value, flags)).get();
}

CCVar* CFakeCVarManager::CreateInt(const char* name, int32_t value, uint32_t flags)
{
    if (CCVar* found = Find(name))
        return found;
    return (m_vars[name] = std::make_unique<CCVar>(name, value, flags)).get();
}

CCVar* CFakeCVarManager::CreateString(const char* name, const char* text, uint32_t flags)
{
    if (CCVar* found = Find(name))
        return found;
    return (m_vars[name] = std::make_unique<CCVar>(name, text, flags)).get();
}

int32_t CFakeCVarManager::SetInt(const char* name, int32_t value, uint32_t flags)
{
    if (CCVar* found = Find(name))
    {
        found->SetInt(value);
        return 1;
    }
    CreateInt(name, value, flags);
    return 0;
}

int32_t CFakeCVarManager::SetFloat(const char* name, float value, uint32_t flags)
{
    if (CCVar* found = Find(name))
    {
        found->SetFloat(value);
        return 1;
    }
    CreateFloat(name, value, flags);
    return 0;
}

int32_t CFakeCVarManager::SetString(const char* name, const char* text, uint32_t flags)
{
    if (CCVar* found = Find(name))
    {
        found->SetString(text);
        return 1;
    }
    CreateString(name, text, flags);
    return 0;
}

int32_t CFakeCVarManager::Remove(const char* name)
{
    return m_vars.erase(name) != 0 ? 1 : 0;
}

const char* CFakeCVarManager::GetString(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_value : "";
}

float CFakeCVarManager::GetFloat(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_fValue : 0.0f;
}

int32_t CFakeCVarManager::GetInt(const char* name)
{
    CCVar* found = Find(name);
    return found != nullptr ? found->m_nValue : 0;
}

CFakeEngine::CFakeEngine()
{
    m_engine.m_nVersion = 1;
    m_engine.m_pMemoryManager = &m_memory;
    m_engine.m_pCVarManager = &m_cvars;
}

CFakeEngine::~CFakeEngine()
{
    // The variable globals point into the map that goes with this object.
    RegisterHostCVars(nullptr);
}
