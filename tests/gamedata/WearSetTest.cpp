// The hero composed from a wear set: golden pixels of tiny sprites with one colour
// for the body and one for the armor.
#include "GameDataFixture.h"

#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/NameTable.h"

#include <cstdio>

namespace
{
using gdtest::CGameDataTest;
using gdtest::NONE;
using gdtest::PixelAt;

// Has heroes composed from a sample wear set and compares single pixels of the finished sprites.
// Build writes the set and the wear file, lets the wear manager read them and hands it to the
// container; Hero then asks for an outfit and gets back a record cached under its key. Body and
// armor are one colour each, so a pixel tells which of them lies on top. The files must be in
// place before Build reads the tables, and a cached hero must be released before changed files can
// show.
constexpr int32_t LEATHER = 20, ROBE = 21, SWORD = 10, AXE = 11;
const uint32_t BODY = SamplePalette()[SAMPLE_BODY];
const uint32_t ARMOR = SamplePalette()[SAMPLE_ARMOR];
const uint32_t BODY_SHADOW = SamplePalette()[SAMPLE_BODY_SHADOW];
const uint32_t ARMOR_SHADOW = SamplePalette()[SAMPLE_ARMOR_SHADOW];

class WearSetTest : public CGameDataTest
{
  protected:
    // All four items are known by name, but the text added in Build gives a look to the sword
    // alone and none to the axe.
    WearSetTest()
    {
        m_items.Add("ITEM_LEATHER", LEATHER);
        m_items.Add("ITEM_ROBE", ROBE);
        m_items.Add("ITEM_SWORD", SWORD);
        m_items.Add("ITEM_AXE", AXE);
    }
    // The execution context is global and outlives the fixture, so a test that switched to client
    // or server would pass that on to the next one.
    ~WearSetTest() override { SetExecContext(EXEC_STARTUP); }

    // The sample wear set, with a sword look of its own stance in the wear file.
    void Build(const SSampleWearSet& set = SSampleWearSet{})
    {
        FileMap files = BuildSampleWearSet(set);
        // Appended, not assigned: the sample's own categories have to stay in the file, or the
        // leather would lose its look.
        files["scripts\\herowear.scr"] +=
            "category weapon group \"blade\" \"onehand_wpn\" item \"ITEM_SWORD\"\n";
        AddFiles(files);
        m_wear.Init("scripts\\herowear.scr", &m_items);
        m_persons.SetWearManager(&m_wear);
    }
    SPersonData* Hero(int32_t weapon, int32_t armor, uint32_t* key = nullptr)
    {
        SWearDesc desc{0, weapon, -1, armor, -1, -1};
        uint32_t local = 0;
        // AcquireHero writes the key through its pointer, so a local takes it when the caller
        // doesn't want it.
        return m_persons.AcquireHero(&desc, key != nullptr ? key : &local);
    }

