// Families 02 (magic effects placed in the location) and 03 (the world and the
// location): level changes, titles, the tribes' relations, dialogs and the
// visibility of animated objects.
#include "runtime/FormatTemp.h"
#include "runtime/api/VarTable.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptBuiltins.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

#include <cstring>
#include <string>

namespace
{
using namespace builtins;

// Lasting effects placed at a point and stopped by their name, and a spell
// launched from the level's origin toward a point (pixels).
double Builtin_LE_CastEffect()
{
    if (ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, VAR_INT, -1) && g_pGameServer != nullptr)
        g_pGameServer->CastEffect(TextArg(0), TextArg(1), g_scriptArgs[2].m_int, g_scriptArgs[3].m_int);
    return 0.0;
}

double Builtin_LE_DelEffect()
{
    // Stopping goes by name alone; no position is given, unlike when the effect was placed.
    if (ScriptCheckArgs(VAR_STRING, -1) && g_pGameServer != nullptr)
        g_pGameServer->StopMagicByName(TextArg(0));
    return 0.0;
}

double Builtin_LE_CastMagic()
{
    if (ScriptCheckArgs(VAR_STRING, VAR_INT, VAR_INT, -1) && g_pGameServer != nullptr)
        g_pGameServer->CastMagic(TextArg(0), nullptr, nullptr, 0, g_scriptArgs[1].m_int, g_scriptArgs[2].m_int, 0,
                                 0);
    return 0.0;
}

double Builtin_WD_LoadArea()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    // The location names the level's folder: a name that climbs out of the levels
    // would end the program when the map loads.
    const char* location = TextArg(0);
    if (g_pGameServer == nullptr || !RequirePlainName("WD_LoadArea", location))
        return 0.0;
    // The entrance is set before the map command is queued, so it is already known when the level
    // change is carried out. Both follow the name check, so a refused location leaves the entrance
    // alone as well.
    g_pGameServer->Clients().SetNextSpawnEntrance(TextArg(1));
    QueueLine((std::string("map ") + location).c_str());
    return 0.0;
}

double Builtin_WD_SetCellsGroupFlag()
{
    ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1);
    return 0.0;
}

// Both tribe names are turned into ids and the third text into a relation; the first name is the
// first side passed to SetRelation.
double Builtin_RS_SetTribesRelation()
{
    if (ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_STRING, -1) && g_pTribes != nullptr)
        g_pTribes->SetRelation(g_pTribes->GetTribeId(TextArg(0)), g_pTribes->GetTribeId(TextArg(1)),
                               static_cast<ERelation>(ParseRelation(TextArg(2))));
    return 0.0;
}

double Builtin_RS_GetTribesRelation()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    // Without a tribes object the answer is NEUTRAL, so a script sees tribes that are neither
    // friends nor enemies.
    if (g_pTribes == nullptr)
        return NEUTRAL;
    return g_pTribes->GetRelation(g_pTribes->GetTribeId(TextArg(0)), g_pTribes->GetTribeId(TextArg(1)));
}

// Opens a dialog between the hero and the first object of the given name. The dialog name and the
// hero are checked before the search, so a failure there ends the call without a look at the
// objects.
double Builtin_RS_StartDialog()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) || g_pGameServer == nullptr)
        return 0.0;
    const char* name = TextArg(0);
    const char* dialog = TextArg(1);
    // The dialog's name becomes its source's file name.
    if (!RequirePlainName("RS_StartDialog", dialog))
        return 0.0;
    const CPerson* hero = Hero();
    if (hero == nullptr)
        return 0.0;
    CObjectTable& objects = g_pGameServer->Objects();
    for (int32_t id = objects.First(); id >= 0; id = objects.Next(id))
    {
        // Every kind of object counts here, not just persons and trigger zones as in
        // RS_PersonTransferItemI, so a technical name shared by two objects leads to whichever
        // comes first in the table.
        if (std::strcmp(objects.Get(id)->m_techName.c_str(), name) == 0)
        {
            if (g_pDialogServer != nullptr)
                g_pDialogServer->OpenDialog(hero->m_state.m_id, id, dialog);
            // The search ends at the first match even when there is no dialog server, so an
            // existing object is never reported as missing.
            return 0.0;
        }
    }
    ReportMissing("RS_StartDialog", "object", name);
    return 0.0;
}

