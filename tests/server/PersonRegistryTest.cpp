// The server's registry of persons: finding persons and named objects, the owner
// of an inventory, the persons of levels left, the panel requests, the party across
// a level change, pending persons, deleting a person, and the random persons.
#include "PersonFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/Random.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientSlot.h"
#include "server/core/RandomPersons.h"
#include "server/core/ServerHelpers.h"
#include "server/script/DialogServer.h"
#include "server/world/PathFinder.h"
#include "tools/datatool/SdbWriter.h"

#include <cstring>

using namespace persontest;

namespace
{
// Drives the server's person registry through a small level and checks the state it leaves. Tests
// enter a level whose placed persons take ids from 0 in placement order, so Person(n) and the
// literal ids refer to the same objects, and whatever Add creates takes the next id. Connect binds
// clients to persons, server calls queue activizations in the client slots, and Taken reads and
// empties those queues, so each check sees only what came since the last. The derived
// RandomPersonsTest puts a scripted sequence in place of the random source to make spawning
// predictable. Much of the state is global, so both TearDowns put it back.
class PersonRegistryTest : public PersonTest
{
  protected:
    void TearDown() override
    {
        // The open flag and the cvar are globals that outlive the fixture. A dialog left open
        // would change who gets the map from ShowGlobalMap in a later test, and a random location
        // left set would make the next EnterLevel spawn persons.
        if (g_pDialogServer != nullptr)
            g_pDialogServer->m_open = 0;
        gv_random_location->SetInt(0);
        PersonTest::TearDown();
    }

    // A client whose person is the id (-1: none).
    void Connect(int32_t client, int32_t personId)
    {
        // An ASSERT in a helper returns from the helper only. After a failed connect the calling
        // test goes on, and its later checks on this client fail as well.
        ASSERT_EQ(Server().ClientConnect(client, "Bo", "10.0.0.7"), 1);
        if (personId != -1)
        {
            ASSERT_TRUE(Server().Clients().SetPersonId(client, personId));
        }
    }
    // The client's queued activizations as (type, argument), taken.
    std::vector<std::pair<int32_t, int32_t>> Taken(int32_t client)
    {
        // The slot is used without a null check, so the client must have been connected before.
        SClientSlot* slot = Server().Clients().Get(client);
        std::vector<std::pair<int32_t, int32_t>> out;
        // Type 0 marks a free entry. Entries come out in slot order, which is the order the
        // expected lists are written in, and each one is put back to type 0 and argument -1 so
        // that a second call returns only newer ones.
        for (int32_t i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
            if (slot->m_activizationTypes[i] != 0)
            {
                out.emplace_back(slot->m_activizationTypes[i], slot->m_activizationArgs[i]);
                slot->m_activizationTypes[i] = 0;
                slot->m_activizationArgs[i] = -1;
            }
        return out;
    }
    // The defaults describe a person of tribe "hero" with no client; tests overwrite single
    // fields, such as the name kind or the dialog name, before handing the record over.
    SPendingPerson Record(const char* name, int32_t x, int32_t y)
    {
        SPendingPerson record;
        record.m_techName.Assign(name);
        record.m_tribeName.Assign("hero");
        record.m_client = -1;
        record.m_controlMode = 2;
        record.m_cellX = x;
        record.m_cellY = y;
        return record;
    }
    // A packed level state whose person list is the given block payload.
    static CMemStream* PackedState(const std::string& names)
    {
        CBlockStream state;
        state.BeginBlock("BT_PNAME");
        // The payload goes in byte for byte, so a test can also pass a list that breaks off in the
        // middle of a name.
        state.Write(names.data(), static_cast<uint32_t>(names.size()));
        state.BeginBlock("BT_RGINF");
        state.WriteLong(0);
        state.EndBlock();
        // The stream is allocated here and handed to the caller. The tests pass it straight to
        // LevelCache().Put and do not delete it themselves.
        auto* packed = new CMemStream;
        packed->WriteCompressed(state, 3);
        // Writing leaves the position at the end, so the stream is rewound for a reader to start
        // at its first byte.
        packed->Seek(0, 0);
        return packed;
    }
    // Builds the name list as a 4-byte length in the machine's byte order followed by the
    // characters without a terminator. "guard" takes 9 bytes: 05 00 00 00 and five letters. An
    // empty name is just four zero bytes.
    static std::string Names(std::initializer_list<std::string> names)
    {
        std::string out;
        for (const std::string& name : names)
        {
            const uint32_t length = static_cast<uint32_t>(name.size());
            out.append(reinterpret_cast<const char*>(&length), 4);
            out += name;
        }
        return out;
    }
};
} // namespace

TEST_F(PersonRegistryTest, PersonsAreFoundByTheirExactNameLivingAndTriggersAndDoorsAlsoFinished)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5)});
    // The door and the trigger share the name "gate", so each lookup must also go by the kind of
    // object. The door is marked finished to show that, unlike a person, it is still found.
    auto* door = Add(OBJECT_DOOR);
    door->m_techName.Assign("gate");
    door->m_isZombie = 1;
    auto* trigger = Add(OBJECT_TRIGGER);
    trigger->m_techName.Assign("gate");

    // Two guards share the name and the one with the lower id answers. Once that one is a zombie
    // the search passes over it and reaches the second.
    EXPECT_EQ(Server().FindPersonByName("guard"), Person(0));
    EXPECT_EQ(Server().FindPersonByName("Guard"), nullptr);
    EXPECT_EQ(Server().FindPersonByName(nullptr), nullptr);
    Person(0)->m_isZombie = 1;
    EXPECT_EQ(Server().FindPersonByName("guard"), Person(1));
    EXPECT_EQ(Server().FindDoorByName("gate"), door);
    EXPECT_EQ(Server().FindTriggerByName("gate"), trigger);
    EXPECT_EQ(Server().FindDoorByName("guard"), nullptr);
}

