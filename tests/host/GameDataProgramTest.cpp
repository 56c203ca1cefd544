// The demo game's items and magic end to end: the real Tarvenhold in a copy of the
// demo folder, inspected through the headless client's own commands.
#include "TestSupport.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

namespace
{
// Cuts this source file's path at its last "/tests/", so a folder of that name higher up does no
// harm: /a/tests/b/tests/host/x.cpp gives /a/tests/b/demo. The compiler must be given a path that
// contains "/tests/".
std::string DemoFolder()
{
    std::string here = __FILE__; // .../tests/host/GameDataProgramTest.cpp
    return here.substr(0, here.rfind("/tests/")) + "/demo";
}

// Returns void because ASSERT_TRUE needs it. A missing file ends only this function, so the caller
// wraps the call to stop the test too.
void CopyDemo(const CTempDir& dir)
{
    for (const char* file : {"Data/base.pak", "Data/base.update.1.pak", "Data/items.pak", "scripts/magic.scr",
                             "scripts/magic_schools.scr", "scripts/item_class_specials/specials.scr",
                             "scripts/item_class_specials/init.scr"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadBinaryFile(DemoFolder() + "/" + file, bytes)) << file;
        dir.Write(file, bytes);
    }
    // One player over the loopback queue: no test claims the UDP ports.
    dir.Write("tarvenhold.ini", "gv_is_multiplayer 0\n");
    // The program and its two libraries are copied beside the data, and the copy is the one that
    // runs, with the same folder as its current folder.
    std::string bin = testing_support::BinaryFolder();
    for (const char* file : {"Tarvenhold", "Server.so", "Client.so"})
        testing_support::CopyFile(bin + "/" + file, dir.File(file));
}
} // namespace

TEST(GameDataProgramTest, TheDemoItemsAndMagicShowAtTheTerminal)
{
    CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(CopyDemo(dir));
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    // The commands go in as terminal input. The unknown item is there on purpose: it must print an
    // error and leave the exit code at 0. The last line ends the program; without it the run would
    // depend on how it treats the end of its input.
    options.input = "headless_item ITEM_SWORD_SHORT\nheadless_item ITEM_TORCH\nheadless_item NO_SUCH_ITEM\n"
                    "headless_magic fireball\nexit\n";
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    // Each line is searched from the start of the output, so their order is not checked. The
    // values come from the demo's data files and change with them.
    for (const char* line : {
             "Item ITEM_SWORD_SHORT (index 1): type 0, flags 0x1, weight 30, stack limit 1",
             "  requirements: level 2, strength 12, constitution 0, wisdom 0, perception 0, dexterity 10",
             "  picture A: weapons\\sword_a 48x56",
             "  picture B: weapons\\sword 32x32",
             "    special 2: value 4, flags 0x41, window 0, extra -1",
             "  animated: misc\\a_torch 61x30",
             "Error - g_pItemTechName does not contain \"NO_SUCH_ITEM\" tech name.",
             "Magic fireball (id 1): school 3, school index 0, mode flags 0x36, type flags 0x9",
             "  phase 0 item 0: sprites 'fire' 'glow', 2 segments",
             "  media loaded: 3 sprites, sound handle 0, references 1",
             "  media released: sound handle -1, references 0",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}
