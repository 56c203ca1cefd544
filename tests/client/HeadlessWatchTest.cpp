// The headless client's watch of one object: a line when the cell it stands on
// changes, one for each text shown over it, nothing for other objects or with the
// watch off.
#include "client/HeadlessWatch.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);

namespace
{
SObjectState At(int32_t id, int32_t x, int32_t y)
{
    SObjectState state;
    std::memset(&state, 0, sizeof(state));
    state.m_id = id;
    state.m_type = OBJECT_PERSON;
    state.m_x = x;
    state.m_y = y;
    return state;
}

// The watch lines of the output, the rest dropped.
std::string WatchLines(const std::string& printed)
{
    std::istringstream in(printed);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("watch ", 0) == 0)
            kept += line + "\n";
    return kept;
}
} // namespace

TEST(HeadlessWatchTest, CellChangesAndTextsOfTheWatchedObjectOnly)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    IClientGame* game = table.m_pGame;

    testing::internal::CaptureStdout();
    HeadlessWatchSet(3);
    // Pixels (54, 67) lie on cell (4, 7); moving within the cell prints nothing.
    const SObjectState states[] = {At(3, 54, 67), At(3, 59, 70), At(2, 90, 90), At(3, 66, 67), At(3, 54, 67)};
    for (SObjectState state : states)
        game->UpdateObject(&state);
    game->ShowPersonText(3, "ouch");
    game->ShowPersonText(2, "not watched");
    game->ShowPersonText(3, nullptr);
    HeadlessWatchSet(-1);
    SObjectState moved = At(3, 90, 90);
    game->UpdateObject(&moved);
    game->ShowPersonText(3, "off");
    // A new watch prints the cell it first sees, even the last one's.
    HeadlessWatchSet(3);
    game->UpdateObject(&moved);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(WatchLines(printed), "watch 3: cell 4,7\n"
                                   "watch 3: cell 5,7\n"
                                   "watch 3: cell 4,7\n"
                                   "watch 3: ouch\n"
                                   "watch 3: \n"
                                   "watch 3: cell 7,10\n")
        << printed;
    HeadlessWatchSet(-1);
}
