// The attack sound table and its script.
//
// "scripts\attack_sounds.scr", two sections found by name anywhere in the file:
//   attack_apply: { then 13 rows (weapon sounds "hand" .. "wood_crush") of four
//                   quoted names (materials flesh, metal, stone, wood); every name
//                   is registered, empty ones too
//   hero_attack:  { then rows until "}": HAND or a T_ item type name, then four
//                   quoted names; an empty name keeps the entry
#include "gamedata/AttackSounds.h"

#include "gamedata/HostItemSpecials.h"
#include "net/NameRegistry.h"
#include "runtime/Script.h"

#include <cstring>

namespace
{
const char* const kScriptPath = "scripts\\attack_sounds.scr";

struct SScriptText
{
    CScript script;
    ~SScriptText() { script.Free(); }
};

int32_t Register(const char* name)
{
    if (g_pNameRegistry == nullptr)
        return -1;
    return g_pNameRegistry->RegisterSound(SText260(name), nullptr);
}
} // namespace

CAttackSounds::CAttackSounds()
{
    for (auto& row : m_apply)
        for (int32_t& entry : row)
            entry = -1;
    for (auto& row : m_hero)
        for (int32_t& entry : row)
            entry = -1;
}

int32_t CAttackSounds::GetHeroAttackSound(int32_t itemType, int32_t column)
{
    const int32_t row = itemType == T_STONE ? HERO_ROW_STONE : itemType;
    if (row < 0 || row >= HERO_ROWS || column < 0 || column >= COLUMNS)
        return -1;
    return m_hero[row][column];
}

int32_t CAttackSounds::GetAttackApplySound(int32_t column, int32_t row)
{
    if (row < 0 || row >= APPLY_ROWS || column < 0 || column >= COLUMNS)
        return -1;
    return m_apply[row][column];
}

void CAttackSounds::Load()
{
    SScriptText text;
    CScript& script = text.script;
    if (!script.LoadFile(kScriptPath))
        return;

    // A missing section fails like the "{" that is not there.
    if (!script.FindToken("attack_apply:", 1, 1))
        script.ErrorAt("Expecting token", "{");
    script.ExpectToken("{");
    char name[CScript::BUFFER_SIZE];
    for (auto& row : m_apply)
    {
        for (int32_t& entry : row)
        {
            script.GetDelimited(name, '"');
            entry = Register(name);
        }
    }

    if (!script.FindToken("hero_attack:", 1, 1))
        script.ErrorAt("Expecting token", "{");
    script.ExpectToken("{");
    char key[CScript::BUFFER_SIZE];
    for (;;)
    {
        script.GetToken(key, 1);
        if (key[0] == '}' || (key[0] == '\0' && script.AtEnd()))
            break;
        int32_t row = -1;
        if (std::strcmp(key, "HAND") == 0)
            row = HERO_ROW_HAND;
        else if (m_pItemSpecials != nullptr)
        {
            row = m_pItemSpecials->ItemTypeByName(key);
            if (row == T_STONE)
                row = HERO_ROW_STONE;
        }
        // Types without a row of their own (and unknown names) are read past.
        const bool kept = row >= 0 && row < HERO_ROWS;
        for (int i = 0; i < COLUMNS; ++i)
        {
            SText260 sound = script.GetQuotedString('"');
            if (kept && !sound.empty())
                m_hero[row][i] = Register(sound.c_str());
        }
    }
}
