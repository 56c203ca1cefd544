// The person cache: building records from .pad and .prs files, sharing them by
// name with a count, and the sound shader.
#include "GameDataFixture.h"

#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/NameTable.h"

#include <cstring>

namespace
{
using gdtest::CGameDataTest;

// Loads persons out of an in-memory file system and checks the records a container hands out. Each
// test puts sample .pad and .prs files into the file system, acquires a person by name or id,
// inspects the shared record and releases it again. The record stays cached until its count falls
// to zero, so a test that swaps files must release first, or the next acquisition returns the old
// record. The script tests are tables of small inputs, each with its expected fields.
class PersonDataTest : public CGameDataTest
{
  protected:
    // The container reads the tech names as it is made.
    bool AddGameFolder()
    {
        AddTechNames("sdb\\persons\\technames.sdb", {{5, "orc"}, {6, "wolf"}});
        AddFiles(BuildSamplePerson(SSamplePerson{}));
        return true;
    }
    void AddPerson(const SSamplePerson& person) { AddFiles(BuildSamplePerson(person)); }
    // This member exists for its initializer. Members are initialised in order of declaration, so
    // it has to stand above m_persons; below it, the container would be built before the tech
    // names file exists and "orc" would have no id.
    bool m_folder = AddGameFolder();
    CPersonDataContainer m_persons{m_nameBuffer};
};

TEST_F(PersonDataTest, ARecordTakesTheAnimationsFootprintAndProperties)
{
    int32_t id = 0;
    SPersonData* orc = m_persons.AcquirePerson("orc", &id);
    ASSERT_NE(orc, nullptr);
    EXPECT_EQ(id, 5);
    EXPECT_STREQ(orc->m_name.c_str(), "orc");
    EXPECT_STREQ(orc->m_resPath, "scripts\\persons_res\\orc.prs");
    // One bit for each animation in the sample: 0x400 + 0x10 + 0x4 + 0x1 = 0x415.
    EXPECT_EQ(orc->m_animMask, 0x415u);
    const SPersonAnim* go = orc->m_anims[PERSON_ANIMATION_TB_GO];
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->m_frameCount, 2);
    EXPECT_EQ(go->m_frameWidth, 6);
    EXPECT_EQ(go->m_speedX, 1.5f);
    EXPECT_EQ(std::memcmp(go->m_pFrameData, "frames", 6), 0);
    EXPECT_EQ(std::memcmp(go->m_pShadowData, "shadow", 6), 0);
    ASSERT_NE(go->m_pSprite, nullptr);
    // The frames lie side by side in the sprite: 2 frames of 6 pixels give a width of 12.
    EXPECT_EQ(go->m_pSprite->m_width, 12u);
    EXPECT_EQ(go->m_pSprite->m_state, SPRITE_RLE);
    EXPECT_EQ(go->m_pShadow->m_height, 48u);
    ASSERT_EQ(orc->m_footprintCount, 3);
    EXPECT_EQ(orc->m_pFootprint[2].x, 1);
    EXPECT_EQ(orc->m_pFootprint[2].y, 1);
    EXPECT_EQ(orc->m_height, 64);
    EXPECT_EQ(orc->m_materialArmor, MATERIAL_METAL);
    EXPECT_EQ(orc->m_weaponSound, WEAPON_SOUND_METAL_HACK);
    EXPECT_STREQ(orc->m_bodyParts[BODY_PART_HEAD], "golova");
    // Read by the sound shader on acquisition.
    EXPECT_EQ(SoundName(orc->m_sounds[SOUND_SUFFER]), "orc_suffer.wav");
    EXPECT_EQ(SoundName(orc->m_sounds[STEP_GROUND]), "step.wav");
    // A sound slot with nothing registered holds -1 and not 0, because 0 is a valid index into the
    // sound registry.
    EXPECT_EQ(orc->m_sounds[SOUND_RT_FUN], -1);
    ASSERT_EQ(orc->m_stepFrameCount, 1);
    EXPECT_EQ(orc->m_stepFrames[0], 1);
    EXPECT_EQ(orc->m_reloadSounds, 0);
    // Values no script sets are 0.
    EXPECT_EQ(orc->m_containerAfterDie, 0);
    EXPECT_EQ(orc->m_castHitFrame, 0);
    m_persons.ReleasePerson("orc");
}

