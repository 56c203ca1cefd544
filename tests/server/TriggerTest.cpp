// Trigger zones and containers: the mask test, the event blocks that the player's
// persons walking in and out run, the container a client opens and its script's
// refusal, the stored record, and the reading of the event script files.
#include "server/world/Trigger.h"
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/Sprite.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ClientEvents.h"
#include "server/script/ScriptVariables.h"
#include "server/world/PersonLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
// Runs trigger zones inside a fake server. The fixture prepares a painted mask, an item list and
// script variables at 0. A test first adds its script file, then EnterWith builds the level,
// enters it and ties clients to persons, so files must exist before that call. After that the test
// moves persons with Stand and calls Update or OpenObject itself. What a script block did is read
// back through the script variables, and what a client was told through its slot's activization
// list.
constexpr int32_t HERO = 0;
constexpr int32_t FRIEND = 1;
constexpr int32_t ZONE_X = 100;
constexpr int32_t ZONE_Y = 50;

class TriggerTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_pause->SetInt(0);
        gv_is_multiplayer->SetInt(0);
        // Both names appear in chest.inv below, whose fill the later tests count as 3 potions and
        // 25 of MON_1_0_1.
        m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        m_items.Define("MON_1_0_1", 11, T_MONEY, 100000);
        // Starting at 0 lets a block count its own runs with "hover = hover + 1". The opening test
        // also uses hover as the answer its OnEnter block gives.
        for (const char* name : {"bOpenTrigger", "hover", "left", "entered"})
            g_pScriptVars->Create(name, VAR_FLOAT, 0.0);
        // A 4 x 3 mask whose first column and last row are transparent.
        const uint32_t palette[2] = {0xFF00FF, 0x00FF00};
        // Palette entry 0 is the colour passed as the transparent one, so a pixel left at 0 is a
        // hole and a pixel set to 1 is solid.
        m_masks[0].Create(4, 3, 2, palette, 2, 0xFF00FF);
        // Rows 0 and 1 get columns 1 to 3: y = 1, x = 3 writes index 1 * 4 + 3 = 7. Indices 0, 4
        // and 8 to 11 stay untouched.
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 1; x < 4; ++x)
                m_masks[0].m_pPixels[y * 4 + x] = 1;
        // The location gets a pointer to the fixture's own array, and the last argument of
        // AddTrigger is the index into it.
        Location().m_pTriggerMasks = m_masks;
        Location().AddTrigger("zone", ZONE_X, ZONE_Y, 0);
        Location().AddTrigger("bare", ZONE_X, ZONE_Y, 1); // an empty mask
        AddFile("scripts\\inventory\\chest.inv", "item ITEM_POTION_HEAL 0 100 100 3 3\n"
                                                 "item MON_1_0_1 0 100 100 25 25\n");
    }
    void TearDown() override
    {
        // Console variables are global and outlive the fixture, so a value left changed would
        // reach the tests that run next.
        gv_is_multiplayer->SetInt(1);
        gv_addon->SetInt(0);
        ItemPersonTest::TearDown();
    }

    CFakeLocation& Location() { return m_fake.m_location; }
    void AddFile(const std::string& name, const std::string& text) { m_fake.m_files.Add(name, text); }
    // The event script of the zone, in the level's scripts folder.
    void AddZoneScript(const std::string& text)
    {
        // The folder is the multiplayer one even for the single player tests, whose zones take
        // their blocks from here too.
        AddFile("levels\\multiplayer\\town\\scripts\\zone.scr", text);
    }
    // The level "town" with two guards, the triggers given and a cell group,
    // entered; the guards are the players' persons of clients 0 and 1 (the second
    // only with two clients).
    void EnterWith(const std::vector<SSefEntry>& triggers, int clients = 1)
    {
        // The sef lists everything the level holds. The zone names in it must match those given to
        // AddTrigger, or the load throws.
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2), Placement("guard", 3, 2)};
        sef.triggers = triggers;
        sef.groups = {{"zone_approach", {{9, 6}, {7, 6}, {9, 4}}}};
        // The same level is stored under both kinds, so it is found whatever gv_is_multiplayer
        // says when the test enters it.
        for (const char* kind : {"multiplayer", "single"})
            AddFile(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        for (int client = 0; client < clients; ++client)
        {
            ASSERT_EQ(Server().ClientConnect(client, "Bo", "10.0.0.7"), 1);
            // Client number and person id are the same number here, because the two guards placed
            // first get the ids 0 and 1. A failed ASSERT leaves just this helper, not the test
            // that called it.
            ASSERT_TRUE(Server().Clients().SetPersonId(client, client));
            // Mode 0 makes the guard a player's person; with mode 2, the computer's, the zone
            // would ignore it.
            Person(client)->m_controlMode = 0;
        }
    }
    static SSefEntry Zone(std::vector<std::pair<std::string, std::string>> keys)
    {
        return SSefEntry{"zone", std::move(keys)};
    }
    CTrigger* Trigger() { return CTrigger::FromObject(Server().FindTriggerByName("zone")); }
    // Puts the person on a pixel point and runs the trigger's frame.
    void Stand(int32_t id, int32_t x, int32_t y)
    {
        // Just the position is written. The zone notices the move when the test next calls Update,
        // so several persons can be placed before one frame.
        Person(id)->m_state.m_x = x;
        Person(id)->m_state.m_y = y;
    }
    // Single player hover blocks are held back until client 0 has sent this event.
    void Click() { Server().OnClientEvent(0, CEVENT_USE, -1, 0, 0); }
    double Var(const char* name) { return g_pScriptVars->GetNumber(name); }
    std::vector<int32_t> Activizations(int32_t client)
    {
        // The whole array is copied so that a test can compare the unused entries, which are 0, as
        // well as the order of the used ones.
        const SClientSlot* slot = Server().Clients().Get(client);
        return std::vector<int32_t>(std::begin(slot->m_activizationTypes),
                                    std::end(slot->m_activizationTypes));
    }

    // Element 1 is never created, which makes it the mask without pixels that the "bare" trigger
    // uses.
    CSprite m_masks[2];
};

