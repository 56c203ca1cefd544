// Levels: the settings script's sections read by the server, entering and leaving
// levels, and the level cache.
#include "FakeLocation.h"
#include "LevelObject.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/Script.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/IPersonData.h"
#include "server/core/ObjectFactory.h"
#include "server/rules/ServerRoleSystem.h"
#include "tools/datatool/LocationWriter.h"

#include <cstring>

using servertest::Log;
using servertest::ServerTest;

namespace
{
// The fixture installs this maker for the five kinds in `KINDS`, so every object a level makes is
// a `CLevelObject`. Each call hands over a new heap object, and nothing here deletes it.
CServerObject* MakeLevelObject()
{
    return new CLevelObject;
}

// The position of a kind in this list is also its slot in `m_previous`. A kind added here needs a
// larger `m_previous` and a higher bound in `Index`.
constexpr int32_t KINDS[] = {OBJECT_PERSON, OBJECT_MAGIC, OBJECT_ITEM, OBJECT_TRIGGER, OBJECT_DOOR};

// Builds a script entry with the two keys `CLevelObject::ReadFromLevel` knows: `value` ends up in
// `m_values[0]` and `x` in `m_x`. Both are written as text because the script stores them so.
SSefEntry Entry(const std::string& name, int value, int x = 0)
{
    return SSefEntry{name, {{"value", std::to_string(value)}, {"x", std::to_string(x)}}};
}

// Runs the real server on fake files with `CLevelObject` in place of the five object kinds. A test
// adds a settings script with `AddSef`, drives `EnterLevel` and `UnloadLevel`, then looks at the
// object table through `Objects` or at the packed cache entry through `RawState`. `PutRawState`
// goes the other way and plants an entry that no visit produced. The makers and the two variables
// are global state, so they are saved in `SetUp` and put back in `TearDown`.
class LevelTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // Kept because the last test clears this pointer and later needs the fake's own function
        // back to count the resets.
        m_fakeResetSounds = m_fake.m_engine.m_pfnResetSounds;
        CLevelObject::Notes() = [](const std::string& note) { Log().push_back(note); };
        // The third argument receives the maker that was installed before, which `TearDown` puts
        // back from the same slot.
        for (int32_t kind : KINDS)
            SetObjectMaker(kind, MakeLevelObject, &m_previous[Index(kind)]);
        // Tests write to both variables, and the server itself clears `gv_random_location` on
        // entry, so the old values are taken before any test body runs.
        m_saved[0] = gv_addon->m_nValue;
        m_saved[1] = gv_random_location->m_nValue;
    }
    void TearDown() override
    {
        for (int32_t kind : KINDS)
            SetObjectMaker(kind, m_previous[Index(kind)]);
        gv_addon->SetInt(m_saved[0]);
        gv_random_location->SetInt(m_saved[1]);
        ServerTest::TearDown();
        // Cleared only after the base `TearDown`, so an object released there can still leave its
        // note in the log.
        CLevelObject::Notes() = nullptr;
    }
    static int Index(int32_t kind)
    {
        for (int i = 0; i < 5; ++i)
            if (KINDS[i] == kind)
                return i;
        // Reached only for a kind outside `KINDS`, which would then share the slot of
        // `OBJECT_PERSON`. The callers pass nothing but the kinds of that list.
        return 0;
    }
    // The level name is used for both the folder and the file, as in
    // `levels\multiplayer\town\town.sef`. Adding the same level again replaces its text, which the
    // tests that change a script between two visits rely on.
    void AddSef(const std::string& level, const std::string& text)
    {
        m_fake.m_files.Add("levels\\multiplayer\\" + level + "\\" + level + ".sef", text);
    }
    void AddSef(const std::string& level, const SSefFile& sef) { AddSef(level, BuildSef(sef)); }
    // name -> (type, value) of every object in the table.
    std::map<std::string, std::pair<int32_t, int32_t>> Objects()
    {
        // The map is keyed by name, so two objects of one name would show as one and the order is
        // alphabetical, not that of the ids. Tests that count on this give their objects different
        // names.
        std::map<std::string, std::pair<int32_t, int32_t>> objects;
        for (int32_t id = Server().GetFirstObjectId(); id >= 0; id = Server().GetNextObjectId(id))
        {
            const CServerObject* object = Server().Objects().Get(id);
            objects[object->m_techName.c_str()] = {object->m_state.m_type, object->m_state.m_values[0]};
        }
        return objects;
    }
    // The raw block stream of a cached level.
    std::string RawState(const char* level)
    {
        const CMemStream* packed = Server().LevelCache().Find(level);
        if (packed == nullptr)
            return "";
        // The cache keeps its entry and hands it out as const, while reading moves a stream's
        // position. The bytes are therefore copied, and the copy is wound back to its start, since
        // writing left it at the end.
        CMemStream copy;
        copy.Write(packed->GetData(), packed->GetSize());
        copy.Seek(0, 0);
        CMemStream raw;
        copy.ReadCompressed(raw);
        return std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize());
    }
    // A cache entry packed from raw block-stream bytes.
    void PutRawState(const char* level, const std::string& raw)
    {
        CMemStream source;
        source.Write(raw.data(), static_cast<uint32_t>(raw.size()));
        // Allocated here and left to the cache by `Put`, so the test must not delete it. The seek
        // back to the start matters because packing leaves the position behind the data.
        CMemStream* packed = new CMemStream;
        packed->WriteCompressed(source, 3);
        packed->Seek(0, 0);
        Server().LevelCache().Put(level, packed);
    }

    // Refers into the base fixture's fake, which is constructed before the members of this class.
    CFakeLocation& m_location = m_fake.m_location;
    void (*m_fakeResetSounds)() = nullptr;
    PFN_ObjectMaker m_previous[5] = {};
    int32_t m_saved[2] = {};
};

