// Magic definitions: the magic script's keys, the .mdf word orders, school lists,
// the name tables, media while referenced, and broken files.
#include "gamedata/MagicData.h"
#include "CountingManager.h"
#include "MemoryFileSystem.h"
#include "gamedata/HostItemSpecials.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/Sprite.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "tools/datatool/MagicWriter.h"
#include "tools/datatool/SdbWriter.h"
#include "tools/datatool/SpriteWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// Checks how magic definitions are loaded, queried and given their media, with every input built
// in memory by the datatool writers. CMagicFixture fills the file system and installs a host link
// whose client points at a recording sound object; a test may then change files, but must do so
// before Init reads them. After Init the records are looked up by name, tech id or school
// position. Sprites and sound arrive with the first AcquireMagic and leave with the last
// ReleaseMagic, which the tests follow through the recorder's call log, the handle values and the
// file system's open counter.
const SPixelFormat kFormat = {11, 0x1f, 5, 0x3f, 0, 0x1f};

// Records the calls and hands out handles from 40 upward.
class CRecordingSound final : public IClientSound
{
  public:
    int32_t LoadSound(const char*, int32_t) override { return -1; }
    void ReleaseAll() override {}
    int32_t LoadSoundEx(const char* name, int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        // The four numbers are joined without separators, so the arguments 0, 1, 0, 1 are logged
        // as "0101".
        calls.push_back("load " + std::string(name) + " " + std::to_string(a) + std::to_string(b) +
                        std::to_string(c) + std::to_string(d));
        return next++;
    }
    void Release(int32_t* handle) override
    {
        // The handle is logged before it is overwritten with -1; the other way round every release
        // would read "release -1".
        calls.push_back("release " + std::to_string(*handle));
        *handle = -1;
    }
    std::vector<std::string> calls;
    int32_t next = 40;
};

std::string Picture()
{
    SBmpPicture p;
    p.palette = {0xff00ff, 0x102030};
    p.width = 2;
    p.height = 2;
    p.pixels = {0, 1, 1, 0};
    return WriteBmp(p);
}

// Each word holds its own place in the file: the item words are 1 to 7 and the segment words 101
// to 110. A value found in a loaded record therefore tells which file word it came from. Phase 0
// gets one item with two segments, phase 2 gets two equal items, and phase 1 stays empty.
SMdfFile Phases()
{
    SMdfFile f;
    f.header = 77;
    f.time = 1500;
    SMdfItem item;
    for (uint32_t i = 0; i < 7; ++i)
        item.words[i] = i + 1;
    item.first = "fire_a.bmp";
    item.second = "fire_b.csx";
    std::array<uint32_t, 10> segment;
    for (uint32_t i = 0; i < 10; ++i)
        segment[i] = 101 + i;
    item.segments = {segment, segment};
    f.phases[0].items = {item};
    // The first name stays empty here, which gives the media tests an item with only a second
    // sprite.
    SMdfItem plain;
    plain.second = "smoke.bmp";
    f.phases[2].items = {plain, plain};
    return f;
}

// An entry that covers the script keys with values that can be told apart. Numbers are given as
// text and some are scaled on loading: speed_correcting 150 is expected as 1.5 and source_y -20 as
// -0.2. The need_trace value of 0 must set no mode flag, and unknown_key must be passed over
// without an error.
SMagicScriptEntry Fireball()
{
    SMagicScriptEntry e;
    e.name = "fireball";
    e.keys = {{"time_apply", "300"},
              {"enclosed_space", "1"},
              {"need_trace", "0"},
              {"play_mode", "\"SIMPLE\""},
              {"rt_mode", "5"},
              {"aimed_cast", "1"},
              {"school", "\"ELEMENTALS\""},
              {"type_flags", "FMT_TARGET_ENEMY | FMT_HEALING"},
              {"radius_damage", "3"},
              {"speed_correcting", "150"},
              {"source_y", "-20"},
              {"destination_y", "40"},
              {"base_AP", "4"},
              {"k_AP", "-1"},
              {"base_EP", "10"},
              {"k_EP", "2"},
              {"unknown_key", "7"}};
    // After the id come base value, value factor, base duration and duration factor. The first
    // special uses the value pair (5, 2) and the second the duration pair (60, 10), so swapped
    // fields would show up.
    e.specials = {{"IDSPEC_FIRE_DMG", 5, 2, 0, 0, "SPECF_TIME_IMMEDIATE | SPECF_VALUE_CHANGE_ABSOLUTE"},
                  {"IDSPEC_STRENGTH", -1, 0, 60, 10, ""}};
    return e;
}

