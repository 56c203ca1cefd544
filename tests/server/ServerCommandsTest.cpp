// The server's console commands through the handlers it registers: the table's
// order and flags, and what each command does to a level of real persons, items
// and the hero of client 0, the edge cases in one table.
#include "ItemPersonFixture.h"
#include "TestSupport.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/api/CVarFlags.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ObjectFactory.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptVariables.h"
#include "server/world/MagicObject.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace persontest;

namespace
{
// Two persons of the one name "guard", then the hero.
constexpr int32_t GUARD = 0;
// Both constants are object ids handed to Person(), and they rest on SetUp placing the two guards
// before any client joins.
constexpr int32_t SECOND_GUARD = 1;

using CmdLines = std::vector<std::pair<std::string, int32_t>>;

// One running town serves each test: two guards, and client 0 whose person is m_hero. Run() calls
// a registered handler directly, so no console line has to be parsed or queued first.
class ServerCommandsTest : public itemtest::ItemPersonTest
{
  protected:
    // The order matters: the base binds the server, then items, person scripts and the level file
    // are laid down, and only then is the level entered. The client joins after one frame of the
    // level.
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        // The last number is what one stack holds, and the limits of ch_give follow from it: a
        // thousand torches make a thousand stacks, while a thousand money stacks hold 100000000.
        m_items.Define("ITEM_TORCH", 10, T_GARBAGE, 1);
        m_items.Define("MON_1_0_1", 11, T_MONEY, 100000);
        // These are the names add_ally creates: kind 1 gives L0.M2_Grom, kind 2 L0.M7_Umran and
        // kind 7 L0.A40_Sheep1. They need scripts here because the level itself places none of
        // them.
        for (const char* ally : {"L0.M2_Grom", "L0.M7_Umran", "L0.A40_Sheep1"})
            AddScript(ally, BasicPersonScript("guard"));
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2), Placement("guard", 8, 2)};
        sef.entrances = {{"0", 5, 5, "DOWN"}};
        // The same level is laid under both folders, so the town is found whichever of the two the
        // server reads from.
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
        Server().SpawnClient(0);
        m_hero = Person(Server().Clients().Get(0)->m_personId);
        // A fatal failure here keeps the test body from running, so the tests may use m_hero
        // without a check of their own.
        ASSERT_NE(m_hero, nullptr);
        // No "hero_items" script lies here: the hero starts with an empty inventory.
        if (Items().GetInventory(m_hero->m_state.m_inventoryId) == nullptr)
            m_hero->m_state.m_inventoryId = Items().CreateInventory();
        // Kept because the set_speed cases overwrite this variable; TearDown writes the value back
        // for the tests that follow.
        m_savedAnimSpeed = gv_anim_speed->m_nValue;
        // Entering the level and joining may queue command lines too. Clearing last means
        // CommandLines() holds just what the tested command adds.
        m_fake.m_commands.m_lines.clear();
    }
    void TearDown() override
    {
        // The variables are put back while the server still stands, before the base tears it down.
        gv_anim_speed->SetInt(m_savedAnimSpeed);
        sv_game_speed->SetInt(0);
        gv_is_multiplayer->SetInt(0);
        gv_in_game->SetInt(0);
        ItemPersonTest::TearDown();
    }

  public:
    using servertest::ServerTest::m_fake;
    using servertest::ServerTest::Server;

    // The command's handler run on the argument text; the lines it printed, each
    // followed by "|".
    std::string Run(const char* name, const char* arguments = "")
    {
        auto handler = m_fake.m_commands.m_handlers.find(name);
        // An ASSERT cannot be used in a function that returns a value, so a missing command is
        // reported here and the next lines return before the end iterator is followed.
        EXPECT_NE(handler, m_fake.m_commands.m_handlers.end()) << name;
        if (handler == m_fake.m_commands.m_handlers.end())
            return "";
        CArgList args;
        args.Parse(arguments);
        // Cleared right before the call, so a second Run in one test does not return the first
        // one's lines.
        m_fake.m_printed.clear();
        handler->second(&args);
        std::string text;
        // Two printed lines "a" and "b" come back as "a|b|", and a silent command as "". The
        // closing bar tells an empty line from no line at all.
        for (const std::string& line : m_fake.m_printed)
            text += line + "|";
        return text;
    }
    // The inventory is looked up by id at each call and dereferenced unchecked; SetUp has made one
    // if the hero had none.
    CInventory& Bag() { return *Items().GetInventory(m_hero->m_state.m_inventoryId); }
    CPerson& Hero() { return *m_hero; }
    // The newest person of the level.
    CPerson* Newest()
    {
        // The last person met in the walk over the object ids wins, and objects that are no
        // persons are passed over. With no ally added that is the hero, who joined after the
        // guards.
        CPerson* newest = nullptr;
        for (int32_t id = Server().GetFirstObjectId(); id >= 0; id = Server().GetNextObjectId(id))
            if (CPerson* person = Person(id))
                newest = person;
        return newest;
    }
    // A lasting effect of the name in the level, renewing itself.
    CMagicObject* LastingEffect(const char* name)
    {
        // The effect gets its id, name and m_renew before it is registered. The pointer returned
        // is for looking at, since the object now stands in the server's own table.
        CMagicObject* effect = CMagicObject::FromObject(CreateServerObject(OBJECT_MAGIC));
        EXPECT_NE(effect, nullptr);
        const int32_t id = Server().Objects().AllocId();
        effect->m_state.m_id = id;
        effect->m_techName.Assign(name);
        effect->m_renew = 1;
        EXPECT_TRUE(Server().Objects().Register(id, effect));
        return effect;
    }
    const CmdLines& CommandLines() { return m_fake.m_commands.m_lines; }

    CPerson* m_hero = nullptr;
    int32_t m_savedAnimSpeed = 0;
    // Filled by the "before" step of FireStop and read by its "check"; the two lambdas share no
    // locals, so the fixture carries the pointers between them.
    CMagicObject* m_camp = nullptr;
    CMagicObject* m_other = nullptr;
};

