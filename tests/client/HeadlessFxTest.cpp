// The headless client in a fight: a line for each of the three kinds of effect
// record it receives, the text as its own bytes within their bounds, and a hero
// that can strike.
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/Records.h"
#include "runtime/api/RoleWords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);

namespace
{
SClientFX Fx(int32_t kind, int32_t value, int32_t second, const char* text)
{
    SClientFX fx;
    fx.m_kind = kind;
    fx.m_value = value;
    fx.m_secondValue = second;
    fx.m_text.Assign(text);
    return fx;
}
} // namespace

TEST(HeadlessFxTest, EachRecordOfTheThreeKindsPrintsItsLine)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);

    testing::internal::CaptureStdout();
    const SClientFX records[] = {
        Fx(0, 77, 1, ""),
        Fx(1, 0, 1, "-3"),
        Fx(2, GAME_EVENT_DAMAGE, -1, "2 1 3"),
        Fx(2, GAME_EVENT_DEATH, -1, "1"),
        Fx(2, GAME_EVENT_NO_AP, -1, ""),
        Fx(1, 0, 4, "\xcf\xf0\xe8\xe2\xe5\xf2"), // Windows-1251 bytes
        Fx(5, 1, 1, "no such kind"),
    };
    for (const SClientFX& fx : records)
        table.m_pGame->AddClientFX(&fx);
    // A length past the buffer, and a text without its terminator, stop at 259.
    SClientFX damaged = Fx(2, GAME_EVENT_MISS, -1, "");
    damaged.m_text.m_length = 100000;
    std::memset(damaged.m_text.m_text, 'x', sizeof(damaged.m_text.m_text));
    table.m_pGame->AddClientFX(&damaged);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Headless client: fx sound 77 on 1\n"
              "Headless client: fx text 1: -3\n"
              "Headless client: fx event 208: 2 1 3\n"
              "Headless client: fx event 240: 1\n"
              "Headless client: fx event 211: \n"
              "Headless client: fx text 4: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n" // UTF-8
              "Headless client: fx event 209: " +
                  std::string(259, 'x') + "\n");
}

TEST(HeadlessFxTest, TheHeroCanStrikeAndTellsTheHostItsBlowOnceForEachNewPerson)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    IClientGame* game = table.m_pGame;

    // Every attribute 10 (46 life, 20 action points): a bare-hand blow costs 10.
    SRoleData hero{};
    game->GetPlayerRoleData(&hero);
    for (int32_t i = ROLE_STRENGTH; i < ROLE_STRENGTH + int32_t{ATTRIBUTE_COUNT}; ++i)
        EXPECT_EQ(hero.m_words[i], 10) << i;
    EXPECT_EQ(hero.m_words[ROLE_EXPERIENCE], 0);

    // Crushing (1), the blow of bare hands, once the host names a new own person.
    game->SetClientNumber(5);
    SClientInfo info{};
    info.m_personId = 9;
    game->SetClientInfo(6, &info); // another client's
    EXPECT_EQ(game->GetCurrentImpact(), -1);
    game->SetClientInfo(5, &info);
    EXPECT_EQ(game->GetCurrentImpact(), 1);
    EXPECT_EQ(game->GetCurrentImpact(), -1);
    game->SetClientInfo(5, &info);
    EXPECT_EQ(game->GetCurrentImpact(), -1);
    info.m_personId = 10;
    game->SetClientInfo(5, &info);
    EXPECT_EQ(game->GetCurrentImpact(), 1);
    EXPECT_EQ(game->GetGameState(), 13); // the main view
    // A loaded game's new slot hears both again, though its person has the same id.
    game->OnGameStatus();
    game->SetClientInfo(5, &info);
    EXPECT_EQ(game->GetCurrentImpact(), 1);
    EXPECT_EQ(game->GetGameState(), 13); // the main view
}