// Makes a small entry without specials, always in school DARK. The play mode is written as it is
// given, so callers must include the script's quotation marks in the text.
SMagicScriptEntry Plain(const std::string& name, const std::string& typeFlags, const std::string& playMode)
{
    SMagicScriptEntry e;
    e.name = name;
    e.keys = {{"type_flags", typeFlags}, {"play_mode", playMode}, {"school", "\"DARK\""}};
    return e;
}

// Member order matters: the manager is built first and destroyed last, so it outlives the file
// system and the magic data. previousLink is read before the constructor body installs the test
// link, which lets the destructor put the old one back.
struct CMagicFixture
{
    CManagerScope manager;
    CMemoryFileSystem fs;
    CFileSystemScope scope{&fs};
    SHostLink previousLink = GetHostLink();
    SClientApi client{};
    CRecordingSound sound;
    CHostItemSpecials specials;
    CMagicData magic;

    CMagicFixture()
    {
        // The link holds a pointer to this client, not a copy, so a test can unbind the sound
        // later just by setting client.m_pSound to null.
        client.m_pSound = &sound;
        SHostLink link = previousLink;
        link.pPixelFormat = &kFormat;
        link.pClientApi = &client;
        SetHostLink(link);
        // The ids here are what AcquireMagic and GetTechName take. Id 4, "ghost", has a name but
        // no script entry, which gives a tech name without a record.
        fs.Add("sdb\\magic\\magictechnames.sdb",
               BuildSdb({{1, "fireball"}, {2, "flat"}, {3, "lonely"}, {4, "ghost"}}, true));
        // The two long names sit on either side of the length limit: 259 characters must come back
        // whole and 260 must give null.
        fs.Add("sdb\\magic\\magiclitnames.sdb",
               BuildSdb({{1, "Fire Ball"}, {2, std::string(259, 'n')}, {3, std::string(260, 'n')}}, true));
        fs.Add("sdb\\magic\\magicdescription.sdb", BuildSdb({{1, "Burns."}, {2, "Flat."}}, true));
        for (const char* name : {"fireball", "flat", "lonely", "bare", "simple"})
            fs.Add(std::string("magic\\") + name + ".mdf", WriteMdf(Phases()));
        fs.Add("magic\\bitmap\\fire_a.bmp", Picture());
        // Phases names this sprite fire_b.csx, yet the picture is stored as .bmp: the loader drops
        // the extension from the name and looks for a bitmap.
        fs.Add("magic\\bitmap\\fire_b.bmp", Picture());
        fs.Add("magic\\bitmap\\smoke.bmp", Picture());
        // The flag texts differ in their spacing on purpose, as the parser splits at spaces. In
        // the school lists "ghost" takes position 0 of ELEMENTALS, so "fireball" sits at 1, and
        // "lonely" is in no list at all.
        Scripts({Fireball(), Plain("flat", "FMT_TARGET_ENEMY|FMT_HEALING", "\"simple\""),
                 Plain("lonely", "|FMT_HEALING FMT_IS_WEAPON FMT_IS_EFFECT FMT_TARGET_ALLY", "\"other\"")},
                {{"ELEMENTALS", {"ghost", "fireball"}}, {"DARK", {"flat"}}});
    }
    // The body runs before the members are destroyed, so the magic data is torn down with the
    // earlier link already back in place.
    ~CMagicFixture() { SetHostLink(previousLink); }
    // Writes both script files under their fixed paths. A test calls it again before Init to put
    // its own scripts in place of the constructor's.
    void Scripts(const std::vector<SMagicScriptEntry>& entries,
                 const std::vector<std::pair<std::string, std::vector<std::string>>>& schools)
    {
        fs.Add("scripts\\magic.scr", WriteMagicScript(entries));
        fs.Add("scripts\\magic_schools.scr", WriteMagicSchools(schools));
    }
};
} // namespace