TEST_F(PersonRegistryTest, AGroupWithoutANameIsNoRouteOfAPersonWithoutOne)
{
    SSefFile sef;
    sef.pack = "town";
    sef.persons = {Placement("guard", 3, 3)};
    // The first group has an empty name and starts on the guard's own cell. If an empty name could
    // match, a person placed without a route name would be given this group as its route.
    sef.groups = {{"", {{3, 3}, {4, 4}}}, {"round", {{5, 5}}}};
    // The level is stored under both kinds of play, so it is found whichever folder the server
    // loads from.
    for (const char* kind : {"multiplayer", "single"})
        m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
    Server().EnterLevel("town", 0);
    EXPECT_NE(Server().Level().FindCellGroup("round"), nullptr);
    EXPECT_EQ(Server().Level().FindCellGroup(""), nullptr);
    EXPECT_EQ(Server().Level().FindCellGroup(nullptr), nullptr);
    ASSERT_NE(Person(0), nullptr);
    EXPECT_EQ(Person(0)->m_pRoute, nullptr);
}

TEST_F(PersonRegistryTest, TheOwnerOfAnInventoryIsTheLowestPersonHoldingIt)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5)});
    CPerson* first = Person(0);
    CPerson* second = Person(1);
    // Guards must really own an inventory here. With -1, which stands for none, the next lookup
    // would prove nothing.
    ASSERT_NE(second->m_state.m_inventoryId, -1);
    EXPECT_EQ(Server().FindInventoryOwner(second->m_state.m_inventoryId), 1);
    // Inventory 500 is first held only by person 1 as its extra inventory, then also by person 0
    // as its equipment. The answer moves from 1 to 0, so all three places are searched and the
    // lowest id wins, not the kind of inventory.
    second->m_state.m_extraInventoryId = 500;
    EXPECT_EQ(Server().FindInventoryOwner(500), 1);
    first->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = 500;
    EXPECT_EQ(Server().FindInventoryOwner(500), 0);
    // Many persons may carry -1 in an unused inventory field, so asking for -1 must not name one
    // of them as owner.
    EXPECT_EQ(Server().FindInventoryOwner(-1), -1);
    EXPECT_EQ(Server().FindInventoryOwner(9999), -1);
}