TEST_F(TriggerTest, APointIsInsideOnlyStrictlyWithinTheMaskAndOnAnOpaquePixel)
{
    EnterWith({Zone({})});
    CTrigger* zone = Trigger();
    ASSERT_NE(zone, nullptr);
    struct SCase
    {
        int32_t x, y;
        bool inside;
        const char* why;
    } cases[] = {
        {ZONE_X + 1, ZONE_Y + 1, false, "reads column 0, which is transparent"},
        {ZONE_X + 2, ZONE_Y + 1, true, "an opaque pixel"},
        {ZONE_X + 3, ZONE_Y + 1, true, "the last column inside the box"},
        {ZONE_X + 4, ZONE_Y + 1, false, "on the right edge"},
        {ZONE_X, ZONE_Y + 1, false, "on the left edge"},
        {ZONE_X + 2, ZONE_Y, false, "on the top edge"},
        {ZONE_X + 2, ZONE_Y + 2, false, "the transparent last row"},
        {ZONE_X + 2, ZONE_Y + 3, false, "on the bottom edge"},
        {ZONE_X - 50, ZONE_Y - 50, false, "far outside"},
    };
    // The table fixes how a point maps to a pixel: the column is x - ZONE_X - 1, the row y -
    // ZONE_Y without the shift. So x + 1 reads the transparent column 0, and y + 2 reads the
    // transparent row 2. A point on an edge of the 4 x 3 box is outside before any pixel matters.
    for (const SCase& c : cases)
        EXPECT_EQ(zone->IsInside(c.x, c.y), c.inside) << c.why;

    // No masks at all, and a mask without pixels, hold nobody.
    CTrigger bare;
    bare.m_techName.Assign("bare");
    // Bind finds the map's entry by the name, so the name has to be set first.
    bare.Bind();
    EXPECT_FALSE(bare.IsInside(ZONE_X + 2, ZONE_Y + 1));
    Location().m_pTriggerMasks = nullptr;
    // Bound again so that the zone looks for its mask with the array gone.
    zone->Bind();
    EXPECT_FALSE(zone->IsInside(ZONE_X + 2, ZONE_Y + 1));
}