// Two schools share one role word, 16 bits each: the even school has the lower half and the odd
// one the upper. School 1 is the upper half of word 0, school 2 the lower half of word 1.
uint32_t KnownSpells(const CPerson& person, int32_t school)
{
    // Made unsigned before the shift, so that a set top bit is not copied downwards into the
    // result.
    const uint32_t word = static_cast<uint32_t>(person.m_role.m_words[ROLE_KNOWN_SPELLS + school / 2]);
    return school % 2 == 0 ? word & 0xffffu : word >> 16;
}

// One row of the table: "before" prepares the level, the command runs, "printed" is compared with
// Run()'s text and "check" looks at the outcome. Either step may be null. Both take the fixture by
// reference from outside the class, which is why its helpers are public.
struct SCommandCase
{
    const char* name;
    std::function<void(ServerCommandsTest&)> before;
    const char* command;
    const char* arguments;
    const char* printed;
    std::function<void(ServerCommandsTest&)> check;
};

// Each row runs on a fresh fixture, so the rows do not depend on their order. The set_speed rows
// agree with a factor of 45: 2 gives 90, and -0.5 gives -22.5, cut to -22. A value of -3 is held
// at -45, and 1e30 at the largest int.
const SCommandCase kCases[] = {
    {"GiveOneByDefault", nullptr, "ch_give", "ITEM_TORCH", "",
     [](ServerCommandsTest& t)
     {
         // With no count given, one piece is made.
         EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 1u);
         // The fill's own change, then the command's.
         EXPECT_EQ(t.Bag().m_changed, 2);
     }},
    {"GiveACount", nullptr, "ch_give", "ITEM_TORCH 3", "",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 3u); }},
    {"GiveNone", nullptr, "ch_give", "ITEM_TORCH 0", "",
     [](ServerCommandsTest& t)
     {
         // Zero is a valid count: no usage line is printed, no item is made, and the inventory is
         // not even marked as changed.
         EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 0u);
         EXPECT_EQ(t.Bag().m_changed, 0);
     }},
    {"GiveThreeArguments", nullptr, "ch_give", "ITEM_TORCH 1 2",
     "usage: ch_give <tech_name> <count(default: 1)>|",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 0u); }},
    {"GiveNothing", nullptr, "ch_give", "", "usage: ch_give <tech_name> <count(default: 1)>|", nullptr},
    // Four billion pieces would be made one stack at a time.
    {"GiveANegativeCount", nullptr, "ch_give", "ITEM_TORCH -1",
     "usage: ch_give <tech_name> <count(default: 1)>|",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 0u); }},
    // Two billion single torches would fill memory one item at a time: a thousand
    // stacks at most, as a line of an inventory script makes.
    {"GiveAHugeCountAsAThousandStacks", nullptr, "ch_give", "ITEM_TORCH 99999999999",
     "ch_give: at most 1000 stacks at once, 1000 of ITEM_TORCH|",
     [](ServerCommandsTest& t)
     {
         // The count asked for does not fit in 32 bits, yet it ends at the limit instead of
         // wrapping to some small number. A torch stack holds one, so pieces and stacks are both
         // 1000.
         EXPECT_EQ(t.Bag().CountItemsByName("ITEM_TORCH"), 1000u);
         EXPECT_EQ(t.Bag().GetItemCount(), 1000);
     }},
    {"GiveAThousandFullStacks", nullptr, "ch_give", "MON_1_0_1 100000000", "",
     [](ServerCommandsTest& t)
     {
         // 100000000 pieces at 100000 a stack are exactly 1000 stacks, so nothing is cut and
         // nothing printed. The next row asks for one piece more, which would need stack 1001, and
         // gets the message with the same total.
         EXPECT_EQ(t.Bag().GetMoney(), 100000000u);
         EXPECT_EQ(t.Bag().GetItemCount(), 1000);
     }},
    {"GiveMoreMoneyThanAThousandStacks", nullptr, "ch_give", "MON_1_0_1 100000001",
     "ch_give: at most 1000 stacks at once, 100000000 of MON_1_0_1|",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Bag().GetMoney(), 100000000u); }},
    {"MoneyTotalOfEveryStack",
     [](ServerCommandsTest& t)
     {
         // Two separate stacks, so a command that read just the first would print 100 and not 150.
         t.Bag().AddNewItem("MON_1_0_1", nullptr, 100);
         t.Bag().AddNewItem("MON_1_0_1", nullptr, 50);
     },
     "ch_money", "", "money: 150|", nullptr},
    {"MoneySetsTheFirstStack",
     [](ServerCommandsTest& t)
     {
         // The value replaces the first stack alone: 100 becomes 250, the second keeps its 50, and
         // the total is 300, not 250.
         t.Bag().AddNewItem("MON_1_0_1", nullptr, 100);
         t.Bag().AddNewItem("MON_1_0_1", nullptr, 50);
     },
     "ch_money", "250", "", [](ServerCommandsTest& t) { EXPECT_EQ(t.Bag().GetMoney(), 300u); }},
    {"MoneyOfABody",
     [](ServerCommandsTest& t)
     {
         t.Bag().AddNewItem("MON_1_0_1", nullptr, 100);
         // The hero has money, so the empty output comes from his being a body and not from an
         // empty purse.
         t.Hero().m_isZombie = 1;
     },
     "ch_money", "", "", nullptr},
    {"AddExpWithoutValue", nullptr, "ch_add_exp", "", "usage: ch_add_exp <value>|", nullptr},
    {"GodOn", nullptr, "ch_god", "1", "", [](ServerCommandsTest& t) { EXPECT_EQ(t.Hero().m_immortal, 1); }},
    {"GodWithoutValue", nullptr, "ch_god", "", "usage: god 0/1 - set god mode for first hero|",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Hero().m_immortal, 0); }},
    {"AllSkills", nullptr, "ch_all_skill", "", "",
     [](ServerCommandsTest& t)
     {
         // Words 11 to 37 are filled, both ends included. The two checks after the loop look at
         // the neighbours 10 and 38, where an error of one would spill into other role data.
         for (int32_t word = 11; word <= 37; ++word)
             EXPECT_EQ(t.Hero().m_role.m_words[word], 999) << word;
         EXPECT_NE(t.Hero().m_role.m_words[10], 999);
         EXPECT_NE(t.Hero().m_role.m_words[38], 999);
     }},
    {"RouteOfAPerson", nullptr, "ap_set_route", "0 RANDOM", "",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Person(GUARD)->m_routeType, RANDOM); }},
    {"RouteOfNoPerson", nullptr, "ap_set_route", "99 RANDOM", "", nullptr},
    {"DistanceAttack", nullptr, "distance_attack", "1 0", "",
     [](ServerCommandsTest& t)
     {
         // The first argument is the person's id and the second the value. The other guard keeps
         // his 1, so the command did not reach every person of the name.
         EXPECT_EQ(t.Person(SECOND_GUARD)->m_distanceAttack, 0);
         EXPECT_EQ(t.Person(GUARD)->m_distanceAttack, 1);
     }},
    {"AttachToPerson", nullptr, "attach_to_person", "0 1", "",
     [](ServerCommandsTest& t) { EXPECT_EQ(t.Server().Clients().Get(0)->m_personId, SECOND_GUARD); }},
    {"SpeedDoubled", nullptr, "set_speed", "2", "",
     [](ServerCommandsTest&) { EXPECT_EQ(gv_anim_speed->m_nValue, 90); }},
    {"SpeedAtItsFastest", nullptr, "set_speed", "-3", "",
     [](ServerCommandsTest&) { EXPECT_EQ(gv_anim_speed->m_nValue, -45); }},
    {"SpeedTruncatedTowardZero", nullptr, "set_speed", "-0.5", "",
     [](ServerCommandsTest&) { EXPECT_EQ(gv_anim_speed->m_nValue, -22); }},
    {"SpeedPastTheIntRange", nullptr, "set_speed", "1e30", "",
     [](ServerCommandsTest&) { EXPECT_EQ(gv_anim_speed->m_nValue, INT32_MAX); }},
    {"SpeedReappliesTheGameSpeed",
     [](ServerCommandsTest& t)
     {
         // Without an argument the animation speed must stay as it is, so it gets a value that
         // set_speed would not produce by itself.
         gv_anim_speed->SetInt(7);
         sv_game_speed->SetInt(30);
         // A duration that cannot be the right result, so the check proves the command worked it
         // out anew.
         t.Person(GUARD)->m_frameDuration = 1;
     },
     "set_speed", "", "",
     [](ServerCommandsTest& t)
     {
         EXPECT_EQ(gv_anim_speed->m_nValue, 7);
         // A person without an animation would make the next line follow a null pointer, hence the
         // fatal check.
         ASSERT_NE(t.Person(GUARD)->m_pAnim, nullptr);
         // The new duration is the animation's own frame time plus the game speed of 30.
         EXPECT_EQ(t.Person(GUARD)->m_frameDuration, t.Person(GUARD)->m_pAnim->m_frameTime + 30u);
     }},
    {"DelPersonTakesTheLowerId", nullptr, "del_person", "guard", "",
     [](ServerCommandsTest& t)
     {
         // Both guards match the name and the one with the lower id is taken. He gets the 0x1000
         // bit in his type and the body flag; the object can still be looked up by its id.
         EXPECT_NE(t.Person(GUARD)->m_state.m_type & 0x1000, 0);
         EXPECT_EQ(t.Person(GUARD)->m_isZombie, 1);
         EXPECT_EQ(t.Person(SECOND_GUARD)->m_state.m_type & 0x1000, 0);
         EXPECT_EQ(t.Person(SECOND_GUARD)->m_isZombie, 0);
     }},
    {"DelPersonOfABody", [](ServerCommandsTest& t) { t.Person(GUARD)->m_isZombie = 1; }, "del_person",
     "guard", "", [](ServerCommandsTest& t) { EXPECT_EQ(t.Person(SECOND_GUARD)->m_isZombie, 0); }},
    {"DelPersonNotFound", nullptr, "del_person", "nobody", "Персонаж \"nobody\" не найден|", nullptr},
    {"DelPersonWithoutName", nullptr, "del_person", "", "usage: del_person tech_name|", nullptr},
    {"KillPerson", nullptr, "kill_person", "guard", "",
     [](ServerCommandsTest& t)
     {
         // As with del_person the lower id is taken, and the second guard of the same name keeps
         // his life.
         EXPECT_EQ(t.Person(GUARD)->m_hp, 0);
         EXPECT_GT(t.Person(SECOND_GUARD)->m_hp, 0);
     }},
    {"KillAnImmortal", [](ServerCommandsTest& t) { t.Person(GUARD)->m_immortal = 1; }, "kill_person", "guard",
     "", [](ServerCommandsTest& t) { EXPECT_GT(t.Person(GUARD)->m_hp, 0); }},
    {"KillPersonNotFound", nullptr, "kill_person", "nobody", "Персонаж \"nobody\" не найден|", nullptr},
    {"KillPersonWithoutName", nullptr, "kill_person", "", "", nullptr},
    {"SaveInMultiplayer", [](ServerCommandsTest&) { gv_is_multiplayer->SetInt(1); }, "game_save", "", "",
     nullptr},
    {"AllyOfAnyOtherKind", nullptr, "add_ally", "7 4 8", "Персонаж \"\" вступил в партию героя.|",
     [](ServerCommandsTest& t)
     {
         CPerson* ally = t.Newest();
         // Fatal, because the lines below read through the pointer.
         ASSERT_NE(ally, nullptr);
         EXPECT_STREQ(ally->m_techName.c_str(), "L0.A40_Sheep1");
         EXPECT_EQ(ally->m_cellX, 4);
         EXPECT_EQ(ally->m_cellY, 8);
         EXPECT_EQ(ally->m_routeType, RANDOM_RADIUS);
         // The bond is kept on both sides: the ally names the hero as leader, and the hero's first
         // follower slot holds the ally's id.
         EXPECT_EQ(ally->m_leaderId, t.Hero().m_state.m_id);
         EXPECT_EQ(t.Hero().m_followers[0], ally->m_state.m_id);
         // The order of the two lines counts as well: the context is set to 1 first and back to 0
         // after it.
         EXPECT_EQ(t.CommandLines(), (CmdLines{{"set_context 1", 0}, {"set_context 0", 1}}));
     }},
    {"AllyWarrior", nullptr, "add_ally", "1 4 8", "Персонаж \"\" вступил в партию героя.|",
     [](ServerCommandsTest& t) { EXPECT_STREQ(t.Newest()->m_techName.c_str(), "L0.M2_Grom"); }},
    {"AllyMage", nullptr, "add_ally", "2 4 8", "Персонаж \"\" вступил в партию героя.|",
     [](ServerCommandsTest& t) { EXPECT_STREQ(t.Newest()->m_techName.c_str(), "L0.M7_Umran"); }},
    {"AllyWithoutCell", nullptr, "add_ally", "1 4", "",
     [](ServerCommandsTest& t)
     {
         // With the second coordinate missing nobody is created, so the newest person is still the
         // hero, and no context line is queued either.
         EXPECT_EQ(t.Newest(), &t.Hero());
         EXPECT_TRUE(t.CommandLines().empty());
     }},
    {"TestScript",
     [](ServerCommandsTest& t)
     {
         // The script changes something that can be seen from outside: life 5 on the guard shows
         // that it was found, compiled and run.
         t.m_fake.m_files.Add("Data\\Test.scr",
                              "int r;\r\nr = RS_SetPersonParameterI( \"guard\", \"LIFE\", 5 );\r\n");
     },
     "fire_start", "", "", [](ServerCommandsTest& t) { EXPECT_EQ(t.Person(GUARD)->m_hp, 5); }},
    {"NoTestScript", nullptr, "fire_start", "", "", nullptr},
    {"FireStop",
     [](ServerCommandsTest& t)
     {
         // Two effects that differ in name alone, so the check can tell a stop by name from a stop
         // of everything.
         t.m_camp = t.LastingEffect("camp");
         t.m_other = t.LastingEffect("other");
     },
     "fire_stop", "camp", "",
     [](ServerCommandsTest& t)
     {
         EXPECT_EQ(t.m_camp->m_renew, 0);
         EXPECT_EQ(t.m_other->m_renew, 1);
     }},
    // The line's result goes to a variable the world declares.
    {"Transition", [](ServerCommandsTest&) { g_pScriptVars->Create("result", VAR_INT, 0.0); }, "transition",
     "elsewhere", "",
     [](ServerCommandsTest& t)
     {
         // The command ends as a queued map line, and the entrance for the next spawn is already
         // set by then.
         EXPECT_EQ(t.CommandLines(), (CmdLines{{"map elsewhere", 1}}));
         EXPECT_STREQ(t.Server().Clients().GetNextSpawnEntrance(), "GM");
     }},
    // A quote would end the script's text and run the rest of the line as script.
    {"TransitionWithAQuote", nullptr, "transition", "town\");Cmd(\"quit",
     "usage: transition <location_name>|",
     [](ServerCommandsTest& t) { EXPECT_TRUE(t.CommandLines().empty()); }},
    {"TransitionOutOfTheLevels", nullptr, "transition", "..\\demo", "usage: transition <location_name>|",
     [](ServerCommandsTest& t) { EXPECT_TRUE(t.CommandLines().empty()); }},
    {"TransitionWithTwoNames", nullptr, "transition", "a b", "usage: transition <location_name>|", nullptr},
};