TEST_F(PersonRegistryTest, APersonLivesInTheCurrentLevelOrInTheStateItsLevelWasLeftIn)
{
    EnterTown({Placement("guard", 3, 3)});
    // The list ends with an empty name, yet asking "road" for "" must still answer 0.
    Server().LevelCache().Put("road", PackedState(Names({"bandit", "guard", ""})));
    // The second entry claims 9 characters but only "gu" follows, so reading must stop at the end
    // of the block: "bandit" before it is found and "gu" is not. The explicit size 6 is needed
    // because the literal contains zero bytes, at which a plain C string would end.
    Server().LevelCache().Put("cut", PackedState(Names({"bandit"}) + std::string("\x09\x00\x00\x00gu", 6)));
    Server().LevelCache().Put("bare", new CMemStream);

    const struct
    {
        const char* level;
        const char* person;
        int32_t lives;
    } cases[] = {
        {"", "guard", 1},     {nullptr, "guard", 1}, {"TOWN", "guard", 1}, {"town", "bandit", 0},
        {"road", "guard", 1}, {"ROAD", "bandit", 1}, {"road", "guar", 0},  {"road", "", 0},
        {"cut", "bandit", 1}, {"cut", "gu", 0},      {"bare", "guard", 0}, {"never", "anyone", 1},
    };
    // An empty or null level means the current one, and level names match in any letter case.
    // Person names must match whole, so "guar" does not find "guard". A level with no saved state,
    // such as "never", answers 1 for whoever is asked about, while a saved but empty state answers
    // 0.
    for (const auto& c : cases)
        EXPECT_EQ(Server().IsPersonInSavedLevels(c.level, c.person), c.lives)
            << (c.level != nullptr ? c.level : "null") << " " << c.person;

    // In the current level being present is not enough: a guard with no hit points left does not
    // count as living.
    Person(0)->m_hp = 0;
    EXPECT_EQ(Server().IsPersonInSavedLevels("", "guard"), 0);
}

TEST_F(PersonRegistryTest, TalksTradePanelsAndTheGlobalMapReachTheClientsOfThePerson)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5)});
    // The item takes id 2 after the two guards, which gives the first talk below a target that
    // exists but is no person.
    Add(OBJECT_ITEM);
    // Client 0 has no person, so a call for person -1 that matched clients by id alone would show
    // up in its queue.
    Connect(0, -1);
    Connect(1, 0);
    Connect(2, 0);

    // A talk goes to the person's first client only, and only with a person.
    Server().TalkToPerson(0, 2);
    Server().TalkToPerson(-1, 1);
    EXPECT_TRUE(Taken(0).empty());
    Server().TalkToPerson(0, 1);
    EXPECT_EQ(Taken(1), (std::vector<std::pair<int32_t, int32_t>>{{ACT_DIALOG, 1}}));
    // A talk also opens the partner's inventory as the client's container, which the trade calls
    // below then replace.
    EXPECT_EQ(Server().Clients().Get(1)->m_openContainer, Person(1)->m_state.m_inventoryId);
    EXPECT_TRUE(Taken(2).empty());

    // Every client of the person opens the trade panel; no object means no goods.
    Server().PassToTradePanel(0, 1);
    // Both calls stay queued, but the open container keeps only the outcome of the last. Object 77
    // does not exist, so the container ends at -1 although the panel is still opened with that
    // argument.
    Server().PassToTradePanel(0, 77);
    for (int32_t client : {1, 2})
    {
        EXPECT_EQ(Taken(client),
                  (std::vector<std::pair<int32_t, int32_t>>{{ACT_TRADE_PANEL, 1}, {ACT_TRADE_PANEL, 77}}));
        EXPECT_EQ(Server().Clients().Get(client)->m_openContainer, -1);
    }
    EXPECT_TRUE(Taken(0).empty());

    // Outside a dialog the lowest client gets the map whoever asks; in one, the
    // clients of the person do, and nobody when none is its.
    Server().ShowGlobalMap(1);
    // Person 1 has no client at all, yet client 0 gets the map because no dialog is open.
    EXPECT_EQ(Taken(0), (std::vector<std::pair<int32_t, int32_t>>{{ACT_GLOBAL_MAP, -1}}));
    g_pDialogServer->m_open = 1;
    Server().ShowGlobalMap(1);
    Server().ShowGlobalMap(-1);
    for (int32_t client : {0, 1, 2})
        EXPECT_TRUE(Taken(client).empty());
    Server().ShowGlobalMap(0);
    EXPECT_TRUE(Taken(0).empty());
    for (int32_t client : {1, 2})
        EXPECT_EQ(Taken(client), (std::vector<std::pair<int32_t, int32_t>>{{ACT_GLOBAL_MAP, -1}}));
}