    CNameTable m_items{8};
    CWearManager m_wear;
    CPersonDataContainer m_persons{m_nameBuffer};
};

TEST_F(WearSetTest, LayersZeroAndOneLieUnderTheBodyTwoToFourOverItFiveHides)
{
    SSampleWearSet set;
    // One layer for each of the five directions, which lie below each other in cells of 8 by 8
    // pixels: hence a sprite 40 high.
    set.armorLayers = {0, 3, 5, 1, 2};
    Build(set);
    SPersonData* hero = Hero(-1, LEATHER);
    ASSERT_NE(hero, nullptr);
    const CSprite* stay = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite;
    ASSERT_NE(stay, nullptr);
    ASSERT_EQ(stay->m_width, 8u);
    ASSERT_EQ(stay->m_height, 40u);
    struct SCase
    {
        uint32_t direction;
        // The body covers (3, 3) but not (0, 0). Armor under the body therefore shows at the edge
        // alone, armor over it at both points, and hidden armor at neither.
        uint32_t edge, middle; // colours at (0, 0) and (3, 3) of the direction's cell
    } cases[] = {{0, ARMOR, BODY}, {1, ARMOR, ARMOR}, {2, NONE, BODY}, {3, ARMOR, BODY}, {4, ARMOR, ARMOR}};
    for (const SCase& c : cases)
    {
        EXPECT_EQ(PixelAt(stay, 0, 8 * c.direction), c.edge) << c.direction;
        EXPECT_EQ(PixelAt(stay, 3, 8 * c.direction + 3), c.middle) << c.direction;
    }
    // Converted and coded for drawing.
    EXPECT_EQ(stay->m_state, SPRITE_RLE);
    EXPECT_EQ(stay->m_pPalette16[SAMPLE_BODY], CSprite::ConvertColor(&gdtest::kFormat, BODY));
    // The shadow: parts first, the body's shadow on top, no layer order.
    const CSprite* shadow = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pShadow;
    ASSERT_NE(shadow, nullptr);
    // Row 16 is where direction 2 starts. Its armor is hidden in the sprite by layer 5, yet the
    // armor's shadow is still there.
    EXPECT_EQ(PixelAt(shadow, 0, 16), ARMOR_SHADOW);
    EXPECT_EQ(PixelAt(shadow, 3, 19), BODY_SHADOW);
    EXPECT_EQ(shadow->m_state, SPRITE_RLE);
    m_persons.ReleaseAll();
}

TEST_F(WearSetTest, AnimationsTakeTheirRowsSlotsAndHitFrames)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}, {0x10, 2}, {0x200, 1}, {0x400, 2}, {0x10000, 8}, {0x20000, 7}};
    Build(set);
    uint32_t key = 0;
    SPersonData* hero = Hero(-1, LEATHER, &key);
    ASSERT_NE(hero, nullptr);
    struct SCase
    {
        int slot;
        // The width is the number of frames times 8. The height is 8 for each direction row: 40 is
        // five rows, 72 nine, and the shadows have 8 or 16 rows.
        uint32_t width, height, shadowHeight;
    } cases[] = {{PERSON_ANIMATION_TB_STAY, 8, 40, 64},
                 {PERSON_ANIMATION_TB_GO, 16, 72, 128},
                 {PERSON_ANIMATION_RT_RUN, 8, 72, 128},
                 {PERSON_ANIMATION_START_ATTACK, 16, 40, 64},
                 {PERSON_ANIMATION_ATTACK_0, 64, 40, 64}};
    for (const SCase& c : cases)
    {
        const SPersonAnim* anim = hero->m_anims[c.slot];
        ASSERT_NE(anim, nullptr) << c.slot;
        ASSERT_NE(anim->m_pSprite, nullptr) << c.slot;
        EXPECT_EQ(anim->m_pSprite->m_width, c.width) << c.slot;
        EXPECT_EQ(anim->m_pSprite->m_height, c.height) << c.slot;
        EXPECT_EQ(anim->m_pShadow->m_height, c.shadowHeight) << c.slot;
    }
    EXPECT_EQ(hero->m_anims[PERSON_ANIMATION_CAST], nullptr);
    // Unlike a person loaded from a .pad, the hero does not borrow the turn-based walk for the
    // real-time one; the slot stays empty. The end of the attack still shares the slot of its
    // start.
    EXPECT_EQ(hero->m_anims[PERSON_ANIMATION_RT_GO], nullptr);
    EXPECT_EQ(hero->m_anims[PERSON_ANIMATION_STOP_ATTACK], hero->m_anims[PERSON_ANIMATION_START_ATTACK]);
    EXPECT_EQ(hero->m_attackHitFrame[0], 6); // 8 frames
    EXPECT_EQ(hero->m_attackHitFrame[1], 0); // 7 frames
    EXPECT_EQ(hero->m_attackHitFrame[2], 0); // none
    // The hero's defaults, then his script on top.
    EXPECT_EQ(hero->m_containerAfterDie, 1);
    EXPECT_EQ(hero->m_distanceAttack, 5);
    EXPECT_EQ(hero->m_height, 80);
    // The masks of the six animations above added up: 0x4 + 0x10 + 0x200 + 0x400 + 0x10000 +
    // 0x20000.
    EXPECT_EQ(hero->m_animMask, 0x30614u);
    ASSERT_EQ(hero->m_footprintCount, 2);
    EXPECT_EQ(hero->m_pFootprint[1].x, 1);
    char text[16];
    // The record's name is the key as a signed decimal. Bit 31 makes it negative: 0x80000001
    // becomes "-2147483647".
    std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(key));
    EXPECT_STREQ(hero->m_name.c_str(), text);
    EXPECT_EQ(key, 0x80000001u);
    m_persons.ReleasePersonById(static_cast<int32_t>(key));
    EXPECT_EQ(m_persons.FindCached(text), nullptr);
}

TEST_F(WearSetTest, OriginsPlaceThePartAndAPartOutsideTheSpriteIsNotPainted)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}};
    set.armorLayers = {3};
    set.armorRect = {0, 0, 2, 2};
    set.armorOriginX = 3;
    set.armorOriginY = 4;
    set.bodyOriginX = 1;
    set.bodyOriginY = 1;
    Build(set);
    SPersonData* hero = Hero(-1, LEATHER);
    ASSERT_NE(hero, nullptr);
    const CSprite* stay = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite;
    // At (3 - 1, 4 - 1), two by two, over the body.
    EXPECT_EQ(PixelAt(stay, 2, 3), ARMOR);
    EXPECT_EQ(PixelAt(stay, 3, 4), ARMOR);
    EXPECT_EQ(PixelAt(stay, 4, 4), BODY);
    EXPECT_EQ(PixelAt(stay, 1, 3), NONE);
    // The same outfit gives the same key again, so without this the second half would get the
    // cached hero and never see the new files.
    m_persons.ReleaseAll();

    // Reaching past the sprite's right edge: the body alone.
    CWearManager other;
    set.armorRect = {0, 0, 8, 8};
    // With the body's origin back at 0 the part starts at x = 4 and, being 8 wide, would end at 12
    // in a sprite 8 pixels wide.
    set.armorOriginX = 4;
    set.bodyOriginX = set.bodyOriginY = 0;
    AddFiles(BuildSampleWearSet(set));
    m_wear.Init("scripts\\herowear.scr", &m_items);
    hero = Hero(-1, LEATHER);
    ASSERT_NE(hero, nullptr);
    stay = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite;
    EXPECT_EQ(PixelAt(stay, 7, 0), NONE);
    EXPECT_EQ(PixelAt(stay, 3, 3), BODY);
    m_persons.ReleaseAll();
}