// Each case gives "wolf" another set of animations and looks at which empty slots were filled with
// another slot's pointer. Bit 0x4 loads "tb_stay", 0x1 "rt_stay", 0x10 the turn-based walk and
// 0x400 the attack stance.
TEST_F(PersonDataTest, MissingAnimationsBorrowTheirStandInsAndAreFreedOnce)
{
    struct SCase
    {
        std::vector<SSampleAnimation> animations;
        int borrower, lender; // -1: none
        bool attackStance;    // slot 9 loaded, 10 borrowing it
    } cases[] = {
        // Without "rt_stay" the real-time stand is "tb_stay" and "ss_attack" is not read.
        {{{0x4, 1}, {0x400, 2}}, PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY, false},
        {{{0x4, 1}, {0x1, 1}, {0x400, 2}}, -1, -1, true},
        {{{0x10, 2}}, PERSON_ANIMATION_RT_GO, PERSON_ANIMATION_TB_GO, false},
    };
    for (const SCase& c : cases)
    {
        SSamplePerson wolf;
        wolf.name = "wolf";
        wolf.animations = c.animations;
        // Adds the files under the same names as in the previous case, so the new animations take
        // the place of the old ones.
        AddPerson(wolf);
        SPersonData* record = m_persons.AcquirePerson("wolf", nullptr);
        ASSERT_NE(record, nullptr);
        if (c.borrower >= 0)
        {
            EXPECT_NE(record->m_anims[c.lender], nullptr);
            // Borrowing copies the pointer, not the animation. The flag in m_borrowed is what
            // tells such a slot from the one that owns the data, so both have to be set together.
            EXPECT_EQ(record->m_anims[c.borrower], record->m_anims[c.lender]);
            EXPECT_EQ(record->m_borrowed[c.borrower], 1);
        }
        EXPECT_EQ(record->m_anims[PERSON_ANIMATION_START_ATTACK] != nullptr, c.attackStance);
        if (c.attackStance)
        {
            EXPECT_EQ(record->m_anims[PERSON_ANIMATION_STOP_ATTACK],
                      record->m_anims[PERSON_ANIMATION_START_ATTACK]);
            EXPECT_EQ(record->m_borrowed[PERSON_ANIMATION_STOP_ATTACK], 1);
        }
        // A borrowed slot freed with its lender would show as a double free.
        m_persons.ReleasePerson("wolf");
        // The record must be gone here, or the next case would get this one back from the cache
        // and never read its own files.
        EXPECT_EQ(m_persons.FindCached("wolf"), nullptr);
    }
}

TEST_F(PersonDataTest, AcquiringTwiceLoadsOnceAndTheLastReleaseFrees)
{
    SPersonData* first = m_persons.AcquirePerson("orc", nullptr);
    // Taken after the first load, so that any file opened by the second acquisition shows as a
    // difference.
    const int opens = m_fs.Opens();
    SPersonData* second = m_persons.AcquirePersonById(5);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->m_refCount, 2);
    // The second acquisition read no file: neither .pad nor sound shader.
    EXPECT_EQ(m_fs.Opens(), opens);
    // Name and id lead to the same record and the same count: this release takes it from 2 to 1,
    // and the one by name below takes it to 0.
    m_persons.ReleasePersonById(5);
    EXPECT_EQ(m_persons.FindCached("orc"), first);
    m_persons.ReleasePerson("orc");
    EXPECT_EQ(m_persons.FindCached("orc"), nullptr);
    // Releasing a person who is no longer cached does nothing, by name or by id. The pointer in
    // first is dangling by now and must not be followed.
    m_persons.ReleasePerson("orc");
    m_persons.ReleasePersonById(5);
    EXPECT_EQ(m_persons.FindCached("orc"), nullptr);
}