TEST_F(PersonRegistryTest, APileOpensForItsClientAndNothingElseOpens)
{
    EnterTown({Placement("guard", 3, 3)});
    auto* pile = Add(OBJECT_ITEM);
    pile->m_state.m_inventoryId = 42;
    Connect(0, 0);
    // The three refused calls name an object that is a person, a person id of -1 and an object id
    // that is not in the level. None of them may queue anything or set the open flag.
    Server().OpenObject(0, 0);
    Server().OpenObject(-1, pile->m_state.m_id);
    Server().OpenObject(0, 200);
    EXPECT_TRUE(Taken(0).empty());
    EXPECT_EQ(Server().Clients().Get(0)->m_objectOpen, 0);

    Server().OpenObject(0, pile->m_state.m_id);
    EXPECT_EQ(Taken(0), (std::vector<std::pair<int32_t, int32_t>>{{ACT_OPEN_OBJECT, pile->m_state.m_id}}));
    EXPECT_EQ(Server().Clients().Get(0)->m_openContainer, 42);
    EXPECT_EQ(Server().Clients().Get(0)->m_objectOpen, 1);
}

TEST_F(PersonRegistryTest, ThePartyListsEachMemberOnceAndAtMostThirtyTwo)
{
    std::vector<CPerson*> persons;
    // One person more than the party holds, so persons[32] is the one refused.
    for (int i = 0; i < 33; ++i)
    {
        persons.push_back(new CPerson);
        m_loose.push_back(persons.back());
    }
    Server().AddPartyMember(persons[0]);
    Server().AddPartyMember(persons[0]);
    EXPECT_EQ(Server().Party().Count(), 1);
    for (CPerson* person : persons)
        Server().AddPartyMember(person);
    EXPECT_EQ(Server().Party().Count(), CParty::CAPACITY);
    EXPECT_EQ(Server().IsPartyMember(persons[32]), 0);
    Server().RemovePartyMember(persons[5]);
    // Removing somebody who never got in must change nothing: the count goes from 32 to 31 for
    // persons[5] alone. Later members move down one place and keep their order, so index 5 now
    // holds persons[6].
    Server().RemovePartyMember(persons[32]);
    EXPECT_EQ(Server().Party().Count(), 31);
    EXPECT_EQ(Server().Party().Get(5), persons[6]);
    // A member destroyed by any path leaves no pointer behind.
    m_loose.erase(m_loose.begin() + 7);
    delete persons[7];
    // persons[7] stood at index 6 after the earlier removal, so persons[8] moves there when the
    // destroyed person drops out of the party.
    EXPECT_EQ(Server().Party().Count(), 30);
    EXPECT_EQ(Server().Party().Get(6), persons[8]);
}

TEST_F(PersonRegistryTest, PartyMembersOutliveTheLevelAndGoWithAResetGame)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5)});
    CPerson* member = Person(1);
    Server().AddPartyMember(member);
    // The level is left in the middle of a talk with it.
    member->m_busy = 1;
    member->m_talking = 1;
    member->m_partnerId = 0;
    // Unloading empties the object table but keeps the member alive. Its talk has to be ended as
    // well, since its partner, id 0, goes with the level and that id will belong to someone else
    // in the next one.
    Server().UnloadLevel();
    EXPECT_EQ(Server().GetObjectCount(), 0);
    ASSERT_EQ(Server().IsPartyMember(member), 1);
    EXPECT_EQ(member->m_busy, 0);
    EXPECT_EQ(member->m_talking, 0);
    EXPECT_EQ(member->m_partnerId, -1);
    EXPECT_STREQ(member->m_techName.c_str(), "guard");
    // The person data of "guard" must stay held as long as the member lives, even with no level
    // loaded. It is let go only when ResetGame empties the party.
    EXPECT_EQ(m_personData.Held("guard"), 1);

    // The next level takes the member in under a new id; the one that has its old
    // id there keeps its cell.
    AddLevel("road", {Placement("guard", 3, 3), Placement("guard", 5, 5)});
    Server().EnterLevel("road", 0);
    ASSERT_EQ(g_pPathFinder->GetCellOwner(5, 5), 1);
    EXPECT_EQ(Server().PlacePartyMember(member, 8, 8, 0), 2);
    EXPECT_EQ(Person(2), member);
    EXPECT_EQ(g_pPathFinder->GetCellOwner(5, 5), 1);
    EXPECT_EQ(g_pPathFinder->GetCellOwner(8, 8), 2);

    Server().UnloadLevel();
    Server().ResetGame();
    EXPECT_EQ(Server().Party().Count(), 0);
    EXPECT_EQ(m_personData.Held("guard"), 0);
}