TEST_F(TriggerTest, SinglePlayerHoverRunsOnceAClickHappenedAndLeaveLetsItRunAgain)
{
    AddZoneScript("OnHover { hover = hover + 1; }\nOnLeave { left = left + 1; }\n");
    EnterWith({Zone({{"script_name", "\"zone.scr\""}, {"is_active", "1"}})});
    CTrigger* zone = Trigger();
    ASSERT_NE(zone, nullptr);
    Stand(HERO, ZONE_X + 2, ZONE_Y + 1);

    // Inside before any click: counted, but nothing runs; staying runs nothing either.
    zone->Update();
    EXPECT_EQ(zone->m_inside, 1);
    Click();
    // The entry was already counted before the click, so the click comes too late for this stay.
    // The hero has to leave and come back.
    zone->Update();
    EXPECT_EQ(Var("hover"), 0.0);

    // Out and in again after the click: leave, then hover once however long it stays.
    Stand(HERO, 0, 0);
    zone->Update();
    // The leave block runs although no hover block ran for this stay.
    EXPECT_EQ(Var("left"), 1.0);
    EXPECT_EQ(zone->m_inside, 0);
    Stand(HERO, ZONE_X + 2, ZONE_Y + 1);
    zone->Update();
    // A second frame in the same stay must not add to hover.
    zone->Update();
    EXPECT_EQ(Var("hover"), 1.0);

    // A person of the computer is nobody to a zone.
    Stand(HERO, 0, 0);
    Person(FRIEND)->m_controlMode = 2;
    Stand(FRIEND, ZONE_X + 2, ZONE_Y + 1);
    zone->Update();
    // The count going from 1 to 2 shows that the hero's exit emptied the zone even though FRIEND
    // now stands in it.
    EXPECT_EQ(Var("left"), 2.0);

    // An inactive zone notices nothing.
    zone->m_state.m_type &= ~TRIGGER_ACTIVE;
    Stand(HERO, ZONE_X + 2, ZONE_Y + 1);
    zone->Update();
    // The hero enters after a leave, which would have brought hover to 2 had the zone been active.
    EXPECT_EQ(Var("hover"), 1.0);
}

TEST_F(TriggerTest, WithoutALeaveBlockHoverRunsOnlyForTheFirstEntry)
{
    AddZoneScript("OnHover { hover = hover + 1; }");
    EnterWith({Zone({{"script_name", "\"zone.scr\""}, {"is_active", "1"}})});
    CTrigger* zone = Trigger();
    Click();
    for (int i = 0; i < 3; ++i)
    {
        Stand(HERO, ZONE_X + 2, ZONE_Y + 1);
        zone->Update();
        Stand(HERO, 0, 0);
        zone->Update();
    }
    EXPECT_EQ(Var("hover"), 1.0);
    // With no OnLeave block the count is not taken back when the hero walks out, so the second and
    // third entries do not look new.
    EXPECT_EQ(zone->m_inside, 1);
}

