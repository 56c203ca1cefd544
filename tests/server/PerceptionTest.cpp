// A person's perception scan: the view cone, hearing behind and beyond sight,
// walls, a shared cell and a damaged facing, who is never perceived, the tribes'
// turn-based request, a full seen list; and the bucket scan held to the walk over
// the whole table through random walks, jumps, removals, additions and a level
// entered again.
#include "PersonFixture.h"
#include "server/world/PathFinder.h"

#include <cstdint>
#include <random>
#include <sstream>

using namespace persontest;

namespace
{
class PerceptionTest : public PersonTest
{
  protected:
    void SetUp() override
    {
        PersonTest::SetUp();
        UseTribes({"hero", "folk", "bandits"});
    }
    // The entries of the scanner's last scan as "id:heard:distance:relation".
    static std::string Seen(const CPerson& scanner)
    {
        std::ostringstream out;
        for (int32_t i = 0; i < scanner.m_seenCount; ++i)
        {
            const SSeenPerson& e = scanner.m_seen[i];
            out << (i != 0 ? " " : "") << e.m_id << ":" << e.m_heard << ":" << e.m_distance << ":"
                << e.m_relation;
        }
        return out.str();
    }
    std::string Scan(CPerson& scanner)
    {
        Server().ScanForEnemies(&scanner);
        return Seen(scanner);
    }
    // Whether what was scanned since the last frame asks for turn-based mode.
    bool Requested()
    {
        Server().SetTurnBased(0);
        return Server().IsTurnBased() != 0;
    }
    static void Senses(CPerson& person, int32_t see, int32_t hear)
    {
        person.m_radiusSee = see;
        person.m_radiusHear = hear;
    }
};
} // namespace

TEST_F(PerceptionTest, TheConeHearingWallsASharedCellAndADamagedFacing)
{
    // A sight-only wall down sub-column 15.
    std::vector<std::string> rows(16, std::string(20, '.'));
    for (std::string& row : rows)
        row[15] = 's';
    m_fake.m_location.Draw(rows);
    EnterTown({Placement("guard", 2, 2), Placement("guard", 4, 4)});
    CPerson& scanner = *Person(0);
    CPerson& other = *Person(1);
    scanner.m_tribe = 0;
    other.m_tribe = 1;
    const struct
    {
        int32_t x, y, direction; // the scanner
        int32_t see, hear;
        int32_t otherX, otherY;
        const char* seen;
    } cases[] = {
        {3, 12, 6, 15, 0, 8, 4, "1:0:9:2"},   // 5 right, 8 up: 5 / 9 = 0.56 in the cone
        {3, 12, 6, 15, 0, 6, 3, ""},          // 3 right, 9 up: 3 / 9 = 0.33 outside
        {3, 12, 6, 15, 9, 6, 3, "1:1:9:2"},   // outside the cone, within hearing
        {10, 8, 6, 15, 5, 6, 8, "1:1:4:2"},   // right behind, heard
        {10, 8, 6, 15, 3, 6, 8, ""},          // behind, beyond hearing
        {10, 8, 2, 3, 10, 4, 8, ""},          // hearing reaches past sight: beyond both
        {10, 8, 2, 3, 10, 7, 8, "1:0:3:2"},   // at the edge of sight
        {10, 8, 6, 15, 15, 18, 8, ""},        // behind the wall: neither seen nor heard
        {10, 8, 6, 15, 15, 14, 8, "1:0:4:2"}, // before the wall
        {10, 8, 6, 15, 0, 10, 8, "1:0:0:2"},  // one cell: in view, whatever the facing
        {10, 8, 2, 15, 0, 10, 8, "1:0:0:2"},
        {10, 8, 9, 15, 5, 13, 8, "1:1:3:2"}, // no such facing: heard at most
        {10, 8, -1, 15, 0, 13, 8, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " facing " << c.direction << " other "
                                        << c.otherX << "," << c.otherY);
        scanner.SetCell(c.x, c.y, c.direction);
        other.SetCell(c.otherX, c.otherY, 2);
        Senses(scanner, c.see, c.hear);
        EXPECT_EQ(Scan(scanner), c.seen);
    }
    // Cells of a damaged record, whose difference no int32_t holds, are simply
    // beyond sight, even the widest.
    scanner.m_cellX = 2000000000;
    other.m_cellX = -2000000000;
    other.m_cellY = scanner.m_cellY;
    for (int32_t see : {15, INT32_MAX})
    {
        Senses(scanner, see, see);
        EXPECT_EQ(Scan(scanner), "") << see;
        Server().ScanForEnemiesAllPairs(&scanner);
        EXPECT_EQ(Seen(scanner), "") << see;
    }
}