// A member the level's table holds is not placed again, as a leader's follower
// either: ids come back from level to level, so a follower of another leader may
// carry the old id of the leader being placed.
TEST_F(PersonRegistryTest, AMemberStandingInTheLevelIsNotPlacedASecondTime)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5)});
    CPerson* leader = Person(0);
    CPerson* follower = Person(1);
    Server().AddPartyMember(leader);
    Server().AddPartyMember(follower);
    // The follower names 7 as its leader, the same id that is passed for the leader being placed,
    // so it matches as a follower. Only its presence in the object table keeps it from being
    // placed.
    follower->m_leaderId = 7;
    Server().PlaceFollowers(leader, 7, 8, 8, 0);
    EXPECT_EQ(Server().PlacePartyMember(follower, 8, 8, 0), -1);
    int holders = 0;
    // The walk counts table entries pointing to the follower, since a second placement would leave
    // one person under two ids. Next ends the walk with a negative id.
    for (int32_t id = Server().Objects().First(); id >= 0; id = Server().Objects().Next(id))
        holders += Server().Objects().Get(id) == follower ? 1 : 0;
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(follower->m_state.m_id, 1);
    EXPECT_EQ(Server().Objects().Count(), 2);
    Server().UnloadLevel();
}

TEST_F(PersonRegistryTest, PendingPersonsWaitForAddPersonAndAnEleventhIsDropped)
{
    EnterTown({Placement("guard", 3, 3)});
    // The records stand on cells x = 4 to 14 of row 6, so the cell shows which record a person
    // came from.
    for (int32_t i = 0; i < 11; ++i)
        Server().QueuePendingPerson(Record("guard", 4 + i, 6));
    EXPECT_EQ(Server().PendingPersons().Count(), CPendingPersons::CAPACITY);
    int lines = 0;
    for (const auto& [line, priority] : Lines())
        if (line == "add_person" && priority == 1)
            ++lines;
    // The command line is added for every call, including the eleventh, whose record is dropped.
    // The number of lines is therefore not the number of waiting persons.
    EXPECT_EQ(lines, 11);

    Server().CreatePendingPersons();
    EXPECT_EQ(Server().PendingPersons().Count(), 0);
    EXPECT_TRUE(Server().PendingPersons().Get(0) == nullptr);
    // One placed guard and ten from the queue. They are created in queue order: id 1 stands at x =
    // 4 and id 10 at x = 13, so the record dropped was the last, at x = 14.
    ASSERT_EQ(Server().GetObjectCount(), 11);
    for (int32_t id = 1; id <= 10; ++id)
        EXPECT_EQ(Person(id)->m_cellX, 3 + id) << id;
}

TEST_F(PersonRegistryTest, APersonFromARecordIsRegisteredSentAndEntered)
{
    EnterTown({});
    SPendingPerson record = Record("guard", 5, 6);
    record.m_nameKind = 1;
    record.m_nameId = 44;
    const size_t baselines = m_fake.m_baselines.size();
    ASSERT_EQ(Server().CreatePersonFromRecord(&record), 0);
    // The new id is returned and also written back into the caller's record.
    EXPECT_EQ(record.m_objectId, 0);
    CPerson* person = Person(0);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->m_nameId, 44);
    EXPECT_GT(person->m_hp, 0);
    EXPECT_EQ(m_fake.m_baselines.size(), baselines + 1);

    // Texts without their terminator are taken to their 259 characters.
    SPendingPerson unended = Record("guard", 7, 6);
    // The fill overwrites the terminator too, and the length claims far more than the buffer
    // holds. Neither may be relied on when the text is copied to the person.
    std::memset(unended.m_dialogName.m_text, 'd', sizeof(unended.m_dialogName.m_text));
    unended.m_dialogName.m_length = 5000;
    ASSERT_EQ(Server().CreatePersonFromRecord(&unended), 1);
    EXPECT_EQ(std::strlen(Person(1)->m_dialogName.c_str()), SText260::MAX_LENGTH);
    Server().Objects().Remove(1);

    // A record no person can be made of leaves neither an object nor a taken id.
    for (const char* bad : {"..", "nobody"})
    {
        SPendingPerson wrong = Record(bad, 5, 6);
        EXPECT_THROW(Server().CreatePersonFromRecord(&wrong), CException) << bad;
        EXPECT_EQ(Server().GetObjectCount(), 1);
        // Calling AllocId is itself a take, so this check uses up id 1. Resetting the ids and
        // taking one again, for the person still in the table, gives the second bad name the same
        // starting point.
        EXPECT_EQ(Server().Objects().AllocId(), 1);
        Server().Objects().ResetIds();
        Server().Objects().AllocId();
    }
}

