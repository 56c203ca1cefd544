// The level's own state: its core scripts, entrance and cell-group lookups, and
// what leaving a level clears. The settings-script readers are LevelFile.cpp.
#include "server/core/Level.h"

#include "runtime/Allocation.h"
#include "runtime/FormatTemp.h"
#include "runtime/Script.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ServerGlobals.h"
#include "server/script/ScriptVariables.h"

#include <string>

CLevel::~CLevel()
{
    FreeCellGroups();
    FreeCoreScripts();
}

void CLevel::LoadCoreScripts()
{
    FreeCoreScripts();
    const std::string local = FormatTemp("%s\\scripts\\core.scr", g_pLocation->GetFolder());
    m_pCoreTexts[0] = LoadFileToMemory(local.c_str(), &m_coreSizes[0]);
    m_pCoreTexts[1] = LoadFileToMemory("scripts\\dialogs_special\\core.scr", &m_coreSizes[1]);
    for (int i = 0; i < 2; ++i)
        m_coreScripts[i].Open(m_pCoreTexts[i], m_coreSizes[i], g_pScriptVars);
}

void CLevel::FreeCoreScripts()
{
    for (int i = 0; i < 2; ++i)
    {
        m_coreScripts[i].Close();
        SysFree(m_pCoreTexts[i]);
        m_pCoreTexts[i] = nullptr;
        m_coreSizes[i] = 0;
    }
}

bool CLevel::CountPeriodicFrame()
{
    m_frameCounter = m_periodicScripts ? m_frameCounter + 1 : 0;
    if (m_frameCounter < 20)
        return false;
    m_frameCounter = 0;
    return true;
}

void CLevel::RunCoreScripts()
{
    for (CDialogScript& script : m_coreScripts)
        script.Run(g_pScriptVars);
}

void CLevel::Clear()
{
    FreeCellGroups();
    ClearEntrances();
    FreeCoreScripts();
}

const SEntrancePoint* CLevel::FindEntrance(const char* name) const
{
    uintptr_t index = 0;
    if (!m_entranceNames.Lookup(name, &index) || static_cast<int32_t>(index) >= m_entranceCount)
        return nullptr;
    return &m_entrances[index];
}

SCellGroup* CLevel::FindCellGroup(const char* name) const
{
    // A settings script may name a group "": a person or door without a route or
    // approach cells must not take it.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    uintptr_t group = 0;
    return m_cellGroups.Lookup(name, &group) ? reinterpret_cast<SCellGroup*>(group) : nullptr;
}

void CLevel::ClearEntrances()
{
    m_entranceCount = 0;
    m_entranceNames.Clear();
}

void CLevel::FreeCellGroups()
{
    DeleteValuesAndClear<SCellGroup>(m_cellGroups);
}
