// The demo game's hero and person through the real Tarvenhold: the headless
// client's own commands acquire them through the engine table, print what the host
// composed and draw the hero on the headless screen.
#include "TestSupport.h"

#include "runtime/Sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
TEST(PersonEndToEndTest, TheDemoHeroIsComposedAndDrawnAndThePersonListed)
{
    testing_support::CTempDir game;
    testing_support::CopyDemoGame(game, "");
    testing_support::SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + game.File("none.reg")};
    options.input = "headless_hero - ITEM_LEATHER_ARMOR - - -\nheadless_person guard\nexit\n";
    auto result =
        testing_support::RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", game.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    for (const char* line : {"Hero key 0x80000001 stance 0 mask 0x107B5",
                             "  tb_stay: 1 frames of 24x32, sprite 24x160, shadow 24x256",
                             "  tb_go: 4 frames of 24x32, sprite 96x288, shadow 96x512",
                             "  hits0: 8 frames of 24x32, sprite 192x160, shadow 192x256",
                             "Person guard id 1 mask 0x105D5 height 70",
                             "  die: 5 frames of 24x32, sprite 120x160, shadow 120x256",
                             "  rt_go: 4 frames of 24x32, sprite 96x160, shadow 96x256 (shared)",
                             "Footprint 3: (0,0) (0,1) (1,1)", "suffer=0 (sound\\guard_suffer.wav)",
                             "grass=4 (sound\\step_grass.wav)"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The body's 12 x 16 pixels, the leather armor over its middle.
    const SPixelFormat display = {11, 0x1f, 5, 0x3f, 0, 0x1f};
    char drawn[128];
    std::snprintf(drawn, sizeof(drawn), "Drawn at 100,100: 192 pixels, centre 0x%04X",
                  CSprite::ConvertColor(&display, 0x4080C0));
    EXPECT_NE(out.find(drawn), std::string::npos) << drawn << "\n" << out;
}
} // namespace