TEST(MagicData, ScriptKeys)
{
    CMagicFixture f;
    f.magic.Init(&f.specials);
    EXPECT_EQ(f.magic.Count(), 3u);
    SMagicRecord* r = f.magic.GetMagic("fireball");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->m_name.c_str(), "fireball");
    EXPECT_EQ(r->m_timeApply, 300);
    EXPECT_EQ(r->m_modeFlags,
              uint32_t(MAGIC_ENCLOSED_SPACE | MAGIC_PLAY_SIMPLE | MAGIC_RT_MODE | MAGIC_AIMED_CAST));
    // FMT_TARGET_ENEMY and FMT_HEALING together make 5; the bar between them stands alone as a
    // word and adds nothing.
    EXPECT_EQ(r->m_typeFlags, 5u);
    EXPECT_EQ(r->m_school, SCHOOL_ELEMENTALS);
    EXPECT_EQ(r->m_radiusDamage, 3);
    EXPECT_FLOAT_EQ(r->m_speedCorrecting, 1.5f);
    EXPECT_FLOAT_EQ(r->m_sourceY, -0.2f);
    EXPECT_FLOAT_EQ(r->m_destinationY, 0.4f);
    EXPECT_EQ(r->m_baseAP, 4);
    EXPECT_EQ(r->m_kAP, -1);
    EXPECT_EQ(r->m_baseEP, 10);
    EXPECT_EQ(r->m_kEP, 2);
    EXPECT_EQ(r->m_techId, 1);
    ASSERT_EQ(r->m_specialCount, 2);
    EXPECT_EQ(r->m_pSpecials[0].m_id, uint32_t(IDSPEC_FIRE_DMG));
    EXPECT_EQ(r->m_pSpecials[0].m_baseValue, 5);
    EXPECT_EQ(r->m_pSpecials[0].m_kValue, 2);
    EXPECT_EQ(r->m_pSpecials[0].m_flags, uint32_t(SPECF_TIME_IMMEDIATE | SPECF_VALUE_CHANGE_ABSOLUTE));
    EXPECT_EQ(r->m_pSpecials[1].m_id, uint32_t(IDSPEC_STRENGTH));
    EXPECT_EQ(r->m_pSpecials[1].m_baseDuration, 60);
    EXPECT_EQ(r->m_pSpecials[1].m_kDuration, 10);
    EXPECT_EQ(r->m_pSpecials[1].m_flags, 0u);

    SMagicRecord* flat = f.magic.FindMagic("flat");
    ASSERT_NE(flat, nullptr);
    // Without spaces the whole text is one word that matches no flag name, so the result is 0 and
    // not an error.
    EXPECT_EQ(flat->m_typeFlags, 0u);
    // Play modes are matched by case: "simple" is not "SIMPLE" and falls to the other mode.
    EXPECT_EQ(flat->m_modeFlags, uint32_t(MAGIC_PLAY_OTHER));
    EXPECT_EQ(flat->m_pSpecials, nullptr);
    SMagicRecord* lonely = f.magic.GetMagic("lonely");
    // The first word is "|FMT_HEALING", bar included, so healing is lost. The remaining flags
    // count although no bars stand between them.
    EXPECT_EQ(lonely->m_typeFlags, uint32_t(FMT_IS_WEAPON | FMT_IS_EFFECT | FMT_TARGET_ALLY));
    EXPECT_EQ(lonely->m_modeFlags, uint32_t(MAGIC_PLAY_OTHER));
    EXPECT_EQ(f.magic.GetMagic("nothing"), nullptr);
}

TEST(MagicData, FlagAndSchoolNames)
{
    EXPECT_EQ(ParseMagicTypeFlags("FMT_TARGET_ENEMY | FMT_HEALING"), 5u);
    EXPECT_EQ(ParseMagicTypeFlags("FMT_TARGET_ENEMY|FMT_HEALING"), 0u);
    EXPECT_EQ(ParseMagicTypeFlags("|FMT_HEALING FMT_IS_EFFECT"), 0x10u);
    EXPECT_EQ(ParseMagicTypeFlags(""), 0u);
    EXPECT_EQ(MagicSchoolFromName("SHADOW"), 4);
    // School names are matched by case too, and a name that does not match gives 0.
    EXPECT_EQ(MagicSchoolFromName("shadow"), 0);
    EXPECT_EQ(MagicSchoolFromName("LIGHT"), 1);
}