TEST_F(PerceptionTest, ChildrenAnimalsZombiesAndTheScannerItselfAreNeverPerceived)
{
    m_personData.Add("deer", 2).data.m_personType = PERSON_TYPE_ANIMAL;
    m_personData.Add("boy", 3).data.m_personType = PERSON_TYPE_CHILD;
    AddScript("deer", BasicPersonScript("deer"));
    AddScript("boy", BasicPersonScript("boy"));
    EnterTown({Placement("guard", 2, 4, "RIGHT"), Placement("deer", 4, 4), Placement("boy", 5, 4),
               Placement("guard", 6, 4), Placement("guard", 7, 4)});
    ASSERT_EQ(Server().GetObjectCount(), 5);
    CPerson& scanner = *Person(0);
    scanner.m_tribe = 0;
    for (int32_t id = 1; id <= 4; ++id)
        Person(id)->m_tribe = 2;
    m_tribes->SetRelation(0, 2, VERY_EVIL);
    Senses(scanner, 15, 15);
    // Without the living guard nobody is listed and nobody asks for turns.
    Person(3)->m_isZombie = 1;
    Person(4)->m_isZombie = 1;
    EXPECT_EQ(Scan(scanner), "");
    EXPECT_FALSE(Requested());
    Person(3)->m_isZombie = 0;
    EXPECT_EQ(Scan(scanner), "3:0:4:0");
    EXPECT_TRUE(Requested());
}

TEST_F(PerceptionTest, OnlyEvilTribesAskForTurnsHeardOnesToo)
{
    EnterTown({Placement("guard", 5, 4, "RIGHT"), Placement("guard", 3, 4)});
    CPerson& scanner = *Person(0);
    scanner.m_tribe = 0;
    Person(1)->m_tribe = 1;
    Senses(scanner, 15, 5);
    // The friendlier relations first: a request, once made, lasts the frame.
    for (ERelation relation : {VERY_GOOD, GOOD, NEUTRAL})
    {
        m_tribes->SetRelation(0, 1, relation);
        EXPECT_EQ(Scan(scanner), "1:1:2:" + std::to_string(relation));
        EXPECT_FALSE(Requested()) << relation;
    }
    m_tribes->SetRelation(0, 1, EVIL);
    EXPECT_EQ(Scan(scanner), "1:1:2:1");
    EXPECT_TRUE(Requested());
}

TEST_F(PerceptionTest, APersonPastTheListsRoomStillAsksForTurns)
{
    // Kept: the tribes are asked before the list's room is; a crowd of friends
    // cannot hide an enemy from the turn manager.
    EnterTown({Placement("guard", 5, 4, "RIGHT"), Placement("guard", 6, 4), Placement("guard", 7, 4),
               Placement("guard", 8, 4)});
    CPerson& scanner = *Person(0);
    scanner.m_tribe = 0;
    Person(1)->m_tribe = 1;
    Person(2)->m_tribe = 1;
    Person(3)->m_tribe = 2;
    m_tribes->SetRelation(0, 2, EVIL);
    Senses(scanner, 15, 0);
    scanner.m_seenCapacity = 2;
    EXPECT_EQ(Scan(scanner), "1:0:1:2 2:0:2:2");
    EXPECT_TRUE(Requested());
}

