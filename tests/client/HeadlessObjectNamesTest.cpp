// The headless client keeps each object's display-name id and kind from its
// baseline, so that what it lists of an object can be named.
#include "client/HeadlessGame.h"

#include <gtest/gtest.h>

TEST(HeadlessObjectNamesTest, AnObjectKeepsTheNameOfItsBaselineUntilTheGameStateGoes)
{
    CHeadlessGame game;
    game.PlaceObject(6, 33, 2);
    game.PlaceObject(7, 12, 0);
    game.PlaceObject(6, 34, 1);  // a later baseline of the same object
    game.PlaceObject(300, 1, 1); // no such object number: kept nowhere
    EXPECT_EQ(game.GetObjectName(6).m_id, 34);
    EXPECT_EQ(game.GetObjectName(6).m_kind, 1);
    EXPECT_EQ(game.GetObjectName(7).m_id, 12);
    EXPECT_EQ(game.GetObjectName(7).m_kind, 0);
    EXPECT_EQ(game.GetObjectName(8).m_id, -1);
    EXPECT_EQ(game.GetObjectName(300).m_kind, -1);

    // An object that leaves keeps its baseline, and so its name.
    game.RemoveObject(7, 0);
    EXPECT_EQ(game.GetObjectName(7).m_id, 12);
    game.ClearGameState();
    EXPECT_EQ(game.GetObjectName(6).m_id, -1);
    EXPECT_EQ(game.GetObjectName(6).m_kind, -1);
}