TEST(MagicData, PhaseWordOrders)
{
    CMagicFixture f;
    f.magic.Init(&f.specials);
    SMagicRecord* r = f.magic.GetMagic("fireball");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_visual.m_time, 1500);
    // Init reads the definitions but takes no reference, so no media is held yet.
    EXPECT_EQ(r->m_visual.m_refCount, 0);
    const SMagicPhase& phase = r->m_visual.m_phases[0];
    ASSERT_EQ(phase.m_itemCount, 1);
    const SMagicPhaseItem& item = phase.m_items[0];
    // The loader reorders the head: file word 1 goes to slot 2, words 2 and 3 move up to slots 0
    // and 1, and words 4 to 7 keep their places.
    const uint32_t head[7] = {2, 3, 1, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(item.m_head[i], head[i]) << i;
    ASSERT_EQ(item.m_segmentCount, 2);
    // Slot 0 takes the tenth file word (110), slot 1 the sixth (106), and so on. Checking the
    // second segment also proves that the first was read at its full length.
    const int32_t values[10] = {110, 106, 101, 102, 107, 103, 105, 108, 109, 104};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(item.m_segments[1].m_value[i], values[i]) << i;
    EXPECT_STREQ(item.m_firstSprite.c_str(), "fire_a");
    EXPECT_STREQ(item.m_secondSprite.c_str(), "fire_b");
    EXPECT_EQ(item.m_compressed, 1u);
    EXPECT_EQ(r->m_visual.m_phases[1].m_itemCount, 0);
    ASSERT_EQ(r->m_visual.m_phases[2].m_itemCount, 2);
    EXPECT_EQ(r->m_visual.m_phases[2].m_items[1].m_compressed, 0u);
    EXPECT_TRUE(r->m_visual.m_phases[2].m_items[1].m_firstSprite.empty());
}

TEST(MagicData, SchoolsAndNames)
{
    CMagicFixture f;
    f.magic.Init(&f.specials);
    EXPECT_EQ(f.magic.GetMagic("fireball")->m_schoolIndex, 1);
    EXPECT_EQ(f.magic.GetMagic("flat")->m_schoolIndex, 0);
    // -1 marks a magic that no school list names, even though its script entry gives it a school.
    EXPECT_EQ(f.magic.GetMagic("lonely")->m_schoolIndex, -1);
    EXPECT_STREQ(f.magic.FindBySchool(SCHOOL_ELEMENTALS, 1), "fireball");
    EXPECT_STREQ(f.magic.FindBySchool(SCHOOL_DARK, 0), "flat");
    EXPECT_EQ(f.magic.FindBySchool(SCHOOL_DARK, -1), nullptr);
    // Position 0 holds "ghost", which has no record, so the lookup gives null instead of the
    // listed name.
    EXPECT_EQ(f.magic.FindBySchool(SCHOOL_ELEMENTALS, 0), nullptr);
    EXPECT_STREQ(f.magic.GetVisibilityName("fireball"), "vis_elementals");
    EXPECT_STREQ(f.magic.GetVisibilityName("flat"), "vis_dark");
    EXPECT_EQ(f.magic.GetVisibilityName("nothing"), nullptr);

    EXPECT_STREQ(f.magic.GetTechName(2), "flat");
    EXPECT_EQ(f.magic.GetTechName(9), nullptr);
    EXPECT_STREQ(f.magic.GetLitName("fireball"), "Fire Ball");
    EXPECT_EQ(std::string(f.magic.GetLitName("flat")), std::string(259, 'n'));
    EXPECT_EQ(f.magic.GetLitName("lonely"), nullptr) << "260 characters do not fit";
    EXPECT_EQ(f.magic.GetLitName("nothing"), nullptr);
    const char* first = f.magic.GetDescription("fireball");
    EXPECT_STREQ(first, "Burns.");
    const char* second = f.magic.GetDescription("flat");
    // Both calls return the same buffer, and the second overwrites the text of the first. A caller
    // that needs a description beyond the next call must copy it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Flat.");
    EXPECT_EQ(f.magic.GetDescription("lonely"), nullptr);
}

