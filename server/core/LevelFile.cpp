// The server's reading of a location's settings script: the object sections, the
// entrance points and the cell groups, and the level's two core scripts.
//
// The script is read token by token behind its first "pack:" (sections before it
// are not read on a fresh load). "persons:", "triggers:" and "doors:" hold objects,
// each begun by "name:" and read by the object itself; "points_entrance:" holds
// `name: "N" { position X Y direction "D" }` records; "cell_groups:" holds
// `name: "N" { cell_K: X Y ... }` records. A token beginning with "}" ends a section.
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/Script.h"
#include "runtime/api/LocationMap.h"
#include "server/core/Level.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ObjectTable.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerSettings.h"
#include "server/core/Weather.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* DIRECTION_NAMES[8] = {"UP",   "UP_LEFT",    "LEFT",  "DOWN_LEFT",
                                            "DOWN", "DOWN_RIGHT", "RIGHT", "UP_RIGHT"};

// The path of the level's settings script, by the kind of game.
std::string SefPath(const char* name)
{
    return FormatTemp(IsMultiplayerGame() ? "levels\\multiplayer\\%s\\%s.sef" : "levels\\single\\%s\\%s.sef",
                      name, name);
}

// Loads the settings script and reads past its first "pack:" and the quoted name.
void OpenSef(CScript& script, const char* name)
{
    const std::string path = SefPath(name);
    if (!script.LoadFile(path.c_str()))
        throw CException(FormatTemp("Can't open file '%s'", path.c_str()));
    script.FindToken("pack:", 1, 1);
    script.GetQuotedString('"');
}

bool EndsSection(const char* token)
{
    return token[0] == '}';
}
} // namespace

int32_t ParseDirection(const char* name)
{
    for (int32_t i = 0; i < 8; ++i)
        if (std::strcmp(name, DIRECTION_NAMES[i]) == 0)
            return i;
    return 0;
}

void CLevel::Load(const char* name)
{
    g_pLocation->Load(name);
    g_pPathFinder->Init(g_pLocation);
    if (g_pWeather != nullptr)
        g_pWeather->LevelEntered(static_cast<int32_t>(g_pLocation->GetWeather()));
    CScript script;
    try
    {
        OpenSef(script, name);
        char token[CScript::BUFFER_SIZE];
        for (;;)
        {
            script.GetToken(token, 0);
            if (script.AtEnd() && token[0] == '\0')
                break;
            if (std::strcmp(token, "persons:") == 0)
                ReadObjectList(&script, OBJECT_PERSON);
            else if (std::strcmp(token, "points_entrance:") == 0)
                ReadEntrances(&script);
            else if (std::strcmp(token, "cell_groups:") == 0)
                ReadCellGroups(&script);
            else if (std::strcmp(token, "triggers:") == 0)
                ReadObjectList(&script, OBJECT_TRIGGER);
            else if (std::strcmp(token, "doors:") == 0)
                ReadObjectList(&script, OBJECT_DOOR);
        }
    }
    catch (...)
    {
        script.Free();
        throw;
    }
    script.Free();
}

void CLevel::ReadObjectList(CScript* script, int32_t type)
{
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script->GetToken(token, 0);
        if (EndsSection(token) || (script->AtEnd() && token[0] == '\0'))
            return;
        if (std::strcmp(token, "name:") != 0)
            continue;
        // The definition that follows can only be read by its object: a kind the
        // library cannot make yet leaves the rest of the file unreadable.
        CServerObject* object = CreateServerObject(type);
        if (object == nullptr)
            throw CException(FormatTemp("Can't create object of type %d", type));
        const int32_t id = m_objects.AllocId();
        object->m_state.m_id = id;
        try
        {
            object->ReadFromLevel(script, id);
        }
        catch (...)
        {
            // A broken definition leaves the object outside the table: it goes.
            m_objects.Discard(object, id, false);
            throw;
        }
        // With all 256 ids in use the object has been read and goes again.
        if (id < 0 || !m_objects.Register(id, object))
        {
            m_objects.Discard(object, id, false);
            continue;
        }
        // Persons start with full hit points and mana.
        if (CPerson* person = CPerson::FromObject(object))
            person->RestoreVitals();
    }
}

void CLevel::ReadEntrances(CScript* script)
{
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script->GetToken(token, 0);
        if (EndsSection(token) || (script->AtEnd() && token[0] == '\0'))
            return;
        if (std::strcmp(token, "name:") != 0)
            continue;
        const SText260 name = script->GetQuotedString('"');
        script->ExpectToken("{");
        script->ExpectToken("position");
        SEntrancePoint point;
        point.x = script->GetInt();
        point.y = script->GetInt();
        script->ExpectToken("direction");
        point.direction = ParseDirection(script->GetQuotedString('"').c_str());
        script->ExpectToken("}");
        if (m_entranceCount >= m_entranceCapacity)
            continue;
        m_entrances[m_entranceCount] = point;
        m_entranceNames.Set(name.c_str(), static_cast<uintptr_t>(m_entranceCount));
        ++m_entranceCount;
    }
}

void CLevel::ReadCellGroups(CScript* script)
{
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script->GetToken(token, 0);
        if (EndsSection(token) || (script->AtEnd() && token[0] == '\0'))
            return;
        if (std::strcmp(token, "name:") != 0)
            continue;
        const SText260 name = script->GetQuotedString('"');
        script->ExpectToken("{");
        // A group of a known name replaces the old one, which is freed; past the
        // ceiling new names are read and ignored.
        SCellGroup* group = nullptr;
        uintptr_t old = 0;
        const bool known = m_cellGroups.Lookup(name.c_str(), &old) != 0;
        if (known || static_cast<int32_t>(m_cellGroups.Count()) < MAX_CELL_GROUPS)
            group = SYS_NEW SCellGroup;
        if (group != nullptr)
        {
            if (known)
                delete reinterpret_cast<SCellGroup*>(old);
            m_cellGroups.Set(name.c_str(), reinterpret_cast<uintptr_t>(group));
        }
        for (;;)
        {
            script->GetToken(token, 0);
            if (EndsSection(token) || (script->AtEnd() && token[0] == '\0'))
                break;
            if (std::strncmp(token, "cell_", 5) != 0)
                continue;
            SCellPoint cell;
            cell.x = script->GetInt();
            cell.y = script->GetInt();
            if (group != nullptr && group->count < group->capacity)
                group->cells[group->count++] = cell;
        }
    }
}

void CLevel::ReadSectionsForRestore(const char* name)
{
    CScript script;
    try
    {
        OpenSef(script, name);
        if (script.FindToken("points_entrance:", 1, 1))
            ReadEntrances(&script);
        if (script.FindToken("cell_groups:", 1, 1))
            ReadCellGroups(&script);
    }
    catch (...)
    {
        script.Free();
        throw;
    }
    script.Free();
}