// GoogleTest finds this by the argument's namespace and uses it in failure messages; without it a
// row would be shown as raw bytes.
void PrintTo(const SCommandCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter to the common fixture, so the table rows and the plain tests below start from
// the same level.
class ServerCommandCaseTest : public ServerCommandsTest, public ::testing::WithParamInterface<SCommandCase>
{
};
} // namespace

TEST_P(ServerCommandCaseTest, Runs)
{
    const SCommandCase& c = GetParam();
    // A null step is an empty std::function, and calling one throws, so both steps are tested
    // first.
    if (c.before)
        c.before(*this);
    EXPECT_EQ(Run(c.command, c.arguments), c.printed);
    if (c.check)
        c.check(*this);
}

// The row's name becomes the end of the test's name, as in
// Commands/ServerCommandCaseTest.Runs/GiveNone. It must therefore be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, ServerCommandCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCommandCase>& info) { return info.param.name; });

TEST_F(ServerCommandsTest, TheTwentyInTheirOrderOnlyTheCheatsForCheatsAndOneForEveryone)
{
    const std::vector<std::string> names = {
        "ch_give",           "ch_money",     "ch_add_exp",       "ch_god",          "ch_all_skill",
        "use_all_magic",     "ap_set_route", "attach_to_person", "distance_attack", "fire_start",
        "fire_stop",         "set_tb_mode",  "game_save",        "set_speed",       "add_ally",
        "cache_all_dialogs", "transition",   "add_person",       "del_person",      "kill_person"};
    const auto& registered = m_fake.m_commands.m_commands;
    // More commands may follow the twenty, so just the front of the list is compared. Being fatal,
    // the check also keeps the loop from reading past the end.
    ASSERT_GE(registered.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(registered[i], names[i]);
        const uint32_t flags = m_fake.m_commands.m_commandFlags[i];
        // rfind with position 0 can match at the very start alone, so this is a prefix test.
        if (names[i].rfind("ch_", 0) == 0)
            EXPECT_EQ(flags, uint32_t(CVAR_CHEAT | CVAR_SERVER)) << names[i];
        else if (names[i] == "attach_to_person")
            EXPECT_EQ(flags, 0u);
        else
            EXPECT_EQ(flags, uint32_t(CVAR_SERVER)) << names[i];
    }
}

