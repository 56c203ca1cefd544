// The real patcher with an update appended to it, run against a copy of the demo
// game folder that the registry store names; then the host in the updated folder.
#include "PatcherFixture.h"

#include "patcher/EntryName.h"
#include "runtime/Cp1251.h"
#include "tools/datatool/PakWriter.h"
#include "tools/datatool/SdbWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

namespace
{
// Runs the built patcher as a separate process with a zip appended to it, against a copy of the
// demo game. MakeProgram joins program and archive, Options feeds the input lines and names the
// registry store, and the output, exit code and folder listing are then checked. One test goes on
// to start the game in the updated folder and asks it for the new hint; another kills the patcher
// midway and lets a second run clean up.
const char* const NEW_HINT = "Обновлённая подсказка: щёлкните дважды.";

std::string DemoFolder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/demo";
}

class PatcherProgramTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_game = m_dir.File("game");
        // A copy, because the tests write into the game folder and the demo must stay as it is.
        ASSERT_EQ(std::system(("cp -r '" + DemoFolder() + "' '" + m_game + "'").c_str()), 0);
        m_dir.Write("registry.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Malvo Soft\\Tarvenhold\\]\n"
                                    "\"WorkingDirectory\"=\"" +
                                        m_game + "\"\n");
        m_before = patcher_test::Listing(m_game);
    }

    // The patcher with the zip of the tree's named entries appended, as "p".
    void MakeProgram(const std::string& tree, const std::string& names)
    {
        // A failed assertion here leaves only this helper, not the test that called it; the test
        // goes on.
        ASSERT_TRUE(patcher_test::RunZip(tree, m_dir.File("update.zip"), "-r", names));
        std::string program = patcher_test::ReadFile(testing_support::BinaryFolder() + "/patcher");
        ASSERT_FALSE(program.empty());
        // The archive's offsets were written for a file of its own, so the patcher has to allow
        // for the length of the program in front of it.
        patcher_test::WriteFile(m_dir.File("p"), program + patcher_test::ReadFile(m_dir.File("update.zip")));
        // The joined file is newly written and has no execute permission until this call.
        ASSERT_EQ(chmod(m_dir.File("p").c_str(), 0755), 0);
    }

    // The variable points the child process at the test's store, so a real one on the machine
    // plays no part.
    SProcessOptions Options(const std::string& input)
    {
        SProcessOptions options;
        options.input = input;
        options.environment = {"TARVENHOLD_REGISTRY=" + m_dir.File("registry.reg")};
        return options;
    }

    CTempDir m_dir;
    std::string m_game;
    std::map<std::string, std::string> m_before;
};
} // namespace

TEST_F(PatcherProgramTest, AnAppendedUpdateReachesTheHostsHintTable)
{
    CTempDir tree;
    // The new text gets number 1, the one the game is asked for at the end of this test.
    std::string sdb = BuildSdb({{1, NEW_HINT}, {2, "Вторая подсказка."}}, true);
    ASSERT_EQ(mkdir(tree.File("Data").c_str(), 0755), 0);
    tree.Write("Data/base.update.2.pak", BuildPak({{PakMemberName("sdb/hints.sdb"), sdb, true}}));
    MakeProgram(tree.Path(), "Data/base.update.2.pak");

    // A single empty line is enough to start the install when the registry already names a valid
    // folder.
    auto result = RunProcess(m_dir.File("p"), m_dir.Path(), Options("\n"));
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The literals are CP1251 and the program prints UTF-8, so expected texts are converted before
    // the search.
    EXPECT_NE(result.output.find(Cp1251ToUtf8("Тарвенхольд 2 корректор")), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(Cp1251ToUtf8("Установленная игра обнаружена по следующему пути")),
              std::string::npos);
    EXPECT_NE(result.output.find(Cp1251ToUtf8("Распаковка файла Data\\base.update.2.pak")),
              std::string::npos);
    EXPECT_NE(result.output.find(Cp1251ToUtf8("Распаковка завершена.")), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("100%"), std::string::npos);
    std::map<std::string, std::string> after = patcher_test::Listing(m_game);
    // Exactly one path more than before, the new archive, so nothing temporary stayed behind.
    EXPECT_EQ(after.size(), m_before.size() + 1);
    EXPECT_EQ(after.count(PATCHER_STAGING_FOLDER) + after.count(PATCHER_JOURNAL_FILE), 0u);

    // The game opens its sockets: on ports nobody holds, as in every program test.
    std::ofstream(m_game + "/tarvenhold.ini", std::ios::app) << testing_support::FreePortLines();
    SProcessOptions host;
    // This test never creates that file; the game is started with the updated folder as its
    // working folder instead.
    host.environment = {"TARVENHOLD_REGISTRY=" + m_dir.File("none.reg")};
    host.inputSteps = {{"libraries bound", 1, "headless_text 6 1\nexit\n"}};
    auto game = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", m_game, host);
    ASSERT_FALSE(game.timedOut) << game.output;
    EXPECT_EQ(game.exitCode, 0) << game.output;
    EXPECT_NE(game.output.find("headless_text 6 1: " + Cp1251ToUtf8(NEW_HINT)), std::string::npos)
        << game.output;
}