// The common level of several tests. Each object has its own value, so a mixed-up or lost object
// shows in the map that `Objects` returns. The x of 3 given to Smith does not appear there, as
// only the kind and the value are collected.
SSefFile Town()
{
    SSefFile sef;
    sef.pack = "town";
    sef.persons = {Entry("Smith", 5, 3), Entry("Guard", 9)};
    sef.triggers = {Entry("Chest", 2)};
    sef.doors = {Entry("Gate", 1)};
    sef.entrances = {SSefEntrance{"south", 12, 7, "DOWN_LEFT"}, SSefEntrance{"GM", 1, 2, "RIGHT"}};
    sef.groups = {SSefGroup{"gate_cells", {{4, 5}, {4, 6}}}};
    return sef;
}

// Writes the lowest byte first, whatever the byte order of the host: 1124 is 0x464 and gives the
// bytes 64 04 00 00.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A string in the stream is its length and then its characters, with no closing zero: "Gate" takes
// 4 + 4 = 8 bytes.
std::string Str(const std::string& text)
{
    return U32(static_cast<uint32_t>(text.size())) + text;
}

// A block is a tag of exactly 8 bytes, the payload's size and the payload. The tag is copied by
// length, so a shorter name must be padded, which is why `BT_ENTS ` carries a space at its end.
std::string Block(const char* tag, const std::string& payload)
{
    return std::string(tag, 8) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
} // namespace

TEST_F(LevelTest, AFreshLevelHasItsObjectsEntrancesAndCellGroups)
{
    AddSef("town", Town());
    Server().EnterLevel("town", 0);
    EXPECT_EQ(m_location.m_loads, (std::vector<std::string>{"town"}));
    EXPECT_STREQ(Server().Level().GetName(), "town");
    using Objects = std::map<std::string, std::pair<int32_t, int32_t>>;
    // The alias `Objects` declared just above hides the fixture's method of that name, hence the
    // call through `this`.
    EXPECT_EQ(this->Objects(), (Objects{{"Smith", {OBJECT_PERSON, 5}},
                                        {"Guard", {OBJECT_PERSON, 9}},
                                        {"Chest", {OBJECT_TRIGGER, 2}},
                                        {"Gate", {OBJECT_DOOR, 1}}}));
    const SEntrancePoint* south = Server().Level().FindEntrance("south");
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->x, 12);
    EXPECT_EQ(south->y, 7);
    // The script's "DOWN_LEFT" arrives as its number in the order that the DirectionNames test
    // walks through; "RIGHT" on the next line is 6 in the same way.
    EXPECT_EQ(south->direction, 3);
    EXPECT_EQ(Server().Level().FindEntrance("GM")->direction, 6);
    SCellGroup* group = Server().Level().FindCellGroup("gate_cells");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count, 2);
    EXPECT_EQ(group->cells[1].y, 6);
    // The room of a group is fixed and does not follow its content: two cells are used out of 50.
    EXPECT_EQ(group->capacity, 50);
    // The post-load pass runs at the next frame; the periodic scripts wait for a client.
    EXPECT_EQ(Server().Level().ArePeriodicScriptsEnabled(), 0);
}

