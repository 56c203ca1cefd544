// The attack sound table: its script, the registry numbers it holds, and the rows
// of the hero's weapons.
#include "GameDataFixture.h"

#include "gamedata/AttackSounds.h"
#include "gamedata/HostItemSpecials.h"
#include "runtime/Exception.h"

namespace
{
using gdtest::CGameDataTest;

class AttackSoundsTest : public CGameDataTest
{
  protected:
    AttackSoundsTest() { m_sounds.SetItemSpecials(&m_specials); }
    void Write(const std::vector<SHeroAttackRow>& hero)
    {
        std::vector<std::vector<std::string>> apply(13);
        for (int row = 0; row < 13; ++row)
            for (int column = 0; column < 4; ++column)
                apply[row].push_back(row == 2 && column == 1
                                         ? ""
                                         : "apply_" + std::to_string(row) + "_" + std::to_string(column));
        m_fs.Add("scripts\\attack_sounds.scr", BuildAttackSounds(apply, hero));
    }
    std::string Hero(int32_t type, int32_t column)
    {
        return SoundName(m_sounds.GetHeroAttackSound(type, column));
    }

    CHostItemSpecials m_specials;
    CAttackSounds m_sounds;
};

TEST_F(AttackSoundsTest, EveryEntryIsNoneBeforeTheFirstLoadAndWithoutTheFile)
{
    m_sounds.Load(); // no file: nothing changes, no error
    for (int32_t row = -1; row <= 13; ++row)
        for (int32_t column = -1; column <= 4; ++column)
        {
            EXPECT_EQ(m_sounds.GetAttackApplySound(column, row), -1);
            EXPECT_EQ(m_sounds.GetHeroAttackSound(row, column), -1);
        }
    EXPECT_EQ(m_sounds.GetHeroAttackSound(28, 0), -1);
}

TEST_F(AttackSoundsTest, TheApplyTableIsReadRowByRowAndQueriedColumnFirst)
{
    Write({});
    m_sounds.Load();
    EXPECT_EQ(SoundName(m_sounds.GetAttackApplySound(3, 12)), "apply_12_3");
    EXPECT_EQ(SoundName(m_sounds.GetAttackApplySound(0, 5)), "apply_5_0");
    // The empty name is registered like any other.
    EXPECT_NE(m_sounds.GetAttackApplySound(1, 2), -1);
    EXPECT_EQ(SoundName(m_sounds.GetAttackApplySound(1, 2)), "");
    // Outside the table.
    EXPECT_EQ(m_sounds.GetAttackApplySound(4, 0), -1);
    EXPECT_EQ(m_sounds.GetAttackApplySound(0, 13), -1);
    EXPECT_EQ(m_pRegistry->GetSoundCount(), 52);
}

TEST_F(AttackSoundsTest, HeroRowsByWeaponType)
{
    Write({
        {"T_SWORD", {"sw0", "sw1", "sw2", "sw3"}},
        {"HAND", {"h0", "", "h2", "h3"}},
        {"T_STONE", {"st0", "st1", "st2", "st3"}},
        // Not the bare-hand key: no type has this name.
        {"hand", {"x0", "x1", "x2", "x3"}},
        // No row of their own: read past.
        {"T_ARROWS", {"ar0", "ar1", "ar2", "ar3"}},
        {"T_GARBAGE", {"g0", "g1", "g2", "g3"}},
        {"T_MACE", {"m0", "", "m2", ""}},
        {"HAND", {"", "h1", "", ""}},
    });
    m_sounds.Load();
    EXPECT_EQ(Hero(0, 3), "sw3");
    EXPECT_EQ(Hero(9, 0), "h0");
    // An empty name keeps what the entry held.
    EXPECT_EQ(Hero(9, 1), "h1");
    EXPECT_EQ(Hero(9, 2), "h2");
    EXPECT_EQ(Hero(7, 0), "m0");
    EXPECT_EQ(m_sounds.GetHeroAttackSound(7, 1), -1);
    // T_STONE's row is 8, both in the file and in the query.
    EXPECT_EQ(Hero(T_STONE, 1), "st1");
    EXPECT_EQ(Hero(8, 1), "st1");
    EXPECT_EQ(m_sounds.GetHeroAttackSound(T_ARROWS, 0), -1);
    EXPECT_EQ(m_sounds.GetHeroAttackSound(T_GARBAGE, 0), -1);
    for (const std::string& name : m_sound.m_names)
        EXPECT_TRUE(name[0] != 'x' && name.rfind("ar", 0) != 0 && name[0] != 'g') << name;
}

TEST_F(AttackSoundsTest, AmmoAndBoltsShareTheRowsOfStoneAndBareHands)
{
    // Item types 8 and 9 have the rows of stones and bare hands: a T_AMMO or
    // T_BOLTS row of the file overwrites them, and the queries of those types
    // read them, as the table has always been laid out.
    Write({{"T_STONE", {"st0", "st1", "st2", "st3"}},
           {"T_AMMO", {"am0", "", "", ""}},
           {"HAND", {"h0", "h1", "h2", "h3"}},
           {"T_BOLTS", {"", "bo1", "", ""}}});
    m_sounds.Load();
    EXPECT_EQ(Hero(T_STONE, 0), "am0");
    EXPECT_EQ(Hero(T_AMMO, 1), "st1");
    EXPECT_EQ(Hero(T_BOLTS, 1), "bo1");
    EXPECT_EQ(Hero(9, 0), "h0");
}

TEST_F(AttackSoundsTest, ReloadingRegistersTheNamesAgainUnderTheSameNumbers)
{
    Write({{"T_AXE", {"a0", "a1", "a2", "a3"}}});
    m_sounds.Load();
    const int32_t before = m_sounds.GetHeroAttackSound(1, 2);
    m_sounds.Load();
    EXPECT_EQ(m_sounds.GetHeroAttackSound(1, 2), before);
    EXPECT_EQ(m_pRegistry->GetSoundEntry(m_pRegistry->FindSound("a2")).m_references, 2);
}

TEST_F(AttackSoundsTest, AMissingSectionOrBraceIsASyntaxError)
{
    const char* const texts[] = {
        "hero_attack: { HAND \"a\" \"b\" \"c\" \"d\" }",
        "attack_apply: x",
        "attack_apply: { \"a\" }",
    };
    for (const char* text : texts)
    {
        m_fs.Add("scripts\\attack_sounds.scr", text);
        EXPECT_THROW(m_sounds.Load(), CException) << text;
    }
    std::vector<std::vector<std::string>> apply(13, std::vector<std::string>(4, "s"));
    m_fs.Add("scripts\\attack_sounds.scr", BuildAttackSounds(apply, {}).substr(0, 140) + "\n");
    EXPECT_THROW(m_sounds.Load(), CException);
}
} // namespace
