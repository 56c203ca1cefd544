// The console-variable manager: records by name, made with the allocation
// operator and owned here until Remove or the manager's end.
#include "host/CVarManager.h"

#include "host/CmdSystem.h"
#include "net/NameRegistry.h"
#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/Services.h"

// Keeps console variables in a string-keyed table whose values are CCVar pointers cast to
// integers, with 0 meaning no record. The create calls return a record that already exists and
// otherwise pass a new one to Adopt, which stores it and then announces it. The set calls change
// an existing record or fall back to creating one. Pointers handed out stay owned here and end
// with Remove or the destructor.
CHostCVarManager::CHostCVarManager() : m_vars(8) {}

CHostCVarManager::~CHostCVarManager()
{
    uintptr_t* values = nullptr;
    uint32_t count = m_vars.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
        delete reinterpret_cast<CCVar*>(values[i]);
    // Frees only the array that GetValues filled; the records themselves went in the loop above.
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    m_vars.Clear();
}

CCVar* CHostCVarManager::Find(const char* name) const
{
    return reinterpret_cast<CCVar*>(m_vars.Get(name, 0));
}

CCVar* CHostCVarManager::Adopt(const char* name, CCVar* record)
{
    // A null record stops here, before the table or the command system can receive it.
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
    // Only replicated variables reach the name registry, as the text in m_value, whichever
    // constructor built the record.
    if ((record->m_flags & CVAR_REPLICATED) && g_pNameRegistry != nullptr)
        g_pNameRegistry->SetSyncedVar(name, record->m_value);
    return record;
}

CCVar* CHostCVarManager::CreateFloat(const char* name, float value, uint32_t flags)
{
    if (name == nullptr)
        return nullptr;
    // An existing record wins: with 1.0 stored, a create call with 2.0 returns it still at 1.0,
    // and the new flags are ignored.
    if (CCVar* existing = Find(name))
        return existing;
    return Adopt(name, SYS_NEW CCVar(name, value, flags));
}

CCVar* CHostCVarManager::CreateInt(const char* name, int32_t value, uint32_t flags)
{
    if (name == nullptr)
        return nullptr;
    if (CCVar* existing = Find(name))
        return existing;
    return Adopt(name, SYS_NEW CCVar(name, value, flags));
}

CCVar* CHostCVarManager::CreateString(const char* name, const char* text, uint32_t flags)
{
    if (name == nullptr)
        return nullptr;
    if (CCVar* existing = Find(name))
        return existing;
    return Adopt(name, SYS_NEW CCVar(name, text, flags));
}

int32_t CHostCVarManager::SetInt(const char* name, int32_t value, uint32_t flags)
{
    if (CCVar* record = Find(name))
    {
        record->SetInt(value);
        return 1;
    }
    // The result is not checked, so 0 means no record was there before, not that one exists now.
    CreateInt(name, value, flags);
    return 0;
}

int32_t CHostCVarManager::SetFloat(const char* name, float value, uint32_t flags)
{
    if (CCVar* record = Find(name))
    {
        record->SetFloat(value);
        return 1;
    }
    CreateFloat(name, value, flags);
    return 0;
}

int32_t CHostCVarManager::SetString(const char* name, const char* text, uint32_t flags)
{
    if (CCVar* record = Find(name))
    {
        record->SetString(text);
        return 1;
    }
    CreateString(name, text, flags);
    return 0;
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
    // The entry goes before the record, so Find cannot return a destroyed one.
    m_vars.Remove(name);
    delete record;
    return 1;
}

const char* CHostCVarManager::GetString(const char* name)
{
    CCVar* record = Find(name);
    // The text belongs to the record, so the pointer must not outlive it.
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
    // A missing name reads the same as a stored 0.
    return record != nullptr ? record->m_nValue : 0;
}