double Builtin_WD_SetVisible()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1))
        return 0.0;
    // The name is one word of the queued line: blanks or a line end would hand
    // the console words of the script's choosing.
    const char* name = TextArg(0);
    // A name such as "gate 1" would turn the line into "set_anim_object_visibility gate 1 0",
    // where the console reads 1 as the value and a stray 0 after it. The length limit keeps the
    // formatted line bounded.
    if (!IsSingleWord(name) || std::strlen(name) > MAX_NAME)
    {
        ReportRefused("WD_SetVisible", name, "a single word");
        return 0.0;
    }
    QueueLine(FormatTemp("set_anim_object_visibility %s %d", name, g_scriptArgs[1].m_int));
    return 0.0;
}

// The game is not ended inside this call: the number goes into a console line, and the script
// carries on until the console runs it.
double Builtin_C_FINISHED()
{
    if (ScriptCheckArgs(VAR_INT, -1))
        QueueLine(FormatTemp("ch_finish_game %d", g_scriptArgs[0].m_int));
    return 0.0;
}

double Builtin_WD_TitlesAndLoadArea()
{
    if (!ScriptCheckArgs(VAR_INT, VAR_STRING, VAR_STRING, -1) || g_pGameServer == nullptr)
        return 0.0;
    // A refused location stops the titles too, so they are never shown without a map to follow.
    // The check is the same as in WD_LoadArea, but the level change is left to the end sequence
    // instead of a queued line.
    if (RequirePlainName("WD_TitlesAndLoadArea", TextArg(1)))
        g_pGameServer->EndSequence().StartTitlesThenMap(g_scriptArgs[0].m_int, TextArg(1), TextArg(2));
    return 0.0;
}

// The counterpart of C_FINISHED with titles first: both numbers go to the end sequence, and no
// console line is queued here.
double Builtin_C_TitlesAndFINISHED()
{
    if (ScriptCheckArgs(VAR_INT, VAR_INT, -1) && g_pGameServer != nullptr)
        g_pGameServer->EndSequence().StartTitlesThenFinish(g_scriptArgs[0].m_int, g_scriptArgs[1].m_int);
    return 0.0;
}
} // namespace

// Two families are registered together: the LE_ calls under 02, and the rest under 03 with
// numbering that starts again from zero.
void ScriptRegisterWorldBuiltins()
{
    ScriptRegisterBuiltin("LE_CastEffect", 0x02000000, Builtin_LE_CastEffect);
    ScriptRegisterBuiltin("LE_DelEffect", 0x02000001, Builtin_LE_DelEffect);
    ScriptRegisterBuiltin("LE_CastMagic", 0x02000002, Builtin_LE_CastMagic);
    ScriptRegisterBuiltin("WD_LoadArea", 0x03000000, Builtin_WD_LoadArea);
    ScriptRegisterBuiltin("WD_SetCellsGroupFlag", 0x03000001, Builtin_WD_SetCellsGroupFlag);
    ScriptRegisterBuiltin("RS_SetTribesRelation", 0x03000002, Builtin_RS_SetTribesRelation);
    ScriptRegisterBuiltin("RS_GetTribesRelation", 0x03000003, Builtin_RS_GetTribesRelation);
    ScriptRegisterBuiltin("RS_StartDialog", 0x03000004, Builtin_RS_StartDialog);
    ScriptRegisterBuiltin("WD_SetVisible", 0x03000005, Builtin_WD_SetVisible);
    ScriptRegisterBuiltin("C_FINISHED", 0x03000006, Builtin_C_FINISHED);
    ScriptRegisterBuiltin("WD_TitlesAndLoadArea", 0x03000007, Builtin_WD_TitlesAndLoadArea);
    ScriptRegisterBuiltin("C_TitlesAndFINISHED", 0x03000008, Builtin_C_TitlesAndFINISHED);
}