TEST_F(WearSetTest, OutfitsWithoutALookOrWithoutABody)
{
    struct SCase
    {
        bool withBody;
        int32_t armor;
        uint32_t edge, middle;
    } cases[] = {
        // An armor without a look: the body alone.
        {true, ROBE, NONE, BODY},
        // Parts without a body are converted and coded all the same.
        {false, LEATHER, ARMOR, ARMOR},
    };
    for (const SCase& c : cases)
    {
        SSampleWearSet set;
        set.animations = {{0x4, 1}};
        set.armorLayers = {0};
        set.withBody = c.withBody;
        // Starts each case with an empty file system. Otherwise the body files of the first case
        // would still be found in the second, which is meant to have none.
        m_fs = testing_support::CMemoryFileSystem();
        Build(set);
        uint32_t key = 0;
        SPersonData* hero = Hero(-1, c.armor, &key);
        ASSERT_NE(hero, nullptr);
        // The lowest four bits of the key are the armor look: 0 for the robe, 1 for the leather.
        EXPECT_EQ(key & 0xF, c.armor == ROBE ? 0u : 1u);
        const CSprite* stay = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite;
        EXPECT_EQ(PixelAt(stay, 0, 0), c.edge);
        // The armor lies in layer 0, under the body, so its colour can show in the middle only
        // because no body was painted over it.
        EXPECT_EQ(PixelAt(stay, 3, 3), c.middle);
        EXPECT_EQ(stay->m_state, SPRITE_RLE);
        EXPECT_EQ(stay->m_pPalette16[SAMPLE_ARMOR], CSprite::ConvertColor(&gdtest::kFormat, ARMOR));
        m_persons.ReleaseAll();
    }
}

TEST_F(WearSetTest, TheSameOutfitIsComposedOnceAndFoundByItsKey)
{
    Build();
    SetExecContext(EXEC_CLIENT);
    uint32_t key = 0;
    SPersonData* first = Hero(-1, LEATHER, &key);
    const int opens = m_fs.Opens();
    SPersonData* second = Hero(-1, LEATHER);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_EQ(m_fs.Opens(), opens);
    // By key alone, as Server finds the hero again.
    uint32_t known = key;
    // With no outfit given, the key is read instead of written.
    EXPECT_EQ(m_persons.AcquireHero(nullptr, &known), first);
    EXPECT_EQ(first->m_refCount, 3);
    // The key also serves as a person id, so the calls that take an id work for heroes too.
    EXPECT_EQ(m_persons.AcquirePersonById(static_cast<int32_t>(key)), first);
    EXPECT_STREQ(m_persons.GetTechName(static_cast<int32_t>(key)), first->m_name.c_str());
    // Four acquisitions are still open at this point. ReleaseAll drops the record whatever its
    // count, which leaves the next call nothing to find in the cache.
    m_persons.ReleaseAll();

    // A key not cached yet is unpacked and composed.
    SPersonData* fromKey = m_persons.AcquireHero(nullptr, &known);
    ASSERT_NE(fromKey, nullptr);
    EXPECT_NE(fromKey->m_anims[PERSON_ANIMATION_TB_STAY], nullptr);
    m_persons.ReleaseAll();
}

TEST_F(WearSetTest, TheServerContextRegistersTheHerosSounds)
{
    Build();
    SetExecContext(EXEC_CLIENT);
    SPersonData* hero = Hero(-1, LEATHER);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_sounds[SOUND_DIE], -1);
    // In the client context the sounds stay unregistered and the flag stays set, so the work is
    // put off, not skipped.
    EXPECT_EQ(hero->m_reloadSounds, 1);
    SetExecContext(EXEC_SERVER);
    // The cached record is returned, and because its flag is set this acquisition reads the sounds
    // in the server context and then clears it.
    EXPECT_EQ(Hero(-1, LEATHER), hero);
    EXPECT_EQ(SoundName(hero->m_sounds[SOUND_DIE]), "hero_die.wav");
    EXPECT_EQ(hero->m_reloadSounds, 0);
    m_persons.ReleaseAll();
}

TEST_F(WearSetTest, StancesWithoutAWearSet)
{
    Build();
    // An unknown weapon has no stance and no folder.
    EXPECT_EQ(Hero(AXE, LEATHER), nullptr);
    try
    {
        Hero(SWORD, LEATHER);
        ADD_FAILURE();
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Can't open file \"wear\\onehand_wpn\\onehand_wpn.had\"");
    }
    // Not a wear key: loaded as an ordinary person, whose .pad is missing.
    uint32_t none = 0x7FFFFFFF;
    EXPECT_THROW(m_persons.AcquireHero(nullptr, &none), CException);
    m_persons.ReleaseAll();
}
} // namespace