TEST(MagicData, MediaOncePerReference)
{
    CMagicFixture f;
    f.magic.Init(&f.specials);
    // Acquiring goes by tech id, here 1 for "fireball", while releasing goes by name.
    SMagicRecord* r = f.magic.AcquireMagic(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f.magic.AcquireMagic(1), r);
    EXPECT_EQ(r->m_visual.m_refCount, 2);
    // Two references but one load: the second acquire only raises the count.
    ASSERT_EQ(f.sound.calls.size(), 1u);
    EXPECT_EQ(f.sound.calls[0], "load sounds\\magic\\fireball 0101");
    EXPECT_EQ(r->m_visual.m_hSound, 40);
    const SMagicPhaseItem& item = r->m_visual.m_phases[0].m_items[0];
    ASSERT_NE(item.m_pFirstSprite, nullptr);
    ASSERT_NE(item.m_pSecondSprite, nullptr);
    EXPECT_EQ(item.m_pFirstSprite->m_state, uint32_t(SPRITE_RAW));
    // The item is marked compressed, and its second sprite ends up run-length encoded while the
    // first stays raw.
    EXPECT_EQ(item.m_pSecondSprite->m_state, uint32_t(SPRITE_RLE));
    // No first sprite for an empty name; the second exists even without a file.
    const SMagicPhaseItem& plain = r->m_visual.m_phases[2].m_items[0];
    EXPECT_EQ(plain.m_pFirstSprite, nullptr);
    EXPECT_NE(plain.m_pSecondSprite, nullptr);
    // This slot lies past the items the file fills. It still gets a second sprite object, left
    // empty, so code may walk the whole fixed array without a null check on that pointer.
    const SMagicPhaseItem& unused = r->m_visual.m_phases[4].m_items[0];
    ASSERT_NE(unused.m_pSecondSprite, nullptr);
    EXPECT_EQ(unused.m_pSecondSprite->m_state, uint32_t(SPRITE_EMPTY));

    // The count goes from 2 to 1, so the sprites must stay; the next release takes it to 0 and
    // frees them.
    f.magic.ReleaseMagic("fireball");
    EXPECT_NE(item.m_pFirstSprite, nullptr);
    f.magic.ReleaseMagic("fireball");
    EXPECT_EQ(item.m_pFirstSprite, nullptr);
    EXPECT_EQ(item.m_pSecondSprite, nullptr);
    ASSERT_EQ(f.sound.calls.size(), 2u);
    EXPECT_EQ(f.sound.calls[1], "release 40");
    // A release without a matching acquire, or of an unknown name, must change nothing: the count
    // stays at 0 and the sound is not released twice.
    f.magic.ReleaseMagic("fireball");
    f.magic.ReleaseMagic("nothing");
    EXPECT_EQ(f.sound.calls.size(), 2u);
    EXPECT_EQ(r->m_visual.m_refCount, 0);
    EXPECT_EQ(f.magic.AcquireMagic(9), nullptr);
    EXPECT_EQ(f.magic.AcquireMagic(4), nullptr) << "a tech name without a record";
}

TEST(MagicData, OnlyNamedSpritesAreLookedFor)
{
    CMagicFixture f;
    // A picture under the empty name: an unnamed sprite that asked the loader
    // would get it.
    f.fs.Add("magic\\bitmap\\.bmp", Picture());
    f.magic.Init(&f.specials);
    // Taken after Init, so the scripts, name tables and .mdf files it opened do not count.
    const int opensBefore = f.fs.Opens();
    SMagicRecord* r = f.magic.AcquireMagic(1);
    ASSERT_NE(r, nullptr);
    // fire_a, fire_b and the two smoke items: four pictures of 25 items.
    EXPECT_EQ(f.fs.Opens() - opensBefore, 4);
    int unnamed = 0;
    int loaded = 0;
    // Walks every slot of each phase, not just the first m_itemCount, because the unused slots are
    // the ones that must not reach the loader.
    for (const SMagicPhase& phase : r->m_visual.m_phases)
        for (const SMagicPhaseItem& item : phase.m_items)
        {
            if (!item.m_secondSprite.empty())
                continue;
            ++unnamed;
            ASSERT_NE(item.m_pSecondSprite, nullptr);
            loaded += item.m_pSecondSprite->m_state != uint32_t(SPRITE_EMPTY);
        }
    // Of the 25 slots three have a second name, fire_b and two times smoke, which leaves 22.
    EXPECT_EQ(unnamed, 22);
    EXPECT_EQ(loaded, 0);
    f.magic.ReleaseMagic("fireball");
}