TEST_F(TriggerTest, MultiplayerHoverWaitsForEveryClientAndATransitionZoneTellsEachOneInside)
{
    gv_is_multiplayer->SetInt(1);
    AddZoneScript("OnHover { hover = hover + 1; }");
    // Two clients are connected, so one person inside is not enough for the hover block.
    EnterWith({Zone({{"script_name", "\"zone.scr\""}, {"is_active", "1"}, {"is_transition", "1"}})}, 2);
    CTrigger* zone = Trigger();
    Click();
    Stand(HERO, ZONE_X + 2, ZONE_Y + 1);
    Stand(FRIEND, 0, 0);
    zone->Update();
    EXPECT_EQ(Var("hover"), 0.0);
    EXPECT_EQ(zone->m_inside, 1);
    // The transition notice does not wait for the others: client 0 is told while hover is still 0.
    EXPECT_EQ(Activizations(0), (std::vector<int32_t>{ACT_TRANSITION_ZONE, 0, 0, 0}));
    EXPECT_EQ(Activizations(1), (std::vector<int32_t>{0, 0, 0, 0}));

    // Both inside: the block runs every frame, and each client hears of it each frame.
    Stand(FRIEND, ZONE_X + 3, ZONE_Y + 1);
    zone->Update();
    zone->Update();
    EXPECT_EQ(Var("hover"), 2.0);
    // One entry per frame spent inside: client 0 was in for three updates, client 1 for the last
    // two.
    EXPECT_EQ(Activizations(0),
              (std::vector<int32_t>{ACT_TRANSITION_ZONE, ACT_TRANSITION_ZONE, ACT_TRANSITION_ZONE, 0}));
    EXPECT_EQ(Activizations(1), (std::vector<int32_t>{ACT_TRANSITION_ZONE, ACT_TRANSITION_ZONE, 0, 0}));
}

TEST_F(TriggerTest, OpeningRunsTheEnterBlockWhichMayRefuseAndThenTheContainerIsWithinReach)
{
    // The block copies hover into bOpenTrigger, so the test chooses between refusal and consent by
    // setting hover.
    AddZoneScript("OnEnter { entered = entered + 1; bOpenTrigger = hover; }");
    EnterWith({Zone(
        {{"inv_name", "\"chest\""}, {"script_name", "\"zone.scr\""}, {"cells_name", "\"zone_approach\""}})});
    CTrigger* zone = Trigger();
    ASSERT_NE(zone, nullptr);
    const int32_t chest = zone->m_state.m_inventoryId;
    ASSERT_NE(Items().GetInventory(chest), nullptr);
    EXPECT_EQ(Items().GetInventory(chest)->CountItemsByName("MON_1_0_1"), 25u);
    SClientSlot& slot = *Server().Clients().Get(0);
    // This is 20 pixels below the corner, outside the mask. Opening and reaching the container do
    // not need the person to stand in the zone.
    Stand(HERO, ZONE_X, ZONE_Y + 20);

    // The block sets the variable to 0: nothing opens.
    Server().OpenObject(0, zone->m_state.m_id);
    // The block did run; the refusal is its result, and neither the zone nor the client's slot
    // records an opening.
    EXPECT_EQ(Var("entered"), 1.0);
    EXPECT_EQ(zone->m_opened, 0);
    EXPECT_EQ(slot.m_openContainer, -1);
    EXPECT_EQ(slot.m_objectOpen, 0);
    EXPECT_EQ(Activizations(0), (std::vector<int32_t>{0, 0, 0, 0}));
    // While the container is closed to the client, a transfer from it is turned down as well.
    EXPECT_EQ(Server().TransferAll(0, chest, Person(HERO)->m_state.m_inventoryId, 0), 0);

    g_pScriptVars->SetNumber("hover", 1.0);
    Server().OpenObject(0, zone->m_state.m_id);
    EXPECT_EQ(zone->m_opened, 1);
    EXPECT_EQ(slot.m_openContainer, chest);
    EXPECT_EQ(slot.m_objectOpen, 1);
    // Arguments and types share an index, so entry 0 here belongs to the ACT_OPEN_OBJECT in entry
    // 0 of the types.
    EXPECT_EQ(slot.m_activizationArgs[0], zone->m_state.m_id);
    EXPECT_EQ(Activizations(0)[0], ACT_OPEN_OBJECT);
    // The container stands where its zone is: beside the person it is in reach,
    // from the far end of the level it is not.
    EXPECT_EQ(Server().TransferAll(0, chest, Person(HERO)->m_state.m_inventoryId, 0), 1);
    EXPECT_EQ(Items().GetInventory(chest)->GetItemCount(), 0);
    Stand(HERO, ZONE_X + 300, ZONE_Y + 300);
    EXPECT_EQ(Server().TransferAll(0, Person(HERO)->m_state.m_inventoryId, chest, 0), 0);

    // Persons walk to the nearest approach cell, the first of equal ones.
    SCellPoint cell{};
    // From (8, 6) the cells (9, 6) and (7, 6) are both one step away and (9, 4) is farther. The
    // tie goes to (9, 6), which the group lists first.
    ASSERT_TRUE(FindApproachCell(zone, 8, 6, &cell));
    EXPECT_EQ(cell.x, 9);
    EXPECT_EQ(cell.y, 6);
    zone->m_cellsName.Assign("none");
    // Name and pointer are both changed so that neither leads to the old group.
    zone->m_pApproachCells = nullptr;
    EXPECT_FALSE(FindApproachCell(zone, 8, 6, &cell));
}

