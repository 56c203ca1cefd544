// The server object's life, its object table, the removal ring and the factory.
#include "ServerFixture.h"
#include "server/core/ObjectFactory.h"
#include "server/world/MagicObject.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <algorithm>
#include <random>
#include <vector>

using servertest::CTestObject;
using servertest::Log;
using servertest::ServerTest;

namespace
{
// Fills the server's object table with test objects that log their release and destruction, and
// checks the order and number of those entries. Ids are the common thread: the table registers,
// walks and removes by id, the ring queues ids for a later flush, and listeners are told an id
// before its object is released. The log is shared by the whole program, so Take hands it over and
// empties it, and tests call it after their setup to drop earlier entries. The slot table below
// the object table is tested alone with a counting memory manager, and the factory through its
// replaceable makers.
std::vector<std::string> Take()
{
    std::vector<std::string> log = Log();
    Log().clear();
    return log;
}
} // namespace

// Works without the server fixture, because it has to see the server before its first Init.
TEST(ServerLifeTest, InitTwiceAndShutdownWithoutInitChangeNothing)
{
    CFakeEngine fake;
    SServerApi table{};
    GetServerAPI(&fake.m_engine, &table);
    auto* server = static_cast<CGameServer*>(table.m_pGameServer);
    server->Shutdown(); // without Init: nothing
    EXPECT_FALSE(server->IsInitialised());
    table.m_pfnInit();
    server->Clients().SetNextSpawnEntrance("kept");
    // A second Init must not reset what has been set since the first; the spawn entrance would be
    // lost if it did.
    server->Init();
    EXPECT_TRUE(server->IsInitialised());
    EXPECT_STREQ(server->Clients().GetNextSpawnEntrance(), "kept");
    const int32_t* target = server->GetLastGlobalMapTarget();
    EXPECT_EQ(target[0], -1);
    EXPECT_EQ(target[1], -1);
    table.m_pfnShutdown();
    // Shutting down through the function table also clears the global pointer, so the server
    // pointer is not used after this.
    EXPECT_EQ(g_pGameServer, nullptr);
    g_pMemoryManager = nullptr;
}

// The objects go in as 7, 2, 200 and come out by id. Each one is destroyed right after its own
// release, not after a first pass that releases the whole table.
TEST_F(ServerTest, ShutdownReleasesThenDestroysEveryObjectInIdOrder)
{
    Add(OBJECT_ITEM, 7);
    Add(OBJECT_DOOR, 2);
    Add(OBJECT_PERSON, 200);
    Take();
    Server().Shutdown();
    EXPECT_EQ(Take(), (std::vector<std::string>{"release 2", "destroy 2", "release 7", "destroy 7",
                                                "release 200", "destroy 200"}));
    EXPECT_EQ(Server().GetFirstObjectId(), -1);
    EXPECT_EQ(Server().GetObjectCount(), 0);
    Server().Init();
}

// An object released with the whole table may walk it (a person ending its turn
// does): it finds only the objects not yet released, never a freed one.
TEST_F(ServerTest, AnObjectReleasedWithTheWholeTableFindsOnlyTheOnesNotYetReleased)
{
    // Notes, at the moment of its own release, which ids a walk of the table still finds.
    class CWalkingObject final : public CTestObject
    {
      public:
        explicit CWalkingObject(CObjectTable& table, std::vector<std::vector<int32_t>>& seen)
            : m_table(table), m_seen(seen)
        {
        }
        void Release() override
        {
            std::vector<int32_t> ids;
            // Each id found is read back through its object, so a slot that still held a freed
            // object would be noticed here.
            for (int32_t id = m_table.First(); id >= 0; id = m_table.Next(id))
                ids.push_back(m_table.Get(id)->m_state.m_id);
            m_seen.push_back(ids);
        }

      private:
        CObjectTable& m_table;
        std::vector<std::vector<int32_t>>& m_seen;
    };
    // The objects write into this list through a reference while they are released, so it has to
    // outlive them.
    std::vector<std::vector<int32_t>> seen;
    for (int32_t id : {2, 7, 200})
    {
        auto* object = new CWalkingObject(Server().Objects(), seen);
        object->m_state.m_id = id;
        ASSERT_TRUE(Server().Objects().Register(id, object));
    }
    Server().Objects().ReleaseAll();
    // Releasing 2 sees 7 and 200, releasing 7 sees only 200, and releasing 200 sees nothing. An
    // object's slot must therefore be emptied before its Release is called.
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{7, 200}, {200}, {}}));
    EXPECT_EQ(Server().GetObjectCount(), 0);
}

