// The headless client's printing of the effect records it receives: a line for
// each of the three kinds, the text as its own bytes within their bounds.
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/Records.h"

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
    EXPECT_EQ(printed, "Headless client: fx sound 77 on 1\n"
                       "Headless client: fx text 1: -3\n"
                       "Headless client: fx event 208: 2 1 3\n"
                       "Headless client: fx event 240: 1\n"
                       "Headless client: fx event 211: \n"
                       "Headless client: fx text 4: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n" // UTF-8
                       "Headless client: fx event 209: " +
                           std::string(259, 'x') + "\n");
}