// Random layouts on a walled level: after every move of any kind each person's
// bucket scan lists what the walk over the whole table lists, entry for entry.
TEST_F(PerceptionTest, TheBucketScanEqualsTheWalkOverEveryObject)
{
    std::mt19937 random(29);
    constexpr int32_t SIZE = 120;
    std::vector<std::string> rows(SIZE, std::string(SIZE, '.'));
    for (int32_t wall = 0; wall < 40; ++wall)
    {
        const int32_t x = 2 + random() % (SIZE - 20);
        const int32_t y = 2 + random() % (SIZE - 20);
        const bool across = random() % 2 != 0;
        const char kind = "#s"[random() % 2];
        for (int32_t i = 0; i < 12; ++i)
            rows[across ? y : y + i][across ? x + i : x] = kind;
    }
    m_fake.m_location.Draw(rows);
    auto freeCell = [&]
    {
        for (;;)
        {
            const int32_t x = 1 + random() % (SIZE - 2);
            const int32_t y = 1 + random() % (SIZE - 2);
            if (rows[y][x] == '.')
                return SCellPoint{x, y};
        }
    };
    std::vector<SSefEntry> placements;
    for (int32_t i = 0; i < 60; ++i)
    {
        const SCellPoint cell = freeCell();
        placements.push_back(
            Placement("guard", cell.x, cell.y, "LEFT",
                      {{"route_type", "\"RANDOM\""}, {"delay_min", "0"}, {"delay_max", "0"}}));
    }
    EnterTown(placements);
    int32_t compared = 0;
    auto compareAll = [&](const char* step)
    {
        for (int32_t id = Server().Objects().First(); id >= 0; id = Server().Objects().Next(id))
        {
            CPerson* person = Person(id);
            if (person == nullptr)
                continue;
            // Sight and hearing of either size, some wider than a bucket.
            person->m_radiusSee = 1 + (id * 7) % 30;
            person->m_radiusHear = (id * 11) % 25;
            Server().ScanForEnemiesAllPairs(person);
            const std::string all = Seen(*person);
            Server().ScanForEnemies(person);
            ASSERT_EQ(Seen(*person), all) << step << ", person " << id;
            compared += person->m_seenCount;
        }
    };
    for (int32_t round = 0; round < 30; ++round)
    {
        Frames(3);
        compareAll("walks");
        if (HasFailure())
            return;
        for (int32_t jump = 0; jump < 5; ++jump)
        {
            const int32_t id = static_cast<int32_t>(random() % 256);
            if (CPerson* person = Person(id))
            {
                // Far off the map too: the edge buckets take those.
                const SCellPoint cell = random() % 8 == 0 ? SCellPoint{-40, SIZE + 300} : freeCell();
                person->SetCell(cell.x, cell.y, static_cast<int32_t>(random() % 8));
            }
        }
        compareAll("jumps");
        if (HasFailure())
            return;
        for (int32_t removal = 0; removal < 2; ++removal)
        {
            const int32_t id = static_cast<int32_t>(random() % 64);
            if (Server().Objects().IsUsed(id))
                Server().Objects().Remove(id);
        }
        for (int32_t addition = 0; addition < 2; ++addition)
        {
            SPendingPerson record;
            record.m_techName.Assign("guard");
            record.m_tribeName.Assign("hero");
            record.m_client = -1;
            record.m_controlMode = 2;
            const SCellPoint cell = freeCell();
            record.m_cellX = cell.x;
            record.m_cellY = cell.y;
            record.m_routeType = 5;
            Server().CreatePersonFromRecord(&record);
        }
        compareAll("removals and additions");
        if (HasFailure())
            return;
        if (round == 15)
        {
            Server().UnloadLevel();
            Server().EnterLevel("town", 0);
            Frame();
            compareAll("the level entered again");
            if (HasFailure())
                return;
        }
    }
    // The layouts were close enough for persons to perceive each other.
    EXPECT_GT(compared, 500);
}