TEST_F(ServerTest, TheTableAnswersByIdAndWalksInIdOrder)
{
    EXPECT_EQ(Server().GetFirstObjectId(), -1);
    EXPECT_EQ(Server().GetNextObjectId(0), -1);
    CTestObject* a = Add(OBJECT_PERSON, 4);
    CTestObject* b = Add(OBJECT_ITEM, 9);
    a->m_nameId = 33;
    a->m_nameKind = 2;
    b->m_isZombie = 1;

    // The calls run while this array is being filled, so the names and the zombie flag have to be
    // set before it.
    struct Case
    {
        const char* what;
        int32_t got;
        int32_t want;
    } cases[] = {
        {"first", Server().GetFirstObjectId(), 4},
        {"next after 4", Server().GetNextObjectId(4), 9},
        {"next after the highest", Server().GetNextObjectId(9), -1},
        {"next after a huge id", Server().GetNextObjectId(0x7fffffff), -1},
        {"count", Server().GetObjectCount(), 2},
        {"flags", Server().GetObjectFlags(4), OBJECT_PERSON},
        {"flags of a free id", Server().GetObjectFlags(5), 0},
        {"flags out of range", Server().GetObjectFlags(-3), 0},
        {"name id", Server().GetObjectNameId(4), 33},
        {"name kind", Server().GetObjectNameKind(4), 2},
        {"name id of a free id", Server().GetObjectNameId(1000), -1},
        {"name kind of a free id", Server().GetObjectNameKind(8), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(Server().GetObjectState(9), &b->m_state);
    EXPECT_EQ(Server().GetObjectState(10), nullptr);

    // One place for each of the 256 ids, enough for a full table.
    int32_t zombies[256];
    ASSERT_EQ(Server().ListZombieObjects(zombies), 1);
    EXPECT_EQ(zombies[0], 9);
    SObjectState states[256];
    // The states are packed one after another in id order, not placed by id: ids 4 and 9 land at 0
    // and 1.
    ASSERT_EQ(Server().GetObjectStates(0, states), 2);
    EXPECT_EQ(states[0].m_id, 4);
    EXPECT_EQ(states[1].m_id, 9);
}

// Valid ids run from 0 to 255. A refused registration leaves the table as it was, with neither the
// count nor the object in place changed.
TEST_F(ServerTest, RegistrationRefusesIdsOutsideTheLevelAndIdsInUse)
{
    ASSERT_NE(Add(OBJECT_ITEM, 3), nullptr);
    EXPECT_EQ(Add(OBJECT_ITEM, 3), nullptr);   // in use: the first stays
    EXPECT_EQ(Add(OBJECT_ITEM, 256), nullptr); // beyond the 256 ids
    EXPECT_EQ(Server().GetObjectCount(), 1);
    EXPECT_EQ(Server().GetObjectFlags(3), OBJECT_ITEM);
}

TEST_F(ServerTest, ARemovedIdReadsAsFreeAndAnIdQueuedTwiceIsReleasedOnce)
{
    Add(OBJECT_ITEM, 0);
    Add(OBJECT_ITEM, 1);
    Take();
    Server().Objects().QueueRemoval(1);
    Server().Objects().QueueRemoval(1);
    // The ring holds the id twice. The first entry empties the slot, so the second finds nothing
    // to release.
    Server().Objects().FlushRemovals();
    EXPECT_EQ(Take(), (std::vector<std::string>{"release 1", "destroy 1"}));
    EXPECT_EQ(Server().GetObjectFlags(1), 0);
    EXPECT_EQ(Server().GetObjectNameId(1), -1);
    EXPECT_EQ(Server().GetObjectState(1), nullptr);
    // Object 0 is still there, but the walk steps past the freed id and finds nothing after it.
    EXPECT_EQ(Server().GetNextObjectId(0), -1);
}

TEST_F(ServerTest, TheRingKeepsOnlyTheLast256QueuedIds)
{
    // Kept: more than 256 removals between two flushes overwrite the oldest.
    Add(OBJECT_ITEM, 5);
    Add(OBJECT_ITEM, 6);
    Server().Objects().QueueRemoval(5);
    // Id 100 belongs to no object, so these entries only take up places: 1 + 255 fill the ring's
    // 256.
    for (int i = 0; i < 255; ++i)
        Server().Objects().QueueRemoval(100);
    Server().Objects().QueueRemoval(6); // takes the place of the 5
    Server().Objects().FlushRemovals();
    // The overwritten entry is lost, so object 5 was not removed by the flush and still answers.
    EXPECT_EQ(Server().GetObjectFlags(5), OBJECT_ITEM);
    EXPECT_EQ(Server().GetObjectFlags(6), 0);
}

// An index past the end makes the capacity the index plus five: 300 gives 305. The entries at 0
// and 255, at both ends of the old range, must still be found after the move to the larger
// storage.
TEST(SlotTableTest, AnIndexBeyondTheCapacityGrowsTheTableByFiveKeepingEveryBit)
{
    CCountingManager memory;
    g_pMemoryManager = &memory;
    {
        CSlotTable<int> table;
        ASSERT_TRUE(table.Create(256));
        // The table holds pointers to these local values and does not own them.
        int values[4] = {10, 11, 12, 13};
        table.Put(0, &values[0]);
        table.Put(255, &values[1]);
        ASSERT_TRUE(table.Put(300, &values[2]));
        EXPECT_EQ(table.Capacity(), 305);
        EXPECT_EQ(table.UsedCount(), 3);
        EXPECT_EQ(table.Get(0), &values[0]);
        EXPECT_EQ(table.Get(255), &values[1]);
        EXPECT_EQ(table.Get(300), &values[2]);
        EXPECT_EQ(table.NextUsed(1), 255);
        // The search includes the index it starts from, so the call after a hit at 255 begins at
        // 256. GetNextObjectId differs: it starts after the id given.
        EXPECT_EQ(table.NextUsed(256), 300);
        table.Remove(255);
        EXPECT_EQ(table.Get(255), nullptr);
        EXPECT_EQ(table.UsedCount(), 2);
        EXPECT_FALSE(table.Put(-1, &values[3]));
    }
    EXPECT_EQ(memory.Live(), 0u);
    g_pMemoryManager = nullptr;
}

// Compares the table's search with a plain list of flags. 301 slots are 37 full bytes and 5 bits
// more, so the last used index, 300, lies in the partly filled last byte.
TEST(SlotTableTest, TheWalkFindsEveryUsedIndexAndOnlyThose)
{
    CCountingManager memory;
    g_pMemoryManager = &memory;
    {
        CSlotTable<int> table;
        ASSERT_TRUE(table.Create(301)); // no whole number of bytes
        int value = 0;
        // The fixed seed gives the same indices on every run, so a failure can be repeated.
        std::mt19937 random(7);
        std::vector<bool> used(301);
        for (int i = 0; i < 40; ++i)
        {
            // An index may come up twice; the second Put fills the same slot again and the flag
            // simply stays set.
            const int32_t index = static_cast<int32_t>(random() % 301);
            table.Put(index, &value);
            used[static_cast<std::size_t>(index)] = true;
        }
        table.Put(300, &value);
        used[300] = true;
        // Starts below the first index and past the last: a negative start counts as 0, and a
        // start of 301 or more finds nothing.
        for (int32_t from = -2; from <= 302; ++from)
        {
            int32_t expected = -1;
            // A slow but simple search: the loop stops at the first used index, and -1 remains if
            // there is none.
            for (int32_t i = std::max(from, 0); i < 301 && expected == -1; ++i)
                expected = used[static_cast<std::size_t>(i)] ? i : -1;
            EXPECT_EQ(table.NextUsed(from), expected) << from;
        }
        CSlotTable<int> empty;
        ASSERT_TRUE(empty.Create(16));
        EXPECT_EQ(empty.NextUsed(0), -1);
    }
    EXPECT_EQ(memory.Live(), 0u);
    g_pMemoryManager = nullptr;
}

TEST_F(ServerTest, ObjectsSendTheirEffectToEveryClient)
{
    CTestObject* object = Add(OBJECT_PERSON, 12);
    object->SendClientFx(77);
    ASSERT_EQ(m_fake.m_effects.size(), 1u);
    const SClientFX& fx = m_fake.m_effects[0];
    EXPECT_EQ(fx.m_flags, 6);
    EXPECT_EQ(fx.m_kind, 0);
    // The second value is the id of the object that sends, the value is the effect asked for, and
    // the target -1 addresses no single client.
    EXPECT_EQ(fx.m_secondValue, 12);
    EXPECT_EQ(fx.m_value, 77);
    EXPECT_EQ(fx.m_targetClient, -1);
    EXPECT_STREQ(fx.m_text.c_str(), "");

    // The engine's function is taken away after a successful call, so the object has to look at
    // the pointer each time it sends.
    m_fake.m_engine.m_pfnQueueClientFX = nullptr; // word 49 missing: nothing
    object->SendClientFx(1);
    EXPECT_EQ(m_fake.m_effects.size(), 1u);
}

namespace
{
// Makes its object with type 0, so the door type checked below can only have been set by the
// factory.
CServerObject* MakeTestDoor()
{
    return new CTestObject(0);
}
} // namespace

TEST_F(ServerTest, TheFactoryMakesTheFiveKindsAndNothingElse)
{
    // The factory remembers which kinds it has already reported; without this, an earlier report
    // could swallow the line expected below.
    ResetObjectFactoryReports();
    for (int32_t type : {0, 1, 3, 6, 0x40, -1})
        EXPECT_EQ(CreateServerObject(type), nullptr) << type;
    // A number that is no kind at all is refused in silence; only a known kind without a maker
    // prints a line.
    EXPECT_TRUE(m_fake.m_printed.empty());

    // A kind without a maker: null, and one line for the kind.
    PFN_ObjectMaker magicMaker = nullptr;
    // The maker in place is handed out through the last argument, so that it can be put back once
    // the missing one has been tried.
    ASSERT_TRUE(SetObjectMaker(OBJECT_MAGIC, nullptr, &magicMaker));
    EXPECT_EQ(CreateServerObject(OBJECT_MAGIC), nullptr);
    EXPECT_EQ(CreateServerObject(OBJECT_MAGIC), nullptr);
    EXPECT_EQ(m_fake.m_printed, (std::vector<std::string>{"Server: objects of type 4 are not built yet"}));
    SetObjectMaker(OBJECT_MAGIC, magicMaker);

    // A person, a magic effect and a trigger come of their own classes.
    CServerObject* magic = CreateServerObject(OBJECT_MAGIC);
    ASSERT_NE(magic, nullptr);
    EXPECT_EQ(magic->m_state.m_type, OBJECT_MAGIC);
    // The type word alone could be right on the wrong class, so the class itself is checked too.
    EXPECT_NE(dynamic_cast<CMagicObject*>(magic), nullptr);
    // The object was not registered in the table, so the caller still owns it and deletes it.
    delete magic;
    CServerObject* person = CreateServerObject(OBJECT_PERSON);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->m_state.m_type, OBJECT_PERSON);
    EXPECT_NE(dynamic_cast<CPerson*>(person), nullptr);
    delete person;
    CServerObject* trigger = CreateServerObject(OBJECT_TRIGGER);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->m_state.m_type, OBJECT_TRIGGER);
    EXPECT_NE(dynamic_cast<CTrigger*>(trigger), nullptr);
    delete trigger;

    PFN_ObjectMaker previous = nullptr;
    ASSERT_TRUE(SetObjectMaker(OBJECT_DOOR, MakeTestDoor, &previous));
    CServerObject* door = CreateServerObject(OBJECT_DOOR);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_state.m_type, OBJECT_DOOR);
    // A new object has no id yet; it gets one only when it is put into the table.
    EXPECT_EQ(door->m_state.m_id, -1);
    EXPECT_EQ(door->m_nameId, -1);
    delete door;
    SetObjectMaker(OBJECT_DOOR, previous);
    EXPECT_FALSE(SetObjectMaker(0x40, MakeTestDoor));
}

