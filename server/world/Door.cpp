// Doors: their level definition and stored record, their binding to the map's door
// block and cell groups, the script that may refuse a change, and the approach
// cells persons walk to.
#include "server/world/Door.h"

#include "runtime/MemStream.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/LevelFile.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptVariables.h"

#include <cstring>
#include <string>

namespace
{
// The map group's element of a door description.
constexpr int32_t DESCRIPTION_GROUP = 3;
constexpr uint32_t BLOCKING_BITS[2] = {CELL_BLOCKS_WALKING, CELL_BLOCKS_SIGHT};

SText260 ReadText(CMemStream* stream)
{
    char text[260];
    stream->ReadString(text, sizeof(text));
    return SText260(text);
}

SCellGroup* FindLevelGroup(const char* name)
{
    if (g_pGameServer == nullptr || name[0] == '\0')
        return nullptr;
    return g_pGameServer->Level().FindCellGroup(name);
}
} // namespace

CDoor* CDoor::FromObject(CServerObject* object)
{
    if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_DOOR)
        return nullptr;
    return dynamic_cast<CDoor*>(object);
}

void CDoor::ReadFromLevel(CScript* script, int32_t id)
{
    m_state.m_id = id;
    const auto readKey = [&](const char* key)
    {
        if (std::strcmp(key, "literary_name_open") == 0)
            m_state.m_values[0] = script->GetInt();
        else if (std::strcmp(key, "literary_name_close") == 0)
            m_state.m_values[1] = script->GetInt();
        else if (std::strcmp(key, "script_name") == 0)
            m_scriptName = script->GetQuotedString('"');
        else if (std::strcmp(key, "cells_name") == 0)
            m_cellsName = script->GetQuotedString('"');
        else if (std::strcmp(key, "is_opened") == 0)
            m_state.m_animation = script->GetInt();
        else if (std::strcmp(key, "is_inversed") == 0)
            m_state.m_direction = script->GetInt();
    };
    ReadLevelEntry(script, readKey);
    Init();
}

void CDoor::Save(CMemStream* stream)
{
    stream->WriteString(m_techName.c_str());
    stream->WriteLong(m_state.m_values[0]);
    stream->WriteLong(m_state.m_values[1]);
    stream->WriteString(m_scriptName.c_str());
    stream->WriteString(m_cellsName.c_str());
    stream->WriteLong(m_state.m_animation);
    stream->WriteLong(m_state.m_direction);
}

void CDoor::Load(CMemStream* stream, int32_t id)
{
    m_state.m_id = id;
    m_techName = ReadText(stream);
    m_state.m_values[0] = stream->ReadLong(-1);
    m_state.m_values[1] = stream->ReadLong(-1);
    m_scriptName = ReadText(stream);
    m_cellsName = ReadText(stream);
    m_state.m_animation = stream->ReadLong(-1);
    m_state.m_direction = stream->ReadLong(-1);
    Init();
}

void CDoor::Init()
{
    m_state.m_type &= ~0x200;
    m_cellGroup = -1;
    m_pDoorRecord = nullptr;
    m_state.m_hSprite = g_pLocation != nullptr ? g_pLocation->FindDoor(m_techName.c_str()) : -1;
    if (m_state.m_hSprite >= 0)
    {
        m_pDoorRecord = g_pLocation->GetDoor(m_state.m_hSprite);
        if (m_pDoorRecord != nullptr)
            m_cellGroup = g_pLocation->FindCellGroup(m_pDoorRecord->m_texts[DESCRIPTION_GROUP].c_str());
    }
    m_pApproachCells = FindLevelGroup(m_cellsName.c_str());
    if (!IsBound())
    {
        // An index of -1 would reach outside the map's tables: the door blocks
        // nothing, and its state still goes into the stores as it came.
        ClientPrint(m_state.m_hSprite < 0 ? "Door \"%s\": the level map has no such door"
                                          : "Door \"%s\": the level map lacks the door's cell group",
                    m_techName.c_str());
        return;
    }
    m_state.m_type |= 0x200;
    SetOpen(m_state.m_animation);
}

void CDoor::SetOpen(int32_t open)
{
    m_state.m_animation = open;
    if (!IsBound())
        return;
    for (uint32_t bits : BLOCKING_BITS)
    {
        if (open == 0)
            g_pLocation->SetGroupFlags(m_cellGroup, bits);
        else
            g_pLocation->ClearGroupFlags(m_cellGroup, bits);
    }
}

int32_t CDoor::MayToggle()
{
    CScriptVariables* vars = g_pScriptVars;
    if (g_pGameServer != nullptr && g_pGameServer->IsTurnBased())
    {
        if (vars != nullptr)
            vars->SetNumber("bOpenDoor", 1.0);
        return 0;
    }
    if (m_scriptName.m_length == 0)
        return 1;
    if (vars == nullptr)
        return 1;
    vars->SetNumber("bStateDoor", static_cast<double>(m_state.m_animation));
    vars->SetNumber("bOpenDoor", 1.0);
    // The name comes from the level or a savegame: anything but one plain file
    // name of the level's scripts folder is taken as a file that is not there.
    if (!IsPlainPathComponent(m_scriptName.c_str(), 259))
    {
        if (!m_scriptNameReported)
            ClientPrint("Door \"%s\": script name \"%s\" is not a file name", m_techName.c_str(),
                        m_scriptName.c_str());
        m_scriptNameReported = true;
    }
    else if (g_pLocation != nullptr)
    {
        const std::string path = std::string(g_pLocation->GetFolder()) + "\\scripts\\" + m_scriptName.c_str();
        CDialogScript::RunFile(path.c_str(), vars);
    }
    return static_cast<int32_t>(vars->GetNumber("bOpenDoor"));
}

void CDoor::GetNearestApproachCell(SCellPoint* out, int32_t x, int32_t y)
{
    out->x = -1;
    out->y = -1;
    // The settings script may list the groups after the doors: a fresh level finds
    // them only once it is read whole.
    if (m_pApproachCells == nullptr)
        m_pApproachCells = FindLevelGroup(m_cellsName.c_str());
    if (m_pApproachCells == nullptr)
        return;
    int64_t best = 16777215;
    const int32_t count =
        m_pApproachCells->count < SCellGroup::CAPACITY ? m_pApproachCells->count : SCellGroup::CAPACITY;
    for (int32_t i = 0; i < count; ++i)
    {
        const SCellPoint& cell = m_pApproachCells->cells[i];
        const int64_t dx = cell.x - x;
        const int64_t dy = cell.y - y;
        const int64_t distance = dx * dx + dy * dy;
        if (distance < best)
        {
            best = distance;
            *out = cell;
        }
    }
}