TEST_F(TriggerTest, TheStoredRecordComesBackWithOnlyTheZoneFlagsAndAFreshFillUnlessOpened)
{
    EnterWith({Zone({{"inv_name", "\"chest\""}, {"literary_name", "4"}, {"is_visible", "1"}})});
    CTrigger* zone = Trigger();
    ASSERT_NE(zone, nullptr);
    // Emptied before saving, so potions found after a load can come from a fresh fill alone.
    Items().GetInventory(zone->m_state.m_inventoryId)->DeleteAllItems();
    // Kind bits of persons, magic and piles and flags of no trigger, as a damaged
    // record may hold: only the zone's own flags are taken.
    zone->m_state.m_type = OBJECT_TRIGGER | TRIGGER_VISIBLE | 0x7ff80e;

    struct SCase
    {
        int32_t opened;
        int32_t regenerate;
        int32_t potions;
    } cases[] = {{0, 0, 0}, {0, 1, 3}, {1, 1, 0}};
    // The cases in turn: without regeneration the stored, empty contents come back; with it an
    // unopened container is filled anew with 3 potions; an opened one stays empty even then.
    for (const SCase& c : cases)
    {
        zone->m_opened = c.opened;
        CMemStream record;
        zone->Save(&record);
        // Saving leaves the stream at its end, so it is wound back before the load reads it.
        record.Seek(0, 0);
        Server().Level().SetRegenerationFlag(c.regenerate);
        CTrigger loaded;
        loaded.m_state.m_type = OBJECT_TRIGGER;
        loaded.Load(&record, 7);
        // The id is the one handed to Load, not the zone's own.
        EXPECT_EQ(loaded.m_state.m_id, 7);
        EXPECT_EQ(loaded.m_techName.c_str(), std::string("zone"));
        EXPECT_EQ(loaded.m_state.m_values[0], 4);
        EXPECT_EQ(loaded.m_state.m_type, OBJECT_TRIGGER | TRIGGER_VISIBLE);
        EXPECT_EQ(loaded.m_opened, c.opened);
        ASSERT_NE(Items().GetInventory(loaded.m_state.m_inventoryId), nullptr) << c.opened << c.regenerate;
        EXPECT_EQ(Items().GetInventory(loaded.m_state.m_inventoryId)->CountItemsByName("ITEM_POTION_HEAL"),
                  static_cast<uint32_t>(c.potions))
            << c.opened << c.regenerate;
        // Release gives the inventory back and resets the id to -1, so the passes of this loop do
        // not pile up containers.
        loaded.Release();
        EXPECT_EQ(loaded.m_state.m_inventoryId, -1);
    }

    // A record cut after its name: the integers read -1, the strings empty.
    CMemStream cut;
    cut.WriteString("zone");
    cut.Seek(0, 0);
    CTrigger partial;
    partial.m_state.m_type = OBJECT_TRIGGER;
    partial.Load(&cut, 3);
    EXPECT_EQ(partial.m_state.m_values[0], -1);
    EXPECT_EQ(partial.m_opened, -1);
    // A missing integer reads as -1, which has all bits set. Masked to the zone's flags it leaves
    // 0x700.
    EXPECT_EQ(partial.m_state.m_type, OBJECT_TRIGGER | 0x700);
    EXPECT_EQ(partial.m_state.m_inventoryId, -1);
}