TEST_F(ServerCommandsTest, UseAllMagicTeachesTheClientsLivingPersonsEverySpellButSightsShotsAndEffects)
{
    // After the name come the school and the spell's bit in that school, as the checks below show:
    // school 1 and 3 turn up as bit 3 of KnownSpells(Hero(), 1).
    m_magic.Add("spell_fire", 1, 3, 0);
    m_magic.Add("spell_ice", 2, 0, 0);
    // Schooled records of the magic data that are no spells to learn.
    m_magic.Add("vis_fire", 1, 5, 0);
    m_magic.Add("wpn_arrow", 1, 6, 0);
    m_magic.Add("effigy", 1, 7, 0);
    m_magic.Add("Vis_light", 2, 1, 0); // the prefixes are case-sensitive
    m_magic.Add("spell_late", 2, 2, 0);
    const char* names[] = {"spell_fire", "vis_fire", "wpn_arrow", "effigy", "spell_ice", "Vis_light"};
    // Ids 0 to 5 get names and id 6 is left without one, which is where the command's walk has to
    // end.
    for (int32_t i = 0; i < 6; ++i)
        m_magic.m_techNames[i] = names[i];
    m_magic.m_techNames[7] = "spell_late"; // past the first id without a name
    EXPECT_EQ(Run("use_all_magic"), "");
    // Bit 3 alone: the vis_, wpn_ and effigy records would have set bits 5, 6 and 7.
    EXPECT_EQ(KnownSpells(Hero(), 1), 1u << 3);
    // Bit 0 is spell_ice and bit 1 Vis_light, whose capital letter escapes the prefix test. Bit 2
    // would be spell_late, which lies past the gap in the ids.
    EXPECT_EQ(KnownSpells(Hero(), 2), 1u | 2u);
    // Only the clients' persons learn.
    EXPECT_EQ(KnownSpells(*Person(GUARD), 1), 0u);
    // A body learns nothing.
    Hero().m_role.m_words[ROLE_KNOWN_SPELLS] = 0;
    // The word holding school 1 was emptied just before, so a bit found there afterwards could
    // come from the second run alone.
    Hero().m_isZombie = 1;
    Run("use_all_magic");
    EXPECT_EQ(KnownSpells(Hero(), 1), 0u);
}