TEST(MagicData, NoSoundObjectNoCalls)
{
    CMagicFixture f;
    f.magic.Init(&f.specials);
    // Unbinding after Init works because the sound pointer is looked up when media is loaded or
    // released.
    f.client.m_pSound = nullptr;
    SMagicRecord* r = f.magic.AcquireMagic(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_visual.m_hSound, -1);
    f.magic.ReleaseMagic("fireball");
    EXPECT_TRUE(f.sound.calls.empty());
    // Shut-down frees what is still referenced, with no client calls once unbound.
    f.client.m_pSound = &f.sound;
    f.magic.AcquireMagic(1);
    f.client.m_pSound = nullptr;
    f.magic.UnloadAll();
    EXPECT_EQ(f.magic.Count(), 0u);
    // The one call is the load made while the sound was bound; UnloadAll added no release.
    EXPECT_EQ(f.sound.calls.size(), 1u);
}

TEST(MagicData, Errors)
{
    SMagicScriptEntry unknownSpecial = Plain("flat", "", "\"SIMPLE\"");
    unknownSpecial.specials = {{"IDSPEC_NOTHING", 0, 0, 0, 0, ""}};
    SMagicScriptEntry unknownFlag = Plain("flat", "", "\"SIMPLE\"");
    // The first flag is valid, so the error has to come from the second word, and its message must
    // name that word.
    unknownFlag.specials = {{"IDSPEC_LUCK", 0, 0, 0, 0, "SPECF_TIME_DAY | SPECF_NOTHING"}};
    struct SCase
    {
        const char* what;
        bool withScript;
        bool withSchools;
        std::vector<SMagicScriptEntry> entries;
        // The exact message expected. Null picks the hand-written script without its opening
        // brace, where only a part of the message is compared.
        const char* error;
    };
    const SCase cases[] = {
        {"no magic script", false, true, {Fireball()}, "Script of magic not found"},
        {"no school script", true, false, {Fireball()}, "Can't open script \"scripts\\magic_schools.scr\""},
        {"no .mdf", true, true, {Fireball(), Plain("nofile", "", "\"x\"")}, "Can't open file 'nofile'"},
        {"unknown special", true, true, {unknownSpecial}, "IDSPEC_NOTHING"},
        {"unknown flag", true, true, {unknownFlag}, "SPECF_NOTHING"},
        {"missing {", true, true, {}, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CManagerScope manager;
        CMemoryFileSystem fs;
        CFileSystemScope scope(&fs);
        CHostItemSpecials specials;
        // Both files exist in every case, so an entry with a bad special fails on that special and
        // not on a missing phase file.
        fs.Add("magic\\fireball.mdf", WriteMdf(Phases()));
        fs.Add("magic\\flat.mdf", WriteMdf(Phases()));
        if (c.withScript)
            fs.Add("scripts\\magic.scr",
                   c.error != nullptr ? WriteMagicScript(c.entries) : "magic: \"flat\" time_apply 1 }");
        if (c.withSchools)
            fs.Add("scripts\\magic_schools.scr", WriteMagicSchools({}));
        // The baseline is taken once the test's own files are in place, so a later difference can
        // only come from the magic data.
        std::size_t live = manager->Live();
        {
            // Lives in an inner block so that it is destroyed before the live count is compared.
            CMagicData magic;
            try
            {
                magic.Init(&specials);
                ADD_FAILURE() << "no exception";
            }
            catch (const CException& e)
            {
                if (c.error != nullptr)
                    EXPECT_STREQ(e.GetMessage(), c.error);
                else
                    EXPECT_NE(std::string(e.GetMessage()).find("Expecting token"), std::string::npos)
                        << e.GetMessage();
            }
        }
        // An Init that throws halfway must leave neither allocations nor open files behind once
        // the object is gone.
        EXPECT_EQ(manager->Live(), live);
        EXPECT_EQ(fs.OpenHandles(), 0);
    }
}

TEST(MagicData, SpecialsCappedAtFifteen)
{
    CMagicFixture f;
    SMagicScriptEntry many = Plain("flat", "", "\"x\"");
    // The base value is the index, so the special kept in slot 14 must hold 14: the first fifteen
    // stay and the last two are dropped.
    for (int i = 0; i < 17; ++i)
        many.specials.push_back({"IDSPEC_LUCK", i, 0, 0, 0, "SPECF_TIME_DAY"});
    f.Scripts({many, Plain("lonely", "FMT_HEALING", "\"x\"")}, {});
    f.magic.Init(&f.specials);
    SMagicRecord* r = f.magic.GetMagic("flat");
    ASSERT_EQ(r->m_specialCount, 15);
    EXPECT_EQ(r->m_pSpecials[14].m_baseValue, 14);
    // The section after it is read whole.
    EXPECT_EQ(f.magic.GetMagic("lonely")->m_typeFlags, uint32_t(FMT_HEALING));
}

TEST(MagicData, BrokenPhaseFiles)
{
    struct SCase
    {
        const char* what;
        SMdfFile file;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*check)(const SMagicRecord&);
    };
    std::vector<SCase> cases;
    {
        SMdfFile f = Phases();
        SMdfItem item = f.phases[0].items[0];
        // Phases keep five items and items keep five segments, but the surplus must still be read
        // past. If it were not, phase 2 would start at the wrong place and its "smoke" items would
        // not be found.
        f.phases[0].items.assign(7, item);
        f.phases[0].items[6].words[0] = 999;
        f.phases[0].items[0].segments.assign(8, f.phases[0].items[0].segments[0]);
        cases.push_back({"seven items, eight segments", f,
                         [](const SMagicRecord& r)
                         {
                             EXPECT_EQ(r.m_visual.m_phases[0].m_itemCount, 5);
                             EXPECT_EQ(r.m_visual.m_phases[0].m_items[0].m_segmentCount, 5);
                             EXPECT_EQ(r.m_visual.m_phases[2].m_itemCount, 2);
                             EXPECT_STREQ(r.m_visual.m_phases[2].m_items[1].m_secondSprite.c_str(), "smoke");
                         }});
    }
    {
        SMdfFile f = Phases();
        // 300 characters plus ".bmp" make 304. The stored name is cut at 259, while the reader
        // must still step over the full text, or the second name would not come out as "fire_b".
        f.phases[0].items[0].first = std::string(300, 'z') + ".bmp";
        cases.push_back({"a text of 304", f,
                         [](const SMagicRecord& r)
                         {
                             EXPECT_EQ(std::string(r.m_visual.m_phases[0].m_items[0].m_firstSprite.c_str()),
                                       std::string(259, 'z'));
                             EXPECT_STREQ(r.m_visual.m_phases[0].m_items[0].m_secondSprite.c_str(), "fire_b");
                             EXPECT_EQ(r.m_visual.m_phases[2].m_itemCount, 2);
                         }});
    }
    {
        SMdfFile f = Phases();
        // Both count fields claim far more than the file holds. Reading has to stop at the end of
        // the data, which leaves the one real item and empty phases after it.
        f.phases[0].itemCountField = 0xffffffff;
        f.phases[0].items[0].segmentCountField = 0x7fffffff;
        cases.push_back({"counts past the end", f,
                         [](const SMagicRecord& r)
                         {
                             EXPECT_EQ(r.m_visual.m_phases[0].m_itemCount, 1);
                             EXPECT_EQ(r.m_visual.m_phases[1].m_itemCount, 0);
                             EXPECT_EQ(r.m_visual.m_phases[2].m_itemCount, 0);
                         }});
    }
    {
        SMdfFile f = Phases();
        // Sixteen bytes hold the header, the time, the item count and the first item word, at four
        // bytes each. That word lands in slot 2 of the head, the slots not reached stay 0, and the
        // item is still counted.
        f.truncateAt = 16;
        cases.push_back({"cut in the first item", f,
                         [](const SMagicRecord& r)
                         {
                             EXPECT_EQ(r.m_visual.m_time, 1500);
                             EXPECT_EQ(r.m_visual.m_phases[0].m_itemCount, 1);
                             EXPECT_EQ(r.m_visual.m_phases[0].m_items[0].m_head[2], 1u);
                             EXPECT_EQ(r.m_visual.m_phases[0].m_items[0].m_head[0], 0u);
                             EXPECT_EQ(r.m_visual.m_phases[0].m_items[0].m_segmentCount, 0);
                         }});
    }
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMagicFixture f;
        // Replaces one phase file before Init; the other magics keep whole files, so the load as a
        // whole must still succeed.
        f.fs.Add("magic\\flat.mdf", WriteMdf(c.file));
        f.magic.Init(&f.specials);
        SMagicRecord* r = f.magic.GetMagic("flat");
        ASSERT_NE(r, nullptr);
        c.check(*r);
    }
}