TEST_F(PersonRegistryTest, ADeletedPersonDiesBesideTheHeroAndGoesAtOnceBeforeOne)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 5, 5), Placement("guard", 7, 7)});

    // Without a hero the entry goes with its bit, and the id stays taken.
    Server().DeletePerson("guard");
    EXPECT_EQ(Server().Objects().Get(0), nullptr);
    EXPECT_FALSE(Server().Objects().IsUsed(0));
    EXPECT_EQ(Server().GetObjectCount(), 2);
    // The next id is 3, not the 0 just vacated. The check takes that id for good, which does no
    // harm as nothing else is added here.
    EXPECT_EQ(Server().Objects().AllocId(), 3);
    Server().DeletePerson("nobody");
    EXPECT_EQ(Server().GetObjectCount(), 2);

    // With a hero the first of the name, finished or not, dies in its own time.
    Connect(0, 2);
    Person(1)->m_isZombie = 1;
    Server().DeletePerson("guard");
    ASSERT_NE(Person(1), nullptr);
    // The type bit shows on whom the deletion fell. Person 1 is chosen although it is already a
    // zombie, so this search is not the one of FindPersonByName, which would pass on to the hero.
    EXPECT_EQ(Person(1)->m_state.m_type & 0x1000, 0x1000);
    EXPECT_EQ(Person(2)->m_state.m_type & 0x1000, 0);
    Frames(40);
    EXPECT_EQ(Server().Objects().Get(1), nullptr);
    EXPECT_NE(Person(2), nullptr);
}

namespace
{
// Gives the spawner small name bases and a fixed sequence of draws. Key 7 joins the technical
// name, inventory script and dialog of "guard" across the three bases, and it also becomes the
// person's name id.
class RandomPersonsTest : public PersonRegistryTest
{
  protected:
    void SetUp() override
    {
        PersonRegistryTest::SetUp();
        m_fake.m_files.Add(CRandomPersons::TECH_NAMES, BuildSdb({{7, "guard"}, {9, "wolf"}}, true));
        m_fake.m_files.Add(CRandomPersons::INVENTORY_NAMES, BuildSdb({{7, "guard_items"}}, true));
        m_fake.m_files.Add(CRandomPersons::DIALOG_NAMES, BuildSdb({{7, "guard_talk"}}, true));
        // The bases are read from the fixture's files, so they must be added before this call.
        g_pRandomPersons->OpenNameBases();
        // The script is static and outlives each test, so draws left over from the last one have
        // to go.
        s_draws.clear();
        s_next = 0;
        g_pRandomPersons->SetDraw(&Scripted);
    }
    void TearDown() override
    {
        // The spawner is global and would go on calling the script in later tests if the real
        // source were not put back.
        g_pRandomPersons->SetDraw(&Random);
        PersonRegistryTest::TearDown();
    }
    // The draws in turn, then 0 for ever.
    static int Scripted() { return s_next < s_draws.size() ? s_draws[s_next++] : 0; }
    // The draw that gives n of lo to hi.
    static int DrawFor(int32_t lo, int32_t hi, int32_t n)
    {
        // Inverts RandomRangeOf by trying every draw and returns the smallest that fits. A value
        // outside lo to hi gives -1, which is no valid draw.
        for (int draw = 0; draw <= RANDOM_MAX; ++draw)
            if (RandomRangeOf(lo, hi, draw) == n)
                return draw;
        return -1;
    }
    void Spawn() { g_pRandomPersons->Spawn(Server(), &m_fake.m_startInfo); }

    // Static because the spawner takes a plain function, which has no fixture object to read them
    // from.
    static std::vector<int> s_draws;
    static size_t s_next;
};
std::vector<int> RandomPersonsTest::s_draws;
size_t RandomPersonsTest::s_next = 0;
} // namespace