// The dialogs below the game folder's "scripts\dialogs", compiled against the
// world's declared variables: x and sub\z, not y.SCR, a link or a source with a
// compile error.
TEST_F(ServerCommandsTest, CacheAllDialogsCompilesEverySourceOfTheTreeAndCountsOnlyThoseCached)
{
    testing_support::CTempDir dir;
    dir.Write("scripts/dialogs/x.scr", "r = D_Say(1);\r\n");
    dir.Write("scripts/dialogs/y.SCR", "r = D_Say(1);\r\n");
    dir.Write("scripts/dialogs/notes.txt", "nothing\r\n");
    dir.Write("scripts/dialogs/sub/z.scr", "r = D_Answer(2);\r\n");
    // The name on the left is declared nowhere, so this source is found but fails to compile.
    dir.Write("scripts/dialogs/w.scr", "undeclared = D_Say(1);\r\n");
    // A link's target is read from the folder the link lies in, so this leads to
    // scripts/dialogs/sub. Following it would list z a second time.
    ASSERT_EQ(symlink("sub", dir.File("scripts/dialogs/again").c_str()), 0);
    ASSERT_EQ(symlink("x.scr", dir.File("scripts/dialogs/v.scr").c_str()), 0);
    // The declarations come through the fake file system, while the dialog sources lie in a real
    // folder on disk. The variable r used by the dialogs is declared here.
    m_fake.m_files.Add("scripts\\dialogs_special\\tarvo_vars.scr",
                       "DWORD LastAnswer 0\r\nDWORD LastPhrase 0\r\nint r 0\r\n");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    // The command looks below the working directory, which belongs to the whole process. No fatal
    // check may stand between here and the change back, or later tests would run in the wrong
    // folder.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const std::string printed = Run("cache_all_dialogs");
    // The debug compile notes the phrases each dialog uses, and caches the same.
    gv_debug_dialog->SetInt(1);
    const std::string debugPrinted = Run("cache_all_dialogs");
    gv_debug_dialog->SetInt(0);
    EXPECT_EQ(chdir(here), 0);
    // The second run finds the .cs files of the first already there and must still report the same
    // lines and count.
    EXPECT_EQ(debugPrinted, printed);
    // Sorted, a sub-folder walked where it stands.
    EXPECT_EQ(printed, "Dialogs cache...|"
                       "   cached (sub\\z) ok.|"
                       "   not cached (w).|"
                       "   cached (x) ok.|"
                       "All dialogs was cached ok. Found: 2|");
    // The compiled form lands beside its source under the same name with the ending .cs.
    EXPECT_TRUE(dir.Exists("scripts/dialogs/x.cs"));
    EXPECT_TRUE(dir.Exists("scripts/dialogs/sub/z.cs"));
    // The ending .SCR in capitals does not count as a source, and a link to one is passed over
    // too.
    EXPECT_FALSE(dir.Exists("scripts/dialogs/y.cs"));
    EXPECT_FALSE(dir.Exists("scripts/dialogs/v.cs"));
    // The world's variables are the declared ones.
    EXPECT_EQ(g_pScriptVars->GetType("r"), VAR_INT);
    // Without the dialog server nothing is said or done.
    CBDialogServer* server = g_pDialogServer;
    // The global is emptied for this one call and put back right after, so the tear-down finds the
    // dialog server again.
    g_pDialogServer = nullptr;
    EXPECT_EQ(Run("cache_all_dialogs"), "");
    g_pDialogServer = server;
}
