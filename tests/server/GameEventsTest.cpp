// The client effect records of the world as the host gets them, byte for byte,
// and the rows and columns of the sound a landed melee blow plays.
#include "server/rules/GameEvents.h"
#include "CombatFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace combattest;

namespace
{
// The 292 bytes of a record: seven little-endian words around the text.
std::vector<uint8_t> Bytes(int32_t flags, int32_t kind, int32_t second, int32_t value,
                           const std::string& text, int32_t target)
{
    // The expected bytes are built without SClientFX, so a change in its layout shows as a
    // difference. Seven words take 28 bytes, the text 260 and the target word 4, which makes 292.
    std::vector<uint8_t> out;
    auto word = [&out](int32_t v)
    {
        // Lowest byte first. The cast to unsigned makes the shift plain for negative values: -1
        // becomes four bytes of 255.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    word(flags);
    word(kind);
    word(second);
    word(0);
    word(0);
    word(value);
    // The length leaves out the closing 0 byte. The text field is always 260 bytes, with zeros
    // after the text.
    word(static_cast<int32_t>(text.size()));
    for (std::size_t i = 0; i < 260; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    word(target);
    return out;
}

// Takes the record as it lies in memory, padding included. Vectors of different size compare
// unequal, so a wrong struct size fails too.
std::vector<uint8_t> Bytes(const SClientFX& fx)
{
    std::vector<uint8_t> out(sizeof(fx));
    std::memcpy(out.data(), &fx, sizeof(fx));
    return out;
}

// Apply sounds numbered by their row and column.
class CNumberedSounds final : public IAttackSounds
{
  public:
    int32_t GetHeroAttackSound(int32_t, int32_t) override { return -1; }
    // The column comes first in the call. Row 2, column 3 gives 523, so a swapped pair would show
    // as 532.
    int32_t GetAttackApplySound(int32_t column, int32_t row) override { return 500 + 10 * row + column; }
    void Load() override {}
};

class GameEventsTest : public CombatTest
{
  protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        m_fake.m_engine.m_pAttackSounds = &m_sounds;
        TwoGuards();
    }
    void TearDown() override
    {
        // The host's pointer goes back to the fake's own sounds, because m_sounds dies with this
        // fixture.
        m_fake.m_engine.m_pAttackSounds = &m_fake.m_attackSounds;
        CombatTest::TearDown();
    }
    CNumberedSounds m_sounds;
};
} // namespace

TEST_F(GameEventsTest, EachKindOfRecordCarriesItsFieldsAndFlags)
{
    SendServerEvent(GAME_EVENT_DAMAGE, "0 1 5", -1);
    SendServerEvent(GAME_EVENT_NO_AP, "", 3);
    // The first argument lands in the third word, not in the target word, which stays -1. The
    // format is filled in before the text is stored, giving "-12".
    SendFloatingText(4, "-%d", 12);
    Attacker().SendClientFx(42);
    ASSERT_EQ(m_fake.m_effects.size(), 4u);
    EXPECT_EQ(Bytes(m_fake.m_effects[0]), Bytes(10, 2, -1, GAME_EVENT_DAMAGE, "0 1 5", -1));
    // An empty text: length 0, a single 0 byte, and still the text's flag 8.
    EXPECT_EQ(Bytes(m_fake.m_effects[1]), Bytes(10, 2, -1, GAME_EVENT_NO_AP, "", 3));
    EXPECT_EQ(Bytes(m_fake.m_effects[2]), Bytes(12, 1, 4, 0, "-12", -1));
    // A plain effect has no text, and its flags, 6, lack the 8 that the text records above carry.
    EXPECT_EQ(Bytes(m_fake.m_effects[3]), Bytes(6, 0, 0, 42, "", -1));
}

TEST_F(GameEventsTest, ATextIsCutTo259Characters)
{
    // Longer than the 260-byte field, so both ways of sending must cut it: 259 characters fill
    // indexes 0 to 258 and index 259 keeps the closing 0.
    const std::string longText(300, '7');
    SendServerEvent(GAME_EVENT_DAMAGE, longText.c_str(), -1);
    SendFloatingText(1, "%s", longText.c_str());
    ASSERT_EQ(m_fake.m_effects.size(), 2u);
    for (const SClientFX& fx : m_fake.m_effects)
    {
        EXPECT_EQ(fx.m_text.m_length, 259u);
        EXPECT_EQ(fx.m_text.m_text[258], '7');
        EXPECT_EQ(fx.m_text.m_text[259], '\0');
    }
}

TEST_F(GameEventsTest, AnEventForAPersonsClientReachesEveryClientWhenNoClientHasIt)
{
    // Not enough action points for a blow in turn-based mode.
    CPerson& guard = Attacker();
    guard.m_controlMode = 0;
    Server().SetTurnBased(1);
    guard.m_ap = 0;
    guard.UseObject(&Target());
    // The refused blow sends this one record and nothing else, neither a sound nor damage.
    ASSERT_EQ(m_fake.m_effects.size(), 1u);
    EXPECT_EQ(Bytes(m_fake.m_effects[0]), Bytes(10, 2, -1, GAME_EVENT_NO_AP, "", -1));
}

TEST_F(GameEventsTest, ALandedMeleeBlowPlaysTheSoundOfTheTargetsArmourAndTheAttackersWeapon)
{
    // The first blow runs with this at 1 and no scripted draws. Further down it goes to 0, so that
    // the hit chance decides and the blow can miss.
    ch_ZorkijGlaz->SetInt(1);
    CPerson& a = Attacker();
    CPerson& t = Target();
    a.m_attackTargetId = 1;
    a.m_impact = IMPACT_CRUSHING;
    // Players' persons without weapon and armour: row 0, column 0.
    a.m_controlMode = 0;
    t.m_controlMode = 0;
    a.DoHit();
    ASSERT_FALSE(m_fake.m_effects.empty());
    // 500 is what CNumberedSounds gives for row 0 and column 0, and the sound is the first record
    // of the blow.
    EXPECT_EQ(Bytes(m_fake.m_effects[0]), Bytes(6, 0, 0, 500, "", -1));
    // The computer's persons sound as their resources say.
    a.m_controlMode = 2;
    t.m_controlMode = 2;
    a.m_pResource->m_weaponSound = WEAPON_SOUND_METAL_HACK;
    t.m_pResource->m_materialArmor = MATERIAL_STONE;
    EXPECT_EQ(a.GetWeaponSoundClass(), WEAPON_SOUND_METAL_HACK);
    EXPECT_EQ(t.GetArmourSoundClass(), MATERIAL_STONE);
    // A miss plays nothing.
    a.m_ap = 50;
    ch_ZorkijGlaz->SetInt(0);
    AddEffect(a, IDSPEC_CHT_HIT, -200);
    m_fake.m_effects.clear();
    std::vector<Draw> draws;
    // The one scripted chance is the critical miss, and it is made to fail. With 200 taken off the
    // hit value the blow is then an ordinary miss.
    Chance(draws, 0.01f * static_cast<float>(m_rules.GetCriticalMissChance(0)), false);
    Script(draws);
    a.DoHit();
    // Kind 0 is the kind SendClientFx uses. Records of other kinds are allowed here, so the list
    // need not be empty.
    for (const SClientFX& fx : m_fake.m_effects)
        EXPECT_NE(fx.m_kind, 0);
    // Both blows count, the missed one too, which also shows that the second DoHit really struck
    // and did not just return.
    EXPECT_EQ(a.m_blowCounter, 2);
}

TEST_F(GameEventsTest, APlayersWeaponSoundsByItsKindAndTheBlow)
{
    CPerson& hero = Attacker();
    // In this mode the class comes from the weapon in hand and the kind of blow, not from the
    // resource as for the computer's persons above.
    hero.m_controlMode = 0;
    const struct
    {
        int32_t kind; // -1: bare hands
        uint32_t impact;
        int32_t sound;
    } cases[] = {
        {-1, IMPACT_CRUSHING, WEAPON_SOUND_HAND},
        {T_HANDGUNS, IMPACT_RANGED, WEAPON_SOUND_GUN},
        {T_STONE, IMPACT_CRUSHING, WEAPON_SOUND_STONE},
        {T_STONE, IMPACT_HACKING, WEAPON_SOUND_STONE},
        {T_STONE, IMPACT_RANGED, WEAPON_SOUND_STONE},
        {T_BOW, IMPACT_RANGED, WEAPON_SOUND_BOW},
        {T_CROSSBOW, IMPACT_RANGED, WEAPON_SOUND_BOW},
        {T_SWORD, IMPACT_CRUSHING, WEAPON_SOUND_METAL_CRUSH},
        {T_SWORD, IMPACT_HACKING, WEAPON_SOUND_METAL_HACK},
        {T_SWORD, IMPACT_PRICKING, WEAPON_SOUND_METAL_THROW},
        {T_AXE, IMPACT_RANGED, WEAPON_SOUND_METAL_THROW},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind * 1000 + c.impact);
        // Each case starts with empty hands, so a weapon from the row before cannot leak into this
        // one.
        m_rules.m_weapon.erase(0);
        if (c.kind >= 0)
        {
            m_rules.m_weapon[0] = 40;
            m_rules.m_items[40] = Weapon(c.kind, 0, 3);
        }
        hero.m_impact = c.impact;
        // For stone the kind alone decides in the rows above, while a sword's sound changes with
        // the blow. Pricking with a sword and a ranged blow with an axe share the throwing sound.
        EXPECT_EQ(hero.GetWeaponSoundClass(), c.sound);
    }
    // Armour: none is flesh; a worn piece of an ordinary group is metal.
    EXPECT_EQ(hero.GetArmourSoundClass(), MATERIAL_FLESH);
    m_rules.m_armour[0] = 41;
    EXPECT_EQ(hero.GetArmourSoundClass(), MATERIAL_METAL);
}
