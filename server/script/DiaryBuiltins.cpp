// The diary's built-ins: each hands its names to the quest diary and gives 0,
// whether the diary took them or not.
#include "server/script/DiaryBuiltins.h"

#include "runtime/api/VarTable.h"
#include "server/core/Diary.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"

namespace
{
// Passes quest and stage names from scripts on to g_pDiary. Each function checks the argument
// types first, then that a diary exists, and otherwise does nothing. The texts are good for the
// call only, so they are handed over at once.
double Builtin_RS_QuestComplete()
{
    if (ScriptCheckArgs(VAR_STRING, -1) && g_pDiary != nullptr)
        g_pDiary->QuestComplete(g_scriptArgs[0].m_text);
    return 0.0;
}

double Builtin_RS_StageEnable()
{
    // Both texts must be there: with one argument the check fails and the diary is not touched.
    if (ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) && g_pDiary != nullptr)
        g_pDiary->StageEnable(g_scriptArgs[0].m_text, g_scriptArgs[1].m_text);
    return 0.0;
}

double Builtin_RS_QuestEnable()
{
    if (ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) && g_pDiary != nullptr)
        g_pDiary->QuestEnable(g_scriptArgs[0].m_text, g_scriptArgs[1].m_text);
    return 0.0;
}

double Builtin_RS_StageComplete()
{
    if (ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) && g_pDiary != nullptr)
        g_pDiary->StageComplete(g_scriptArgs[0].m_text, g_scriptArgs[1].m_text);
    return 0.0;
}

double Builtin_RS_StorylineQuestEnable()
{
    if (ScriptCheckArgs(VAR_STRING, -1) && g_pDiary != nullptr)
        g_pDiary->StorylineQuestEnable(g_scriptArgs[0].m_text);
    return 0.0;
}
} // namespace

// Must run after ScriptRegisterBuiltins, which frees the old maps and makes new ones: without maps
// the entries are silently skipped, and entries made earlier are lost.
void ScriptRegisterDiaryBuiltins()
{
    ScriptRegisterBuiltin("RS_QuestComplete", BUILTIN_RS_QUEST_COMPLETE, Builtin_RS_QuestComplete);
    ScriptRegisterBuiltin("RS_StageEnable", BUILTIN_RS_STAGE_ENABLE, Builtin_RS_StageEnable);
    ScriptRegisterBuiltin("RS_QuestEnable", BUILTIN_RS_QUEST_ENABLE, Builtin_RS_QuestEnable);
    ScriptRegisterBuiltin("RS_StageComplete", BUILTIN_RS_STAGE_COMPLETE, Builtin_RS_StageComplete);
    ScriptRegisterBuiltin("RS_StorylineQuestEnable", BUILTIN_RS_STORYLINE_QUEST_ENABLE,
                          Builtin_RS_StorylineQuestEnable);
}
