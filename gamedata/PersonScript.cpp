// A person's .prs script: the top-level properties and, on its own, the sound
// shader section that registers the person's sounds.
//
// Top level, read token by token until a token that begins with "}":
//   height: N   container_after_die: N   play_to_the_end: N   distance_attack: N
//   material_armor: "word"   material_weapon: "word"   person_type: "word"
//   frame_apply: { cast: N  attack_<n>: N ... }
//   body_part: { head: "name"  body: "name"  left_leg: ... }
// "snd_shader:" is read by LoadSoundShader alone; here its tokens are skipped like
// unknown ones, so the first "}" inside it ends the top level (kept: stored scripts
// put it last and rely on nothing after it being read).
//   snd_shader: { suffer: "s"  die: "s"  tb_fun: "s"  rt_fun: "s"  attack_<n>: "s"
//                 moved: { step: N  <surface>: "s" ... } }
#include "gamedata/PersonDataContainer.h"

#include "net/NameRegistry.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/Script.h"
#include "runtime/TextCopy.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const kDefaultBodyParts[BODY_PART_COUNT] = {"golova", "levaia_ruka", "pravaia_ruka",
                                                        "korpus", "levaia_noga", "pravaia_noga"};

struct SKeyValue
{
    const char* key;
    int32_t value;
};

const SKeyValue kMaterials[] = {{"flesh", 0}, {"metal", 1}, {"stone", 2}, {"wood", 3}};
const SKeyValue kWeaponSounds[] = {
    {"hand", 0},        {"gun", 1},         {"stone", 2},       {"bow", 3},        {"metal_throw", 4},
    {"metal_hack", 5},  {"metal_crush", 6}, {"stone_throw", 7}, {"stone_hack", 8}, {"stone_crush", 9},
    {"wood_throw", 10}, {"wood_hack", 11},  {"wood_crush", 12}};
const SKeyValue kBodyPartKeys[] = {
    {"head:", BODY_PART_HEAD}, {"left_hand:", BODY_PART_LEFT_HAND}, {"right_hand:", BODY_PART_RIGHT_HAND},
    {"body:", BODY_PART_BODY}, {"left_leg:", BODY_PART_LEFT_LEG},   {"right_leg:", BODY_PART_RIGHT_LEG}};
const SKeyValue kSurfaces[] = {{"ground:", STEP_GROUND}, {"grass:", STEP_GRASS}, {"sand:", STEP_SAND},
                               {"wood:", STEP_WOOD},     {"stone:", STEP_STONE}, {"water:", STEP_WATER},
                               {"snow:", STEP_SNOW}};
const SKeyValue kShaderSounds[] = {
    {"suffer:", SOUND_SUFFER}, {"die:", SOUND_DIE}, {"tb_fun:", SOUND_TB_FUN}, {"rt_fun:", SOUND_RT_FUN}};

template <std::size_t N> int32_t Lookup(const SKeyValue (&table)[N], const char* key, int32_t otherwise)
{
    for (const SKeyValue& entry : table)
    {
        if (std::strcmp(entry.key, key) == 0)
            return entry.value;
    }
    return otherwise;
}

// The script's text goes with the reader, also when a syntax error leaves early.
struct SScriptText
{
    CScript script;
    ~SScriptText() { script.Free(); }
};

// The n of "attack_<n>...": 0 to 3, -1 for another number, -2 for a token that is
// not an attack key at all.
int AttackIndex(const char* token)
{
    if (std::strncmp(token, "attack_", 7) != 0)
        return -2;
    const char* digits = token + 7;
    if (digits[0] < '0' || digits[0] > '3' || (digits[1] >= '0' && digits[1] <= '9'))
        return -1;
    return digits[0] - '0';
}

bool EndsSection(const char* token, const CScript& script)
{
    return token[0] == '}' || (token[0] == '\0' && script.AtEnd());
}

int32_t RegisterSound(const SText260& name)
{
    if (g_pNameRegistry == nullptr)
        return -1;
    return g_pNameRegistry->RegisterSound(name, nullptr);
}
} // namespace