TEST_F(RandomPersonsTest, TheNamedCountsBecomePersonsOfTheRandomTribesOnDrawnFreeCells)
{
    UseTribes({"hero", "random_good", "random_evil", "fatima"});
    // Both relations start hostile, so the neutral values checked at the end can only come from
    // the spawn.
    g_pTribes->SetRelation(1, 0, VERY_EVIL);
    g_pTribes->SetRelation(3, 0, EVIL);
    m_fake.m_location.Draw({"....................", "....................", "....................",
                            "....................", "....................", "....................",
                            "........#...........", "....................", "....................",
                            "....................", "...................."});
    EnterTown({});
    m_fake.m_startInfo.m_counts = {{"guard", 2}};
    // Direction, radius, then cells until a free one: (8, 6) is blocked.
    const int32_t width = m_fake.m_location.GetSubGridSize().m_x;
    const int32_t height = m_fake.m_location.GetSubGridSize().m_y;
    // On this map of 20 by 11 cells x is drawn from 4 to 16 and y from 6 to 7. The first guard
    // uses six draws, as (8, 6) is blocked and (9, 7) is taken next; the second uses four and gets
    // (10, 6). One draw more or less in the spawner shifts all that follow.
    s_draws = {DrawFor(0, 7, 3),          DrawFor(-4, 4, 4),        DrawFor(4, width - 4, 8),
               DrawFor(6, height - 4, 6), DrawFor(4, width - 4, 9), DrawFor(6, height - 4, 7),
               DrawFor(0, 7, 5),          DrawFor(-4, 4, -4),       DrawFor(4, width - 4, 10),
               DrawFor(6, height - 4, 6)};
    // Both distances are set too low on purpose; the spawn raises 3 to 10 and 14 to 15 and writes
    // the results back to the cvars.
    gv_monster_min_dist->SetInt(3);
    gv_monster_max_dist->SetInt(14);
    Spawn();

    EXPECT_EQ(gv_monster_min_dist->m_nValue, 10);
    EXPECT_EQ(gv_monster_max_dist->m_nValue, 15);
    ASSERT_EQ(Server().GetObjectCount(), 2);
    CPerson* first = Person(0);
    EXPECT_STREQ(first->m_techName.c_str(), "guard");
    EXPECT_EQ(first->m_tribe, 1);
    EXPECT_EQ(first->m_nameKind, 1);
    EXPECT_EQ(first->m_nameId, 7);
    EXPECT_EQ(first->m_controlMode, 2);
    EXPECT_EQ(first->m_routeType, RANDOM_RADIUS);
    EXPECT_EQ(first->m_delayMin, 0);
    EXPECT_EQ(first->m_delayMax, 10000);
    // The drawn offset is added to a radius of 17 here: 17 + 4 = 21 for the first guard and 17 - 4
    // = 13 for the second.
    EXPECT_EQ(first->m_routeRadius, 21);
    EXPECT_STREQ(first->m_inventoryScript.c_str(), "guard_items");
    EXPECT_STREQ(first->m_dialogName.c_str(), "guard_talk");
    EXPECT_EQ(first->GetCoarseDirection(), 3);
    EXPECT_EQ(first->m_cellX, 9);
    EXPECT_EQ(first->m_cellY, 7);
    EXPECT_EQ(Person(1)->m_routeRadius, 13);
    EXPECT_EQ(Person(1)->m_cellX, 10);
    EXPECT_EQ(Person(1)->m_cellY, 6);
    // The random tribes are neutral and evil toward everyone, the peaceful ones
    // neutral.
    EXPECT_EQ(g_pTribes->GetRelation(1, 0), NEUTRAL);
    EXPECT_EQ(g_pTribes->GetRelation(2, 0), EVIL);
    EXPECT_EQ(g_pTribes->GetRelation(3, 0), NEUTRAL);
    // Relations have a direction: the evil tribe turns on the hero's, but the hero's row stays as
    // it was.
    EXPECT_EQ(g_pTribes->GetRelation(0, 2), NEUTRAL);

    // A hostile start takes the evil tribe, in a town that keeps nobody of the
    // last draw.
    Server().UnloadLevel();
    Server().LevelCache().Clear();
    EnterTown({});
    m_fake.m_startInfo.m_hostile = 1;
    m_fake.m_startInfo.m_counts = {{"guard", 1}};
    s_draws = {0, 0, DrawFor(4, width - 4, 5), DrawFor(6, height - 4, 7)};
    // The position has to go back along with the new list, or the script would continue after the
    // draws already used.
    s_next = 0;
    Spawn();
    ASSERT_NE(Person(0), nullptr);
    EXPECT_EQ(Person(0)->m_tribe, 2);
}

TEST_F(RandomPersonsTest, ATribeTheTableLacksChangesNoRow)
{
    // Without "random_evil" its name would answer the first tribe.
    UseTribes({"hero", "bandits"});
    // Starting from EVIL makes a neutral row written to tribe 0 by mistake visible. The guard is
    // still created although neither random tribe is in the table.
    g_pTribes->SetRelation(0, 1, EVIL);
    EnterTown({});
    m_fake.m_startInfo.m_counts = {{"guard", 1}};
    Spawn();
    ASSERT_EQ(Server().GetObjectCount(), 1);
    EXPECT_EQ(g_pTribes->GetRelation(0, 1), EVIL);
}

