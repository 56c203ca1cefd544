// The built-ins of family 07 that open and close quests and their stages in the
// party's diary.
#pragma once

#include <cstdint>

enum EDiaryBuiltinId : uint32_t
{
    BUILTIN_RS_QUEST_COMPLETE = 0x07000000,
    BUILTIN_RS_STAGE_ENABLE = 0x07000001,
    BUILTIN_RS_QUEST_ENABLE = 0x07000002,
    BUILTIN_RS_STAGE_COMPLETE = 0x07000003,
    BUILTIN_RS_STORYLINE_QUEST_ENABLE = 0x07000004,
};

void ScriptRegisterDiaryBuiltins();