TEST_F(PersonDataTest, TechNamesAndIds)
{
    SSamplePerson stranger;
    stranger.name = "stranger";
    AddPerson(stranger);
    int32_t id = 0;
    SPersonData* record = m_persons.AcquirePerson("stranger", &id);
    EXPECT_NE(record, nullptr);
    // A person missing from the tech names still loads by name, but gets the id -1.
    EXPECT_EQ(id, -1);
    EXPECT_STREQ(m_persons.GetTechName(5), "orc");
    EXPECT_STREQ(m_persons.GetTechName(77), "");
    EXPECT_STREQ(m_persons.GetTechName(-1), "");
    // The id -1 finds nobody, although the cached "stranger" was given just that id. Acquiring
    // returns null and releasing leaves the record alone.
    EXPECT_EQ(m_persons.AcquirePersonById(-1), nullptr);
    m_persons.ReleasePersonById(-1);
    m_persons.ReleaseAll();
    // The second call runs on an empty container and must find nothing left to free.
    m_persons.ReleaseAll();
    EXPECT_EQ(m_persons.FindCached("stranger"), nullptr);
}

TEST_F(PersonDataTest, ScriptKeysAndDefaults)
{
    struct SCase
    {
        std::vector<std::string> script;
        std::vector<std::string> shader;
        // A plain function pointer, so the lambdas below can't capture anything. The fixture is
        // passed in for the checks that turn a sound index back into a file name.
        void (*check)(const SPersonData&, const PersonDataTest&);
    } cases[] = {
        // A first token "}" leaves the defaults; nothing after it is read.
        {{"}", "height: 99", "person_type: \"animal\""},
         {},
         [](const SPersonData& r, const PersonDataTest&)
         {
             EXPECT_EQ(r.m_height, 0);
             EXPECT_EQ(r.m_personType, PERSON_TYPE_NORMAL);
             EXPECT_STREQ(r.m_bodyParts[BODY_PART_RIGHT_LEG], "pravaia_noga");
         }},
        {{"person_type: \"child\"", "container_after_die: 1", "play_to_the_end: 1", "distance_attack: 3",
          "material_armor: \"glass\"", "material_weapon: \"wood_crush\"",
          "frame_apply: { cast: 4 attack_0: 2 attack_3: 5 attack_7: 9 attack_x: 8 }",
          "body_part: { head: \"kopf\" right_leg: \"bein\" tail: \"x\" }", "height: 12"},
         {},
         [](const SPersonData& r, const PersonDataTest&)
         {
             EXPECT_EQ(r.m_personType, PERSON_TYPE_CHILD);
             EXPECT_EQ(r.m_containerAfterDie, 1);
             EXPECT_EQ(r.m_playToTheEnd, 1);
             EXPECT_EQ(r.m_distanceAttack, 3);
             // "glass" is not accepted as an armor material, and the field ends up as flesh
             // instead of raising an error.
             EXPECT_EQ(r.m_materialArmor, MATERIAL_FLESH);
             EXPECT_EQ(r.m_weaponSound, WEAPON_SOUND_WOOD_CRUSH);
             EXPECT_EQ(r.m_castHitFrame, 4);
             EXPECT_EQ(r.m_attackHitFrame[0], 2);
             EXPECT_EQ(r.m_attackHitFrame[3], 5);
             // attack_7 and attack_x took their values with them.
             EXPECT_EQ(r.m_attackHitFrame[1], 0);
             // "height" is the last key of the script. That it still reads 12 shows that the
             // unknown entries in the two blocks before it did not put the parser out of step.
             EXPECT_EQ(r.m_height, 12);
             EXPECT_STREQ(r.m_bodyParts[BODY_PART_HEAD], "kopf");
             EXPECT_STREQ(r.m_bodyParts[BODY_PART_RIGHT_LEG], "bein");
             // The block names head and right leg, so the body keeps its default text, and the
             // unknown "tail" changes nothing.
             EXPECT_STREQ(r.m_bodyParts[BODY_PART_BODY], "korpus");
         }},
        // The first "}" of the sound shader ends the top level: "height:" after it
        // is not read.
        {{"snd_shader: { die: \"d.wav\" }", "height: 50"},
         {},
         [](const SPersonData& r, const PersonDataTest& t)
         {
             EXPECT_EQ(r.m_height, 0);
             EXPECT_EQ(t.SoundName(r.m_sounds[SOUND_DIE]), "d.wav");
         }},
        // An unknown surface replaces the ground sound; a third step is dropped;
        // an attack number outside 0..3 takes its name with it.
        {{"height: 1"},
         {"moved: { ground: \"g.wav\" mud: \"m.wav\" step: 1 step: 4 step: 9 snow: \"s.wav\" }",
          "attack_2: \"a2.wav\" attack_9: \"a9.wav\" rt_fun: \"f.wav\""},
         [](const SPersonData& r, const PersonDataTest& t)
         {
             EXPECT_EQ(t.SoundName(r.m_sounds[STEP_GROUND]), "m.wav");
             EXPECT_EQ(t.SoundName(r.m_sounds[STEP_SNOW]), "s.wav");
             ASSERT_EQ(r.m_stepFrameCount, 2);
             // Of the steps 1, 4 and 9 the first two are kept, in the order they were read.
             EXPECT_EQ(r.m_stepFrames[1], 4);
             EXPECT_EQ(t.SoundName(r.m_sounds[SOUND_ATTACK_2]), "a2.wav");
             // Stands after the refused attack_9, so finding it shows that reading went on behind
             // the dropped pair.
             EXPECT_EQ(t.SoundName(r.m_sounds[SOUND_RT_FUN]), "f.wav");
             for (int32_t sound : r.m_sounds)
                 EXPECT_NE(t.SoundName(sound), "a9.wav");
         }},
    };
    for (const SCase& c : cases)
    {
        // Replaces the script alone; the .pad is the one the fixture added. The release at the end
        // of the loop lets the next case read its own script.
        m_fs.Add("scripts\\persons_res\\orc.prs", BuildPrs(SPrsScript{c.script, c.shader}));
        SPersonData* record = m_persons.AcquirePerson("orc", nullptr);
        ASSERT_NE(record, nullptr);
        c.check(*record, *this);
        m_persons.ReleasePerson("orc");
    }
}