// The limits are 50 entrances, 50 cells in a group and 256 groups. Whatever goes beyond them is
// still read from the script, so the sections that follow stay readable, but it is dropped without
// an error.
TEST_F(LevelTest, EntrancesCellsAndGroupsStopAtTheirLimits)
{
    SSefFile sef;
    sef.pack = "big";
    for (int i = 0; i < 51; ++i)
        sef.entrances.push_back(SSefEntrance{"e" + std::to_string(i), i, i, "UP"});
    sef.entrances.push_back(SSefEntrance{"e3", 99, 99, "LEFT"}); // beyond 50: read, ignored
    // Cell i is (i, 2i), so the last one kept, at index 49, must have a y of 98. The ten cells
    // behind it are lost.
    SSefGroup wide{"wide", {}};
    for (int i = 0; i < 60; ++i)
        wide.cells.push_back({i, 2 * i});
    sef.groups.push_back(wide);
    // "wide" already holds the first of the 256 places, so g0 to g254 fill the other 255 and g255
    // finds none.
    for (int i = 0; i < 256; ++i)
        sef.groups.push_back(SSefGroup{"g" + std::to_string(i), {{i, i}}});
    AddSef("big", sef);
    Server().EnterLevel("big", 0);
    EXPECT_EQ(Server().Level().GetEntranceCount(), 50);
    EXPECT_NE(Server().Level().FindEntrance("e49"), nullptr);
    EXPECT_EQ(Server().Level().FindEntrance("e50"), nullptr);
    // The second "e3" at 99 came after the fiftieth entrance, so it must not take over the name
    // from the first one either.
    EXPECT_EQ(Server().Level().FindEntrance("e3")->x, 3);
    EXPECT_EQ(Server().Level().FindCellGroup("wide")->count, 50);
    EXPECT_EQ(Server().Level().FindCellGroup("wide")->cells[49].y, 98);
    EXPECT_EQ(Server().Level().GetCellGroupCount(), 256);
    EXPECT_NE(Server().Level().FindCellGroup("g254"), nullptr);
    EXPECT_EQ(Server().Level().FindCellGroup("g255"), nullptr); // the 257th group
}

TEST_F(LevelTest, TheScriptIsReadBehindItsPackAndEverySectionCounts)
{
    // Hand-written: sections before "pack:", two "persons:" sections, a repeated
    // group and entrance names, numbers with a fraction.
    AddSef("odd", "persons: { name: \"Early\" { value 1 } }\n"
                  "pack: \"odd\"\n"
                  "persons: { name: \"A\" { value 2 } }\n"
                  "cell_groups: { name: \"g\" { cell_0: 1 1 } name: \"g\" { cell_0: 7 8 cell_1: 9 9 } }\n"
                  "persons: { name: \"B\" { value 3 } }\n"
                  "points_entrance: { name: \"p\" { position 12.5 3 direction \"SIDEWAYS\" }\n"
                  "                   name: \"p\" { position 4 4 direction \"UP_RIGHT\" } }\n");
    Server().EnterLevel("odd", 0);
    using Objects = std::map<std::string, std::pair<int32_t, int32_t>>;
    // "Early" is missing because a fresh load first looks for the `pack:` token and reads sections
    // only from there on. Behind it, both `persons:` sections add their objects.
    EXPECT_EQ(this->Objects(), (Objects{{"A", {OBJECT_PERSON, 2}}, {"B", {OBJECT_PERSON, 3}}}));
    // Unlike an entrance, a repeated group replaces the earlier one: one group remains, with the
    // two cells of the second definition, starting at (7, 8).
    EXPECT_EQ(Server().Level().GetCellGroupCount(), 1);
    EXPECT_EQ(Server().Level().FindCellGroup("g")->count, 2);
    EXPECT_EQ(Server().Level().FindCellGroup("g")->cells[0].x, 7);
    // A repeated name maps to the later entrance; 12.5 reads as 12.
    EXPECT_EQ(Server().Level().GetEntranceCount(), 2);
    EXPECT_EQ(Server().Level().FindEntrance("p")->x, 4);
    EXPECT_EQ(Server().Level().FindEntrance("p")->direction, 7);
    Server().UnloadLevel();

    // Restored from the cache, the entrances and groups are read wherever they stand.
    AddSef("front", "points_entrance: { name: \"door\" { position 12.5 3 direction \"SIDEWAYS\" } }\n"
                    "cell_groups: { name: \"front\" { cell_0: 2 3 } }\n"
                    "pack: \"front\"\n"
                    "persons: { name: \"P\" { value 1 } }\n");
    Server().EnterLevel("front", 0);
    EXPECT_EQ(Server().Level().FindEntrance("door"), nullptr); // a fresh load skips them
    Server().UnloadLevel();
    // This second entry is served from the cache. It does not look for `pack:` first, so the
    // sections standing before that token count now, while the object P comes from the stored
    // state.
    Server().EnterLevel("front", 0);
    ASSERT_NE(Server().Level().FindEntrance("door"), nullptr);
    EXPECT_EQ(Server().Level().FindEntrance("door")->x, 12);
    // An unknown direction such as "SIDEWAYS" becomes 0, the same number as "UP".
    EXPECT_EQ(Server().Level().FindEntrance("door")->direction, 0);
    EXPECT_NE(Server().Level().FindCellGroup("front"), nullptr);
    EXPECT_EQ(this->Objects().count("P"), 1u);
}