TEST_F(PatcherProgramTest, AHostileUpdateFailsAndLeavesTheFolderAsItWas)
{
    CTempDir tree;
    tree.Write("Data/base.pak", "replaced");
    tree.Write("evil.so", "evil");
    // The name is rewritten inside the archive to climb out of the game folder.
    MakeProgram(tree.Path(), "Data/base.pak evil.so");
    std::string program = patcher_test::ReadFile(m_dir.File("p"));
    // Both names have seven characters, so the sizes and offsets in the archive stay right and
    // only the name is at fault. The loop is needed because a zip holds each name twice, in the
    // local header and in the central directory. It ends because the new text doesn't contain the
    // old one.
    for (std::size_t at = program.find("evil.so"); at != std::string::npos; at = program.find("evil.so", at))
        program.replace(at, 7, "../e.so");
    patcher_test::WriteFile(m_dir.File("p"), program);

    auto result = RunProcess(m_dir.File("p"), m_dir.Path(), Options("\n"));
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(Cp1251ToUtf8("Ошибка: Не могу распаковать архив")), std::string::npos)
        << result.output;
    EXPECT_EQ(patcher_test::Listing(m_game), m_before);
    // From the game folder, "../e.so" leads to this place.
    EXPECT_FALSE(m_dir.Exists("e.so"));
}

TEST_F(PatcherProgramTest, ScriptedLinesTypeAFolderAndQuitWithoutInstalling)
{
    // An empty store, so the patcher starts without a folder and has to ask for one.
    m_dir.Write("registry.reg", "");
    CTempDir tree;
    tree.Write("x.txt", "x");
    MakeProgram(tree.Path(), "x.txt");
    // The lines type a folder that doesn't exist, press start on it, ask for the about text, type
    // the real folder and quit. No start follows the valid folder, so nothing may be installed.
    auto result = RunProcess(m_dir.File("p"), m_dir.Path(),
                             Options(m_dir.File("nowhere") + "\n\nabout\n" + m_game + "\nq\n"));
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 1);
    std::string out = result.output;
    std::size_t notFound = out.find(Cp1251ToUtf8("Игра не обнаружена, выберете путь для установки вручную"));
    std::size_t invalid = out.find(Cp1251ToUtf8("Выберите корректный путь к игре для установки патча"));
    std::size_t about = out.find(Cp1251ToUtf8("В программе использованы  следующие модули:"));
    std::size_t press = out.find(Cp1251ToUtf8("Нажмите кнопку 'Старт' для старта распаковки"));
    EXPECT_NE(notFound, std::string::npos) << out;
    // The positions are compared to show that the answers came in the order of the typed lines.
    EXPECT_LT(notFound, invalid) << out;
    EXPECT_LT(invalid, about) << out;
    EXPECT_LT(about, press) << out;
    EXPECT_NE(out.find("minizip"), std::string::npos);
    EXPECT_EQ(patcher_test::Listing(m_game), m_before);
}

TEST_F(PatcherProgramTest, ARunKilledWhileExtractingLeavesTheGameAndTheNextRunCleansUp)
{
    CTempDir tree;
    std::string names;
    for (int i = 0; i < 12; ++i)
    {
        std::string name = "Data/big" + std::to_string(i) + ".bin";
        // Twelve files of 3 MiB that hardly compress, 36 MiB in all, give the signal time to
        // arrive while files are still being unpacked.
        tree.Write(name, testing_support::RandomBytes(3 << 20, i));
        names += name + " ";
    }
    MakeProgram(tree.Path(), names);
    SProcessOptions options = Options("\n");
    options.signalWhen = Cp1251ToUtf8("Распаковка файла");
    // SIGKILL can't be caught, so the patcher has no chance to tidy up.
    options.signalToSend = SIGKILL;
    auto killed = RunProcess(m_dir.File("p"), m_dir.Path(), options);
    // Makes sure the run was killed and didn't simply finish first.
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    std::map<std::string, std::string> after = patcher_test::Listing(m_game);
    // Without a journal no move had begun, so the game's own files must still be the old ones.
    EXPECT_EQ(after.count(PATCHER_JOURNAL_FILE), 0u);
    // Killed while it was still unpacking into its staging folder.
    EXPECT_EQ(after.count(PATCHER_STAGING_FOLDER), 1u);
    // Removes the staging folder and what lies in it by their common prefix, then compares the
    // rest with the old listing. erase returns the next iterator, which keeps the loop valid.
    for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind(PATCHER_STAGING_FOLDER, 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, m_before);

    // The next run, of a patcher that carries no update, removes what was left.
    patcher_test::WriteFile(m_dir.File("plain"),
                            patcher_test::ReadFile(testing_support::BinaryFolder() + "/patcher"));
    ASSERT_EQ(chmod(m_dir.File("plain").c_str(), 0755), 0);
    auto next = RunProcess(m_dir.File("plain"), m_dir.Path(), Options("\n"));
    // The run fails for want of an update, yet the leftovers must be gone.
    EXPECT_EQ(next.exitCode, 1) << next.output;
    EXPECT_EQ(patcher_test::Listing(m_game), m_before);
}