TEST_F(TriggerTest, AZoneTheMapLacksEndsTheLevelLoad)
{
    SSefFile sef;
    sef.pack = "town";
    // The map knows "zone" and "bare" but no "ghost".
    sef.triggers = {SSefEntry{"ghost", {}}};
    AddFile("levels\\single\\town\\town.sef", BuildSef(sef));
    AddFile("levels\\multiplayer\\town\\town.sef", BuildSef(sef));
    try
    {
        Server().EnterLevel("town", 0);
        // Reached when nothing was thrown. A try block is used instead of EXPECT_THROW because the
        // message is compared too.
        ADD_FAILURE() << "the level loaded";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Can't find trigger \"ghost\"");
    }
}

TEST_F(TriggerTest, EventBlocksAreReadWholeUpToTheirMatchingBrace)
{
    struct SCase
    {
        // The cases cover nested braces, a commented-out block, a word that merely begins with a
        // block's name, a repeated block whose last text wins, and braces in quotes or comments,
        // which do not count. A block without its closing brace runs to the end of the file.
        const char* file;
        const char* hover;
        const char* enter;
    } cases[] = {
        {"OnHover { if (a) { b = 1; } }", " if (a) { b = 1; } ", nullptr},
        {"// OnEnter { x }\nwords OnLeaves { y } OnHover { z }", " z ", nullptr},
        {"OnEnter { first } OnEnter { second }", nullptr, " second "},
        {"OnHover { r = Console(\"}\"); r = Console(\"a } b\"); }",
         " r = Console(\"}\"); r = Console(\"a } b\"); ", nullptr},
        {"OnHover { // }\n r = 1; }", " // }\n r = 1; ", nullptr},
        {"OnHover { r = 1; { r = 2; }", " r = 1; { r = 2; }", nullptr},
        {"OnEnter { open }\nOnHover {", "", " open "},
    };
    for (const SCase& c : cases)
    {
        CTrigger trigger;
        trigger.LoadTriggerText(c.file, static_cast<uint32_t>(std::string(c.file).size()), "t.scr");
        const char* hover = trigger.GetEventText(TRIGGER_ON_HOVER);
        const char* enter = trigger.GetEventText(TRIGGER_ON_ENTER);
        // A null pointer means that the file has no such block, while an opened but empty block
        // gives "". Null is shown as "(none)" to keep the two apart and to avoid building a string
        // from null.
        EXPECT_EQ(hover != nullptr ? std::string(hover) : "(none)", c.hover != nullptr ? c.hover : "(none)")
            << c.file;
        EXPECT_EQ(enter != nullptr ? std::string(enter) : "(none)", c.enter != nullptr ? c.enter : "(none)")
            << c.file;
        EXPECT_EQ(trigger.GetEventText(TRIGGER_ON_CLICK), nullptr);
    }

    CTrigger broken;
    // A missing opening brace is an error, unlike the missing closing brace above.
    const std::string missing = "OnLeave r = 1; }";
    EXPECT_THROW(broken.LoadTriggerText(missing.c_str(), static_cast<uint32_t>(missing.size()), "t.scr"),
                 CException);
}

TEST_F(TriggerTest, AScriptNameThatClimbsOutOfTheFolderLoadsNothing)
{
    // The file does exist one folder above scripts, so an empty result comes from refusing the
    // name and not from a file that is absent.
    AddFile("levels\\multiplayer\\town\\x.scr", "OnHover { hover = 1; }");
    AddZoneScript("OnHover { hover = 1; }");
    EnterWith({Zone({{"script_name", "\"..\\\\x.scr\""}, {"is_active", "1"}})});
    CTrigger* zone = Trigger();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetEventText(TRIGGER_ON_HOVER), nullptr);
    // The same trigger takes a plain name afterwards, which shows that the path was the reason and
    // that a refusal does not block a later load.
    zone->LoadTriggerScript("zone.scr");
    EXPECT_NE(zone->GetEventText(TRIGGER_ON_HOVER), nullptr);
}
} // namespace