TEST_F(PersonDataTest, SoundsAreRegisteredAgainAfterTheRegistryIsEmptied)
{
    SPersonData* orc = m_persons.AcquirePerson("orc", nullptr);
    // The list grows with each sound file loaded, so its size tells whether the shader was read
    // again.
    const std::size_t loaded = m_sound.m_names.size();
    m_persons.LoadSoundShader(orc); // the flag is clear: nothing read
    EXPECT_EQ(m_sound.m_names.size(), loaded);
    m_pRegistry->ClearSounds();
    // Emptying the registry leaves the records with indices into entries that are gone. Marking
    // them sets the flag that lets LoadSoundShader read and register once more.
    m_persons.MarkAllForReload();
    EXPECT_EQ(orc->m_reloadSounds, 1);
    m_persons.LoadSoundShader(orc);
    EXPECT_EQ(m_sound.m_names.size(), 2 * loaded);
    // The entry made after the clearing starts with a count of 1; nothing is carried over from the
    // first registration.
    EXPECT_EQ(m_pRegistry->GetSoundEntry(0).m_references, 1);
    EXPECT_EQ(SoundName(orc->m_sounds[SOUND_DIE]), "orc_die.wav");
    m_persons.ReleaseAll();
}

TEST_F(PersonDataTest, MissingFilesThrowAndLeaveNothingBehind)
{
    struct SCase
    {
        const char* name;
        // Null where the file is missing from the start. A removal lasts for the cases after it,
        // so the order of the table matters.
        const char* removeFile;
        const char* message;
    } cases[] = {
        {"ghost", nullptr,
         "CPersonDataContainer::InitContainer() : Can't open file persons\\ghost\\ghost.pad"},
        {"orc", "scripts\\persons_res\\orc.prs", "Can't open script \"scripts\\persons_res\\orc.prs\""},
        // A name that would leave its folder is refused like a missing file.
        {"..\\orc", nullptr,
         "CPersonDataContainer::InitContainer() : Can't open file persons\\..\\orc\\..\\orc.pad"},
    };
    for (const SCase& c : cases)
    {
        if (c.removeFile != nullptr)
            m_fs.Remove(c.removeFile);
        try
        {
            m_persons.AcquirePerson(c.name, nullptr);
            ADD_FAILURE() << c.name;
        }
        catch (const CException& e)
        {
            EXPECT_STREQ(e.GetMessage(), c.message);
        }
        // A load that throws must leave no entry in the cache, or a later acquisition would find
        // an unfinished record.
        EXPECT_EQ(m_persons.FindCached(c.name), nullptr);
    }
}
} // namespace