TEST_F(RandomPersonsTest, AMissingNameThrowsAndKeepsThePersonsMadeBeforeIt)
{
    EnterTown({});
    const std::string longName(300, 'x');
    // The guard before "ogre" is made and stays, and the one after it is never reached, so one
    // object is left.
    m_fake.m_startInfo.m_counts = {{"guard", 1}, {"ogre", 1}, {"guard", 1}};
    // The exception is caught by hand to compare its text; ADD_FAILURE reports the case where
    // nothing is thrown.
    try
    {
        Spawn();
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(),
                     "Персонаж \"ogre\" отсутствует в SDB \"sdb\\persons\\randomtechnames.sdb\"");
    }
    EXPECT_EQ(Server().GetObjectCount(), 1);

    // The message keeps to a text's 259 characters however long the name.
    m_fake.m_startInfo.m_counts = {{longName, 1}};
    try
    {
        Spawn();
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(std::strlen(e.GetMessage()), SText260::MAX_LENGTH);
    }
}

TEST_F(RandomPersonsTest, EndlessDrawsTakeTheFirstFreeCellInRowOrderAndAFullLevelGetsNone)
{
    // Every draw gives (4, 6), which is blocked; rows 6 to 8 are drawn from.
    std::vector<std::string> rows(12, std::string(16, '#'));
    // The two free cells tell the search order apart: (11, 7) comes first by rows, while a search
    // by columns would take (5, 8).
    rows[7][11] = '.';
    rows[8][5] = '.';
    m_fake.m_location.Draw(rows);
    EnterTown({});
    m_fake.m_startInfo.m_counts = {{"guard", 1}};
    Spawn();
    ASSERT_EQ(Server().GetObjectCount(), 1);
    EXPECT_EQ(Person(0)->m_cellX, 11);
    EXPECT_EQ(Person(0)->m_cellY, 7);

    Server().UnloadLevel();
    // Unloading would otherwise let the guard made above come back with the cached town and spoil
    // the count of 0.
    Server().LevelCache().Clear();
    m_fake.m_location.Draw(std::vector<std::string>(12, std::string(16, '#')));
    EnterTown({});
    m_fake.m_startInfo.m_counts = {{"guard", 3}};
    Spawn();
    // With no free cell the spawn has to end by itself, without an exception and without placing
    // persons on blocked cells.
    EXPECT_EQ(Server().GetObjectCount(), 0);
}

TEST_F(RandomPersonsTest, ACellAPersonStandsOnIsNotFree)
{
    EnterTown({});
    m_fake.m_startInfo.m_counts = {{"guard", 2}};
    const int32_t width = m_fake.m_location.GetSubGridSize().m_x;
    const int32_t height = m_fake.m_location.GetSubGridSize().m_y;
    // The second guard draws the first one's cell (9, 7) before (11, 7).
    s_draws = {0, 0, DrawFor(4, width - 4, 9), DrawFor(6, height - 4, 7), 0, 0, DrawFor(4, width - 4, 9),
               DrawFor(6, height - 4, 7), DrawFor(4, width - 4, 11), DrawFor(6, height - 4, 7)};
    Spawn();
    ASSERT_EQ(Server().GetObjectCount(), 2);
    // Without the check for a standing person both guards would end on x = 9 and the last two
    // draws would stay unused.
    EXPECT_EQ(Person(0)->m_cellX, 9);
    EXPECT_EQ(Person(1)->m_cellX, 11);
    EXPECT_EQ(Person(1)->m_cellY, 7);
}

TEST_F(RandomPersonsTest, ARandomLocationIsFilledOnEntryAndNotCached)
{
    AddLevel("wild", {});
    m_fake.m_startInfo.m_counts = {{"guard", 2}};
    gv_random_location->SetInt(1);
    Server().EnterLevel("wild", 0);
    EXPECT_EQ(Server().GetObjectCount(), 2);
    // The cvar is a request for one entry only. It is cleared on entering, and the level keeps the
    // mark itself, so unloading can still tell that it must not be cached.
    EXPECT_EQ(gv_random_location->m_nValue, 0);
    EXPECT_EQ(Server().Level().IsRandomLocation(), 1);
    Server().UnloadLevel();
    EXPECT_EQ(Server().LevelCache().Find("wild"), nullptr);
}
