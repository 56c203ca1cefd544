// The console-variable manager: records by name, made with the allocation
// operator and owned here until Remove or the manager's end.
#include "host/HostCVarManager.h"

#include "host/HostCmdSystem.h"
#include "net/NameRegistry.h"
#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/Services.h"

CHostCVarManager::CHostCVarManager() : m_vars(8) {}

CHostCVarManager::~CHostCVarManager()
{
    DeleteValuesAndClear<CCVar>(m_vars);
}

CCVar* CHostCVarManager::Find(const char* name) const
{
    return reinterpret_cast<CCVar*>(m_vars.Get(name, 0));
}

CCVar* CHostCVarManager::Adopt(const char* name, CCVar* record)
{
    if (record == nullptr)
        return nullptr;
    m_vars.Set(name, reinterpret_cast<uintptr_t>(record));
    if (Find(name) != record)
    {
        // The table could not take the name: the record would be unreachable.
        delete record;
        return nullptr;
    }
    if (g_pCmdSystem != nullptr)
        g_pCmdSystem->RegisterVariable(name, record);
    if ((record->m_flags & CVAR_REPLICATED) && g_pNameRegistry != nullptr)
        g_pNameRegistry->SetSyncedVar(name, record->m_value);
    return record;
}

// The three value forms take one path each through Create and Set; these pick the
// record's setter by the form.
namespace
{
void Assign(CCVar& record, int32_t value)
{
    record.SetInt(value);
}

void Assign(CCVar& record, float value)
{
    record.SetFloat(value);
}

void Assign(CCVar& record, const char* text)
{
    record.SetString(text);
}
} // namespace

template <typename T> CCVar* CHostCVarManager::CreateOnce(const char* name, T value, uint32_t flags)
{
    if (name == nullptr)
        return nullptr;
    if (CCVar* existing = Find(name))
        return existing;
    return Adopt(name, SYS_NEW CCVar(name, value, flags));
}

// 1 when the record was there and took the value; 0 when it is made now (or cannot be).
template <typename T> int32_t CHostCVarManager::SetOrCreate(const char* name, T value, uint32_t flags)
{
    if (CCVar* record = Find(name))
    {
        Assign(*record, value);
        return 1;
    }
    CreateOnce(name, value, flags);
    return 0;
}

CCVar* CHostCVarManager::CreateFloat(const char* name, float value, uint32_t flags)
{
    return CreateOnce(name, value, flags);
}

CCVar* CHostCVarManager::CreateInt(const char* name, int32_t value, uint32_t flags)
{
    return CreateOnce(name, value, flags);
}

CCVar* CHostCVarManager::CreateString(const char* name, const char* text, uint32_t flags)
{
    return CreateOnce(name, text, flags);
}

int32_t CHostCVarManager::SetInt(const char* name, int32_t value, uint32_t flags)
{
    return SetOrCreate(name, value, flags);
}

int32_t CHostCVarManager::SetFloat(const char* name, float value, uint32_t flags)
{
    return SetOrCreate(name, value, flags);
}

int32_t CHostCVarManager::SetString(const char* name, const char* text, uint32_t flags)
{
    return SetOrCreate(name, text, flags);
}

int32_t CHostCVarManager::Remove(const char* name)
{
    CCVar* record = Find(name);
    if (record == nullptr)
        return 0;
    // The console's entry goes in the same step, so no line can reach the record
    // once it is destroyed.
    if (g_pCmdSystem != nullptr)
        HostCmdSystem()->UnregisterVariable(name, record);
    m_vars.Remove(name);
    delete record;
    return 1;
}

const char* CHostCVarManager::GetString(const char* name)
{
    CCVar* record = Find(name);
    return record != nullptr ? record->m_value : "";
}

float CHostCVarManager::GetFloat(const char* name)
{
    CCVar* record = Find(name);
    return record != nullptr ? record->m_fValue : 0.0f;
}

int32_t CHostCVarManager::GetInt(const char* name)
{
    CCVar* record = Find(name);
    return record != nullptr ? record->m_nValue : 0;
}