namespace
{
// Keeps the ids it hears in a list of its own and also writes them to the shared log, so their
// order against releases and destructions can be compared.
class CRecordingListener final : public IObjectRemovalListener
{
  public:
    void OnObjectRemoved(int32_t id) override
    {
        // The listener hears of a removal before the object is released.
        m_heard.push_back(id);
        Log().push_back("heard " + std::to_string(id));
    }
    std::vector<int32_t> m_heard;
};
} // namespace

// The parts that keep ids hear of each removal, however it comes, once per
// object, and before the object is released; a free id announces nothing.
TEST_F(ServerTest, TheTableAnnouncesEachRemovalToItsListeners)
{
    CRecordingListener listener;
    CRecordingListener other;
    ASSERT_TRUE(Server().Objects().AddListener(&listener));
    // Adding a listener again succeeds but does not give it a second place, or it would hear each
    // id twice.
    ASSERT_TRUE(Server().Objects().AddListener(&listener)); // once only
    ASSERT_TRUE(Server().Objects().AddListener(&other));
    Add(OBJECT_ITEM, 1);
    Add(OBJECT_ITEM, 2);
    Add(OBJECT_ITEM, 3);
    Take();
    Server().Objects().Remove(1);
    Server().Objects().Remove(1);
    // The two entries come from the two listeners, both ahead of the release. The second Remove
    // found the id free and told nobody.
    EXPECT_EQ(Take(), (std::vector<std::string>{"heard 1", "heard 1", "release 1", "destroy 1"}));
    Server().Objects().RemoveListener(&other);
    Server().Objects().QueueRemoval(2);
    Server().Objects().QueueRemoval(2);
    Server().Objects().FlushRemovals();
    Server().Objects().ReleaseAll();
    // The three ids went by three ways: 1 by direct removal, 2 by the queue, where it stood twice,
    // and 3 with the whole table.
    EXPECT_EQ(listener.m_heard, (std::vector<int32_t>{1, 2, 3}));
    // This listener was taken off after the first removal and heard nothing more.
    EXPECT_EQ(other.m_heard, (std::vector<int32_t>{1}));
    // The table holds plain pointers to these local listeners, so they have to be taken off before
    // they go out of scope.
    Server().Objects().RemoveListener(&listener);

    // The list is short and says when it is full.
    std::vector<CRecordingListener> many(CObjectTable::MAX_LISTENERS);
    int added = 0;
    for (CRecordingListener& entry : many)
        added += Server().Objects().AddListener(&entry) ? 1 : 0;
    // The rules object and the person buckets hold a place each.
    EXPECT_EQ(added, CObjectTable::MAX_LISTENERS - 2);
    for (CRecordingListener& entry : many)
        Server().Objects().RemoveListener(&entry);
}

// The walk of the table itself: an object added above the one being visited is
// visited, one removed ahead of the walk is not.
TEST_F(ServerTest, TheWalkVisitsObjectsAddedAboveAndSkipsObjectsRemovedAhead)
{
    Add(OBJECT_ITEM, 2);
    Add(OBJECT_ITEM, 5);
    Add(OBJECT_ITEM, 9);
    std::vector<int32_t> visited;
    Server().Objects().ForEach(
        [&](CServerObject& object)
        {
            visited.push_back(object.m_state.m_id);
            // The changes are made once, on the first visit, and leave the object being visited in
            // place.
            if (object.m_state.m_id == 2)
            {
                Server().Objects().Remove(5);
                Add(OBJECT_ITEM, 7);
                Add(OBJECT_ITEM, 1); // below: the walk has passed it
            }
        });
    EXPECT_EQ(visited, (std::vector<int32_t>{2, 7, 9}));
}