void CPersonDataContainer::ParsePersonRes(const char* path, SPersonData* record)
{
    if (path == nullptr || record == nullptr)
        return;
    record->m_personType = PERSON_TYPE_NORMAL;
    for (int i = 0; i < BODY_PART_COUNT; ++i)
        CopyCut(record->m_bodyParts[i], sizeof(record->m_bodyParts[i]), kDefaultBodyParts[i]);
    // A path that does not fit is never cut to another file's name.
    if (std::strlen(path) >= sizeof(record->m_resPath))
        throw CException(FormatTemp("Can't open script \"%s\"", path));
    CopyCut(record->m_resPath, sizeof(record->m_resPath), path);
    SScriptText text;
    CScript& script = text.script;
    if (!script.LoadFile(record->m_resPath))
        throw CException(FormatTemp("Can't open script \"%s\"", record->m_resPath));

    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script.GetToken(token, 1);
        if (EndsSection(token, script))
            break;
        if (std::strcmp(token, "height:") == 0)
            record->m_height = script.GetInt();
        else if (std::strcmp(token, "container_after_die:") == 0)
            record->m_containerAfterDie = script.GetInt();
        else if (std::strcmp(token, "play_to_the_end:") == 0)
            record->m_playToTheEnd = script.GetInt();
        else if (std::strcmp(token, "distance_attack:") == 0)
            record->m_distanceAttack = script.GetInt();
        else if (std::strcmp(token, "material_armor:") == 0)
            record->m_materialArmor = Lookup(kMaterials, script.GetQuotedString('"').c_str(), MATERIAL_FLESH);
        else if (std::strcmp(token, "material_weapon:") == 0)
            record->m_weaponSound =
                Lookup(kWeaponSounds, script.GetQuotedString('"').c_str(), WEAPON_SOUND_HAND);
        else if (std::strcmp(token, "person_type:") == 0)
        {
            SText260 type = script.GetQuotedString('"');
            if (std::strcmp(type.c_str(), "animal") == 0)
                record->m_personType = PERSON_TYPE_ANIMAL;
            else if (std::strcmp(type.c_str(), "child") == 0)
                record->m_personType = PERSON_TYPE_CHILD;
        }
        else if (std::strcmp(token, "frame_apply:") == 0)
        {
            script.ExpectToken("{");
            for (;;)
            {
                script.GetToken(token, 1);
                if (EndsSection(token, script))
                    break;
                if (std::strcmp(token, "cast:") == 0)
                    record->m_castHitFrame = script.GetInt();
                else if (int n = AttackIndex(token); n != -2)
                {
                    // Numbers outside the four attacks are read and dropped.
                    int value = script.GetInt();
                    if (n >= 0)
                        record->m_attackHitFrame[n] = value;
                }
            }
        }
        else if (std::strcmp(token, "body_part:") == 0)
        {
            script.ExpectToken("{");
            for (;;)
            {
                script.GetToken(token, 1);
                if (EndsSection(token, script))
                    break;
                int32_t part = Lookup(kBodyPartKeys, token, -1);
                if (part >= 0)
                    script.GetDelimited(record->m_bodyParts[part], sizeof(record->m_bodyParts[part]), '"');
            }
        }
    }
}

void CPersonDataContainer::LoadSoundShader(SPersonData* record)
{
    if (record == nullptr || record->m_reloadSounds == 0)
        return;
    SScriptText text;
    CScript& script = text.script;
    if (!script.LoadFile(record->m_resPath))
        throw CException(FormatTemp("Can't open script \"%s\"", record->m_resPath));
    if (script.FindToken("snd_shader:", 1, 1))
        ReadSoundShader(script, record);
    record->m_reloadSounds = 0;
}

void CPersonDataContainer::ReadSoundShader(CScript& script, SPersonData* record)
{
    record->m_stepFrameCount = 0;
    script.ExpectToken("{");
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script.GetToken(token, 1);
        if (EndsSection(token, script))
            break;
        int32_t slot = Lookup(kShaderSounds, token, -1);
        if (slot >= 0)
        {
            record->m_sounds[slot] = RegisterSound(script.GetQuotedString('"'));
            continue;
        }
        if (int n = AttackIndex(token); n != -2)
        {
            SText260 name = script.GetQuotedString('"');
            if (n >= 0)
                record->m_sounds[SOUND_ATTACK_0 + n] = RegisterSound(name);
            continue;
        }
        if (std::strcmp(token, "moved:") != 0)
            continue;
        script.ExpectToken("{");
        for (;;)
        {
            script.GetToken(token, 1);
            if (EndsSection(token, script))
                break;
            if (std::strcmp(token, "step:") == 0)
            {
                // Two step frames are kept; a third is read and dropped.
                int frame = script.GetInt();
                if (record->m_stepFrameCount < 2)
                    record->m_stepFrames[record->m_stepFrameCount++] = frame;
                continue;
            }
            record->m_sounds[Lookup(kSurfaces, token, STEP_GROUND)] =
                RegisterSound(script.GetQuotedString('"'));
        }
    }
}