// A name's place in the table is its number: the directions run counter-clockwise from UP at 0 to
// UP_RIGHT at 7. Since 0 is also the answer for an unknown name, a caller cannot tell "NORTH" from
// "UP".
TEST_F(LevelTest, DirectionNames)
{
    const char* names[] = {"UP", "UP_LEFT", "LEFT", "DOWN_LEFT", "DOWN", "DOWN_RIGHT", "RIGHT", "UP_RIGHT"};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ParseDirection(names[i]), i) << names[i];
    EXPECT_EQ(ParseDirection("up"), 0);
    EXPECT_EQ(ParseDirection("NORTH"), 0);
}

TEST_F(LevelTest, MissingFilesAndAMissingPackThrow)
{
    // Turns the outcome of an entry into text, so that each case below is a plain comparison. An
    // entry that succeeds gives "no exception", which matches none of the expected messages.
    auto message = [this](const char* level)
    {
        try
        {
            Server().EnterLevel(level, 0);
        }
        catch (const CException& e)
        {
            return std::string(e.GetMessage());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message("nowhere"), "Can't open file 'levels\\multiplayer\\nowhere\\nowhere.sef'");
    AddSef("nopack", "persons: { }\n");
    // The file exists here, so the failure comes from the script reader, which runs to the end of
    // the text without meeting `pack:`.
    EXPECT_NE(message("nopack").find("Expecting token"), std::string::npos) << message("nopack");
    // Names that would climb out of the levels' folder form no path at all.
    for (const char* bad : {"..\\demo", "../demo", "a:b", "..", ""})
        EXPECT_EQ(message(bad), std::string("Can't open file '") + bad + "'") << bad;
    // A name of 118 characters is refused like the ones above. The message tells the two failures
    // apart: a refused name is quoted alone, while a file that was looked for is quoted with its
    // whole path.
    EXPECT_EQ(message(std::string(118, 'n').c_str()), "Can't open file '" + std::string(118, 'n') + "'");
    EXPECT_TRUE(m_location.m_loads.size() <= 2u); // only the two real attempts reached the map

    // A kind the library cannot make cannot be skipped.
    SetObjectMaker(OBJECT_DOOR, nullptr);
    // With no maker for doors, loading must stop with an error, because the entry's text can be
    // read only by the object itself. The 32 in the message is `OBJECT_DOOR`. `TearDown` puts a
    // maker back, as `m_previous` still holds the one from `SetUp`.
    SSefFile sef;
    sef.pack = "doors";
    sef.doors = {Entry("Gate", 1)};
    AddSef("doors", sef);
    EXPECT_EQ(message("doors"), "Can't create object of type 32");
}

// Text 0 is the level's own `core.scr` and text 1 the one shared by all levels. Either file may be
// absent, and its text is then null instead of an error.
TEST_F(LevelTest, CoreScriptsLoadWhenTheyExist)
{
    SSefFile sef;
    sef.pack = "quiet";
    AddSef("quiet", sef);
    m_fake.m_files.Add("scripts\\dialogs_special\\core.scr", "global core");
    Server().EnterLevel("quiet", 0);
    EXPECT_EQ(Server().Level().GetCoreScriptText(0), nullptr);
    ASSERT_NE(Server().Level().GetCoreScriptText(1), nullptr);
    EXPECT_STREQ(Server().Level().GetCoreScriptText(1), "global core");
    Server().UnloadLevel();
    // The file appears between two visits, so the text must be looked up again on each entry and
    // not kept from the first one.
    m_fake.m_files.Add("levels\\multiplayer\\quiet\\scripts\\core.scr", "local core");
    Server().EnterLevel("quiet", 0);
    EXPECT_STREQ(Server().Level().GetCoreScriptText(0), "local core");
    Server().UnloadLevel();
    EXPECT_EQ(Server().Level().GetCoreScriptText(0), nullptr);
}

TEST_F(LevelTest, LeavingAndEnteringRestoresTheStoredKindsUnderAnyCaseOfTheName)
{
    AddSef("town", Town());
    Server().EnterLevel("town", 0);
    // Changes made while there must come back; a finished person and a magic
    // effect must not.
    for (int32_t id = Server().GetFirstObjectId(); id >= 0; id = Server().GetNextObjectId(id))
    {
        CServerObject* object = Server().Objects().Get(id);
        // The additions give 105, 102 and 101 for Smith, Chest and Gate, values that the script
        // cannot supply. Finding them after the return proves that they came from the stored
        // state.
        object->m_state.m_values[0] += 100;
        // The mark is what keeps Guard out of the cache; without it he would come back with 109.
        if (std::strcmp(object->m_techName.c_str(), "Guard") == 0)
            object->m_isZombie = 1;
    }
    // Objects made by hand need their kind, name and id set before `Register`, since no script
    // does it for them. From then on they belong to the table, and the unload empties it.
    auto* spell = new CLevelObject;
    spell->m_state.m_type = OBJECT_MAGIC;
    spell->m_techName.Assign("Spark");
    spell->m_state.m_id = Server().Objects().AllocId();
    ASSERT_TRUE(Server().Objects().Register(spell->m_state.m_id, spell));
    auto* pile = new CLevelObject;
    pile->m_state.m_type = OBJECT_ITEM;
    pile->m_techName.Assign("Pile");
    // The pile is added after the loop above, so its value stays at 4 and is not raised by 100.
    pile->m_state.m_values[0] = 4;
    pile->m_state.m_id = Server().Objects().AllocId();
    ASSERT_TRUE(Server().Objects().Register(pile->m_state.m_id, pile));

    Server().UnloadLevel();
    EXPECT_EQ(Server().GetObjectCount(), 0);
    EXPECT_EQ(Server().LevelCache().Count(), 1);
    const std::string raw = RawState("town");
    // The first block takes 8 + 4 + 4 + 5 + 4 = 25 bytes: the tag, the size, the length of
    // "Smith", the name and a closing zero. Guard would stand between the name and that zero if he
    // had been stored.
    EXPECT_EQ(raw.substr(0, 8 + 4 + 4 + 5 + 4), Block("BT_PNAME", Str("Smith") + U32(0)));

    // The host's file system finds the script in any case; this one wants the name.
    AddSef("TOWN", Town());
    Server().EnterLevel("TOWN", 0);
    using Objects = std::map<std::string, std::pair<int32_t, int32_t>>;
    EXPECT_EQ(this->Objects(), (Objects{{"Smith", {OBJECT_PERSON, 105}},
                                        {"Chest", {OBJECT_TRIGGER, 102}},
                                        {"Gate", {OBJECT_DOOR, 101}},
                                        {"Pile", {OBJECT_ITEM, 4}}}));
    EXPECT_EQ(m_location.m_loads.back(), "TOWN");
    Server().UnloadLevel();
    EXPECT_EQ(Server().LevelCache().Count(), 1); // "TOWN" and "town" are one entry
}

// A return to a cached level takes its objects from the stored state alone: what
// the settings script says of objects now is not read, its entrances are.
TEST_F(LevelTest, ACachedLevelTakesItsObjectsFromTheStateAndOnlyItsEntrancesFromTheScript)
{
    AddSef("town", Town());
    Server().EnterLevel("town", 0);
    Server().UnloadLevel();

    // The changed script drops both persons and both entrances of the first visit, so each
    // expectation below shows which of the two sources was used.
    SSefFile changed = Town();
    changed.persons = {Entry("Newcomer", 1)};
    changed.entrances = {SSefEntrance{"north", 3, 4, "UP"}};
    AddSef("town", changed);
    Server().EnterLevel("town", 0);
    using Objects = std::map<std::string, std::pair<int32_t, int32_t>>;
    EXPECT_EQ(this->Objects(), (Objects{{"Smith", {OBJECT_PERSON, 5}},
                                        {"Guard", {OBJECT_PERSON, 9}},
                                        {"Chest", {OBJECT_TRIGGER, 2}},
                                        {"Gate", {OBJECT_DOOR, 1}}}));
    EXPECT_EQ(Server().Level().FindEntrance("south"), nullptr);
    ASSERT_NE(Server().Level().FindEntrance("north"), nullptr);
    EXPECT_EQ(Server().Level().FindEntrance("north")->y, 4);
}

// Cache keys fold Windows-1251 capitals as well as A to Z.
TEST_F(LevelTest, ACyrillicLevelNameAndItsOtherCaseShareOneEntry)
{
    // Lower-case letters in the first row lie 0x20 above their capitals, as 0xEE and 0xCE do. The
    // first letter of the second row is only 0x10 apart, 0xB8 and 0xA8, and needs a rule of its
    // own. The third row mixes both alphabets in one name.
    const struct
    {
        const char* stored;
        const char* asked;
    } cases[] = {
        {"\xC3\xEE\xF0\xEE\xE4", "\xC3\xCE\xD0\xCE\xC4"}, // the same word, capitals
        {"\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"},         // with the letter of 0xA8
        {"Town\xE0", "TOWN\xC0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        // Each pair starts with an empty cache, so the count of 1 at the end speaks for this pair
        // alone.
        Server().LevelCache().Clear();
        PutRawState(c.stored, Block("BT_PNAME", U32(0)));
        EXPECT_NE(Server().LevelCache().Find(c.asked), nullptr);
        // Storing under the other case must replace the entry found above and not add a second
        // one.
        PutRawState(c.asked, Block("BT_PNAME", U32(0)));
        EXPECT_EQ(Server().LevelCache().Count(), 1);
    }
    // Bytes that are no letters stay apart.
    PutRawState("\xB9", Block("BT_PNAME", U32(0)));
    // 0xB9 and 0xA9 are 0x10 apart, like the pair 0xB8 and 0xA8. A fold that shifted the whole
    // range by that distance would wrongly join them.
    EXPECT_EQ(Server().LevelCache().Find("\xA9"), nullptr);
}

TEST_F(LevelTest, TheRawStateOfALevel)
{
    SSefFile sef;
    sef.pack = "one";
    sef.doors = {Entry("Gate", 7, 2)};
    AddSef("one", sef);
    Server().EnterLevel("one", 0);
    Server().UnloadLevel();
    // Regeneration counts from the game clock's time at the entry: the start date.
    const std::string start = U32(1124) + U32(5) + U32(11) + U32(0) + U32(6) + U32(12) + U32(0) + U32(0);
    // With no persons the name block holds just its closing zero. The `BT_RGINF` payload is one
    // number and eight words of time, 4 + 32 bytes, which is why other tests fill it with 32 zero
    // bytes. An object is its kind followed by what `CLevelObject::Save` writes: name, value and
    // x. After the last object a 1 stands where the next kind would be.
    const std::string want = Block("BT_PNAME", U32(0)) + Block("BT_RGINF", U32(0) + start) +
                             Block("BT_ENTS ", U32(OBJECT_DOOR) + Str("Gate") + U32(7) + U32(2) + U32(1));
    EXPECT_EQ(RawState("one"), want);
}

TEST_F(LevelTest, WhatIsNotCached)
{
    SSefFile sef;
    sef.pack = "wild";
    sef.persons = {Entry("Wolf", 1)};
    AddSef("wild", sef);

    gv_random_location->SetInt(1);
    Server().EnterLevel("wild", 0);
    // Entering uses the variable up: the level remembers that it is random, and the variable
    // returns to 0, so the next entry is an ordinary one.
    EXPECT_EQ(gv_random_location->m_nValue, 0);
    EXPECT_EQ(Server().Level().IsRandomLocation(), 1);
    Server().UnloadLevel();
    EXPECT_EQ(Server().LevelCache().Count(), 0); // a random location is never cached

    Server().EnterLevel("wild", 0);
    // This visit is not random any more, so the discard mark alone keeps the level out of the
    // cache.
    Server().Level().SetDiscardState(1);
    Server().UnloadLevel();
    EXPECT_EQ(Server().LevelCache().Count(), 0); // a reset game discards the level

    m_location.m_name.clear();
    Server().UnloadLevel(); // no location name: nothing stored
    EXPECT_EQ(Server().LevelCache().Count(), 0);
}

TEST_F(LevelTest, TheAddOnRulesDropGroundItemsOnlyOnEntry)
{
    SSefFile sef;
    sef.pack = "camp";
    AddSef("camp", sef);
    // The entry is written by hand to hold one item and one door, so that a rule which drops too
    // much would show in the door.
    PutRawState("camp", Block("BT_PNAME", U32(0)) + Block("BT_RGINF", U32(0) + std::string(32, '\0')) +
                            Block("BT_ENTS ", U32(OBJECT_ITEM) + Str("Loot") + U32(1) + U32(0) +
                                                  U32(OBJECT_DOOR) + Str("Door") + U32(2) + U32(0) + U32(1)));
    // Of the four combinations only add-on 1 with drop 1 loses the loot. `Restore` is called
    // directly because its second argument has to be tried both ways.
    for (int32_t addon : {0, 1})
        for (int32_t drop : {0, 1})
        {
            gv_addon->SetInt(addon);
            Server().UnloadLevel();
            m_location.m_name.clear(); // leaving stores nothing over the prepared entry
            ASSERT_EQ(Server().LevelCache().Restore("camp", drop), 1);
            const bool gone = addon && drop;
            EXPECT_EQ(this->Objects().count("Loot"), gone ? 0u : 1u) << addon << drop;
            EXPECT_EQ(this->Objects().count("Door"), 1u);
        }
}

TEST_F(LevelTest, DamagedStatesKeepWhatWasRead)
{
    SSefFile sef;
    sef.pack = "ruin";
    AddSef("ruin", sef);
    // The first two blocks are intact, so whatever goes wrong in the cases below comes from the
    // object block.
    const std::string head = Block("BT_PNAME", U32(0)) + Block("BT_RGINF", U32(0) + std::string(32, '\0'));
    struct Case
    {
        // The first case ends where the next kind should stand. In the other two, "B" is a sound
        // record behind a kind that is refused; as the reader cannot know how long the refused
        // record is, it stops there and does not search for the next one. The fixture does install
        // a maker for `OBJECT_MAGIC`, so that case does not fail for lack of one.
        const char* what;
        std::string ents;
        std::vector<std::string> kept;
    } cases[] = {
        {"cut after one object", U32(OBJECT_DOOR) + Str("A") + U32(1) + U32(0), {"A"}},
        {"an unknown kind ends the reading",
         U32(OBJECT_DOOR) + Str("A") + U32(1) + U32(0) + U32(0x40) + U32(OBJECT_DOOR) + Str("B") + U32(1) +
             U32(0),
         {"A"}},
        {"a magic effect, never stored, ends the reading",
         U32(OBJECT_DOOR) + Str("A") + U32(1) + U32(0) + U32(OBJECT_MAGIC) + U32(OBJECT_DOOR) + Str("B") +
             U32(1) + U32(0),
         {"A"}},
    };
    for (const Case& c : cases)
    {
        Server().UnloadLevel();
        m_location.m_name.clear();
        PutRawState("ruin", head + Block("BT_ENTS ", c.ents));
        // Damage does not turn the result into a failure: `Restore` still answers 1 and leaves the
        // objects read so far in the table.
        ASSERT_EQ(Server().LevelCache().Restore("ruin", 1), 1) << c.what;
        std::vector<std::string> names;
        for (const auto& [name, kind] : this->Objects())
            names.push_back(name);
        EXPECT_EQ(names, c.kept) << c.what;
    }

    // An entry that does not inflate: the level is there, empty.
    Server().UnloadLevel();
    m_location.m_name.clear();
    auto* broken = new CMemStream;
    broken->WriteLong(40);
    broken->WriteLong(12);
    broken->WriteLong(0x12345678);
    Server().LevelCache().Put("ruin", broken);
    // The result only says whether the cache had an entry for the name: 1 for this unreadable one,
    // 0 for "elsewhere", which was never stored.
    EXPECT_EQ(Server().LevelCache().Restore("ruin", 1), 1);
    EXPECT_EQ(Server().GetObjectCount(), 0);
    EXPECT_EQ(Server().LevelCache().Restore("elsewhere", 1), 0);
}

TEST_F(LevelTest, UnloadingEmptiesTheLevelAndPausesTheGame)
{
    AddSef("town", Town());
    Server().EnterLevel("town", 0);
    // The slot is handed to the client table, and the unload has to remove it along with the
    // objects.
    ASSERT_TRUE(Server().Clients().Put(0, new SClientSlot));
    gv_change_location->SetInt(1);
    // Clearing both records after the entry leaves only what the unload itself causes.
    Log().clear();
    m_fake.m_commands.m_lines.clear();
    Server().UnloadLevel();
    std::vector<std::string> rt;
    // `rfind` with position 0 tests whether the line starts with "rt ", which leaves out the
    // release notes in the same log. The notes come in the order in which the objects were loaded.
    for (const std::string& line : Log())
        if (line.rfind("rt ", 0) == 0)
            rt.push_back(line);
    EXPECT_EQ(rt, (std::vector<std::string>{"rt Smith", "rt Guard", "rt Chest", "rt Gate"}));
    EXPECT_EQ(Server().GetObjectCount(), 0);
    EXPECT_EQ(Server().Clients().Get(0), nullptr);
    EXPECT_EQ(Server().Level().GetEntranceCount(), 0);
    EXPECT_EQ(Server().Level().GetCellGroupCount(), 0);
    EXPECT_EQ(gv_change_location->m_nValue, 0);
    EXPECT_EQ(m_fake.m_commands.m_lines, (std::vector<std::pair<std::string, int32_t>>{{"gv_pause 1", 0}}));
}

TEST_F(LevelTest, AReplacedCellGroupIsFreed)
{
    AddSef("twice",
           "pack: \"twice\"\ncell_groups: { name: \"g\" { cell_0: 1 1 } name: \"g\" { cell_0: 2 2 } }\n");
    // Reserved in advance so that recording the loads does not reallocate the vector between the
    // two counts.
    m_location.m_loads.reserve(8);
    // Two equal rounds are compared because a first visit may allocate things that stay for good.
    // Those are in both counts, while a block lost in each round makes the second count larger.
    size_t live[2] = {};
    for (size_t& after : live)
    {
        Server().EnterLevel("twice", 0);
        // Without the discard the first unload would cache the level, and the second round would
        // no longer be the same fresh load.
        Server().Level().SetDiscardState(1);
        Server().UnloadLevel();
        after = m_fake.m_memory.Live();
    }
    EXPECT_EQ(live[1], live[0]);
}

TEST_F(LevelTest, AnObjectWhoseDefinitionBreaksIsFreed)
{
    // The brace after the name is missing, so the reader fails when the object has already been
    // made but is not complete.
    AddSef("broken", "pack: \"broken\"\npersons: { name: \"Bad\" value 3 }\n");
    size_t live[2] = {};
    for (size_t& after : live)
    {
        try
        {
            Server().EnterLevel("broken", 0);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& e)
        {
            EXPECT_NE(std::string(e.GetMessage()).find("Expecting token"), std::string::npos);
        }
        // Its id went back to the allocator with it.
        EXPECT_EQ(Server().Objects().AllocId(), 0);
        // The failed entry leaves a level that is partly set up. It still has to be unloaded,
        // without being cached, for the second round to start from the same state.
        Server().Level().SetDiscardState(1);
        Server().UnloadLevel();
        after = m_fake.m_memory.Live();
    }
    EXPECT_EQ(live[1], live[0]);
    EXPECT_EQ(Server().GetObjectCount(), 0);
}

TEST_F(LevelTest, EntryReloadsTheAttackSoundsAndResetsTheRulesAndLeavingMarksPersonDataForReload)
{
    SSefFile sef;
    sef.pack = "plain";
    AddSef("plain", sef);
    // Without the words nothing is called.
    m_fake.m_engine.m_pAttackSounds = nullptr;
    m_fake.m_engine.m_pPersonData = nullptr;
    m_fake.m_engine.m_pfnResetSounds = nullptr;
    Server().EnterLevel("plain", 0);
    Server().UnloadLevel();

    ASSERT_NE(g_pRoleSystem, nullptr);
    // A selection is made before the next entry so that its reset to -1 can be seen.
    g_pRoleSystem->SelectPerson(7);
    EXPECT_EQ(g_pRoleSystem->GetSelectedId(), 7);
    EXPECT_EQ(m_fake.m_attackSounds.m_loads, 0);
    EXPECT_EQ(m_fake.m_personData.m_marks, 0);
    m_fake.m_engine.m_pAttackSounds = &m_fake.m_attackSounds;
    m_fake.m_engine.m_pPersonData = &m_fake.m_personData;
    Server().EnterLevel("plain", 0);
    // The sounds are loaded on entry, while the person data is marked only on leaving, so its
    // count must still be 0 here.
    EXPECT_EQ(m_fake.m_attackSounds.m_loads, 1);
    EXPECT_EQ(m_fake.m_personData.m_marks, 0);
    EXPECT_EQ(g_pRoleSystem->GetSelectedId(), -1); // the rules forget their person
    // Given back only after the entry, so the single reset counted at the end belongs to the
    // unload.
    m_fake.m_engine.m_pfnResetSounds = m_fakeResetSounds;
    Server().UnloadLevel();
    EXPECT_EQ(m_fake.m_personData.m_marks, 1);
    EXPECT_EQ(m_fake.m_soundResets, 1);
}
