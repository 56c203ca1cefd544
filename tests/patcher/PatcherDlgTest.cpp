// The installer's window controller driven through a recording view: the folder
// from the registry store, the start button, and the worker's messages applied on
// the front end's thread.
#include "PatcherFixture.h"

#include "patcher/PatcherDlg.h"
#include "patcher/PatcherTexts.h"
#include "patcher/Unzipper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

using testing_support::CTempDir;

namespace
{
// Runs CPatcherDlg without a window and checks what it tells its view. CRecordingView keeps the
// texts, progress and control states it receives, and the fixture points the registry variable at
// a file in a temporary folder. A test writes that file first, then calls OnInitDialog, edits the
// path or presses start, and pumps messages with RunToEnd until the extraction is over. The
// extract function is a stub that reports two files and returns the result the test chose.
class CRecordingView final : public IPatcherView
{
  public:
    void SetStatusText(const char* text) override
    {
        Touch();
        statuses.emplace_back(text);
    }
    void SetFolderText(const char* text) override
    {
        Touch();
        folder = text;
    }
    void EnableControl(EPatcherControl control, bool enabled) override
    {
        Touch();
        // The parameter hides the map of the same name, so the member needs the explicit this.
        this->enabled[control] = enabled;
    }
    void SetProgress(int percent) override
    {
        Touch();
        progress.push_back(percent);
    }
    void SetExitCaption(const char* text) override
    {
        Touch();
        exitCaption = text;
    }
    void SetFocus(EPatcherControl control) override
    {
        Touch();
        focus = control;
    }
    void ShowAbout() override {}
    bool ChooseFolder(const char*, std::string& chosen) override
    {
        // An empty choice plays a cancelled chooser: the caller's string stays as it was and false
        // is returned.
        if (choice.empty())
            return false;
        chosen = choice;
        return true;
    }

    std::vector<std::string> statuses;
    std::string folder;
    std::map<EPatcherControl, bool> enabled;
    std::vector<int> progress;
    // Starts with the normal caption, so a run that never sets one still compares equal to it.
    std::string exitCaption = PATCHER_EXIT_CAPTION;
    // Starts on another control than the exit button, so finding the focus there later proves that
    // the dialog moved it.
    EPatcherControl focus = IDC_START;
    std::string choice;
    bool otherThread = false;

  private:
    // Called first by the recording setters. Once a call has come from a foreign thread the flag
    // stays set, so one look at the end of a test covers the whole run.
    void Touch()
    {
        if (std::this_thread::get_id() != m_thread)
            otherThread = true;
    }
    // Filled in when the view is constructed, so the view must be made on the thread that pumps
    // the messages.
    std::thread::id m_thread = std::this_thread::get_id();
};

class PatcherDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TARVENHOLD_REGISTRY");
        m_hadRegistry = previous != nullptr;
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid afterwards.
        if (m_hadRegistry)
            m_previousRegistry = previous;
        setenv("TARVENHOLD_REGISTRY", m_dir.File("registry.reg").c_str(), 1);
        m_dir.Write("game/Data/base.pak", "x");
    }
    // Keeps apart a variable that was unset and one that was empty, so later tests in the same
    // process find the environment as it was.
    void TearDown() override
    {
        if (m_hadRegistry)
            setenv("TARVENHOLD_REGISTRY", m_previousRegistry.c_str(), 1);
        else
            unsetenv("TARVENHOLD_REGISTRY");
    }

    // Replaces the whole store. The folder goes between the quotes as it is, with no escaping,
    // trailing blanks included.
    void Registry(const std::string& folder)
    {
        // The key as the string table spells it; the store ignores case and the
        // trailing '\'.
        m_dir.Write("registry.reg",
                    "[HKEY_LOCAL_MACHINE\\Software\\Malvo Soft\\Tarvenhold]\n\"WorkingDirectory\"=\"" +
                        folder + "\"\n");
    }

    PFN_Extract Extract(bool result)
    {
        // The returned function holds a pointer to the fixture, so it must not be called after the
        // test ends. It notes the folder it was given, which is how tests see whether and where
        // the work started.
        return [this, result](const char* folder)
        {
            m_extractedFolder = folder;
            OnUnzipProgress(40, "Data\\a.pak");
            // Over 100 on purpose: the view must be given 100 for it.
            OnUnzipProgress(140, "Data\\b.pak");
            return result;
        };
    }

    // Gives up after ten seconds without failing, so callers check the state afterwards to tell a
    // finished run from one that hangs.
    static void RunToEnd(CPatcherDlg& dialog)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (dialog.State() == PATCHER_EXTRACTING && std::chrono::steady_clock::now() < until)
            dialog.PumpMessages(20);
    }

    CTempDir m_dir;
    std::string m_extractedFolder;
    bool m_hadRegistry = false;
    std::string m_previousRegistry;
};
} // namespace

TEST_F(PatcherDlgTest, TheRegistryFolderDecidesTheFirstStatusAndTheStartButton)
{
    struct SCase
    {
        const char* what;
        // "[missing]" and "[game]" are markers for paths known only at run time; an empty text
        // makes the loop below write the key without a value.
        std::string registry; // empty: no store at all
        int status;
        bool start;
    };
    const std::vector<SCase> cases = {
        {"a folder that no longer exists", "[missing]", TEXT_FOLDER_INVALID, false},
        {"no value", "", TEXT_GAME_NOT_FOUND, false},
        {"a valid folder", "[game]", TEXT_GAME_FOUND, true},
        {"a valid folder with trailing blanks", "[game]  ", TEXT_GAME_FOUND, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string folder = c.registry;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (folder.rfind("[missing]", 0) == 0)
            folder = m_dir.File("missing");
        else if (folder.rfind("[game]", 0) == 0)
            folder = m_dir.File("game") + folder.substr(6);
        if (c.registry.empty())
            m_dir.Write("registry.reg", "[HKEY_LOCAL_MACHINE\\Software\\Malvo Soft\\Tarvenhold]\n");
        else
            Registry(folder);
        CRecordingView view;
        CPatcherDlg dialog(view, Extract(true));
        EXPECT_TRUE(dialog.OnInitDialog());
        // Must stop the test here, as back() on an empty vector is undefined.
        ASSERT_FALSE(view.statuses.empty());
        EXPECT_EQ(view.statuses.back(), PatcherText(c.status));
        // The folder is shown as stored, with its trailing blanks.
        EXPECT_EQ(view.folder, c.registry.empty() ? "" : folder);
        EXPECT_EQ(view.enabled[IDC_START], c.start);
        EXPECT_EQ(dialog.State(), c.start ? PATCHER_IDLE_VALID : PATCHER_IDLE_INVALID);
    }
}

TEST_F(PatcherDlgTest, EditsFollowTheFolderTestAndStartOnAnInvalidFolderOnlyRefreshes)
{
    Registry(m_dir.File("missing"));
    CRecordingView view;
    CPatcherDlg dialog(view, Extract(true));
    dialog.OnInitDialog();
    dialog.OnPathChanged(m_dir.File("game").c_str());
    EXPECT_EQ(view.statuses.back(), PatcherText(TEXT_PRESS_START));
    EXPECT_TRUE(view.enabled[IDC_START]);
    // This path exists but is a file, so mere existence must not be enough.
    dialog.OnPathChanged(m_dir.File("game/Data/base.pak").c_str());
    EXPECT_EQ(view.statuses.back(), PatcherText(TEXT_FOLDER_INVALID));
    EXPECT_FALSE(view.enabled[IDC_START]);

    std::size_t before = view.statuses.size();
    dialog.OnStart();
    // Exactly one more status: pressing start tests the folder again and shows the result, and no
    // extraction begins.
    EXPECT_EQ(view.statuses.size(), before + 1);
    EXPECT_EQ(view.statuses.back(), PatcherText(TEXT_FOLDER_INVALID));
    EXPECT_EQ(dialog.State(), PATCHER_IDLE_INVALID);
    EXPECT_TRUE(m_extractedFolder.empty());

    // The chooser: a cancel changes nothing, a choice is typed into the field.
    dialog.OnBrowse();
    // The choice is still empty here, so this was the cancel, and not even a status may be added.
    EXPECT_EQ(view.statuses.size(), before + 1);
    view.choice = m_dir.File("game");
    dialog.OnBrowse();
    EXPECT_EQ(view.folder, m_dir.File("game"));
    EXPECT_EQ(view.statuses.back(), PatcherText(TEXT_PRESS_START));
    EXPECT_TRUE(dialog.OnExit());
    EXPECT_FALSE(dialog.Succeeded());
}

TEST_F(PatcherDlgTest, SuccessCaptionsTheExitReadyAndFocusesIt)
{
    Registry(m_dir.File("game"));
    CRecordingView view;
    CPatcherDlg dialog(view, Extract(true));
    dialog.OnInitDialog();
    // Typed with trailing blanks: valid as typed, cut when the work starts.
    dialog.OnPathChanged((m_dir.File("game") + "   ").c_str());
    EXPECT_TRUE(view.enabled[IDC_START]);
    dialog.OnStart();
    // Holds even if the stub has already returned, because its messages are applied only when
    // RunToEnd pumps them.
    EXPECT_EQ(dialog.State(), PATCHER_EXTRACTING);
    for (EPatcherControl control : {IDC_FOLDER, IDC_BROWSE, IDC_START, IDC_EXIT})
        EXPECT_FALSE(view.enabled[control]) << control;
    // Leaving is refused while the extraction runs.
    EXPECT_FALSE(dialog.OnExit());
    RunToEnd(dialog);
    ASSERT_EQ(dialog.State(), PATCHER_FINISHED);
    // The three typed blanks are gone by the time the extract function gets the folder.
    EXPECT_EQ(m_extractedFolder, m_dir.File("game"));

    // The last four statuses are the check, the two reported files and the end; what the start and
    // the edit showed lies before them.
    std::vector<std::string> tail(view.statuses.end() - 4, view.statuses.end());
    char first[1024];
    std::snprintf(first, sizeof(first), PatcherText(TEXT_EXTRACTING_FILE), "Data\\a.pak");
    EXPECT_EQ(tail[0], PatcherText(TEXT_CHECKING));
    EXPECT_EQ(tail[1], first);
    EXPECT_EQ(tail[3], PatcherText(TEXT_EXTRACT_DONE));
    // The bar keeps to its range.
    EXPECT_EQ(view.progress, (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(view.exitCaption, PatcherText(TEXT_DONE_CAPTION));
    EXPECT_EQ(view.focus, IDC_EXIT);
    EXPECT_TRUE(view.enabled[IDC_EXIT]);
    EXPECT_FALSE(view.enabled[IDC_START]);
    EXPECT_FALSE(view.enabled[IDC_FOLDER]);
    EXPECT_FALSE(view.otherThread);
    // Start does nothing in the finished state.
    dialog.OnStart();
    EXPECT_EQ(dialog.State(), PATCHER_FINISHED);
    EXPECT_TRUE(dialog.OnExit());
    EXPECT_TRUE(dialog.Succeeded());
}

TEST_F(PatcherDlgTest, FailureShowsTheErrorAndKeepsTheExitCaption)
{
    Registry(m_dir.File("game"));
    CRecordingView view;
    // The stub still reports its two files before it returns false, so the failure comes after
    // visible progress.
    CPatcherDlg dialog(view, Extract(false));
    dialog.OnInitDialog();
    dialog.OnStart();
    RunToEnd(dialog);
    ASSERT_EQ(dialog.State(), PATCHER_FINISHED);
    EXPECT_EQ(view.statuses.back(), PatcherText(TEXT_EXTRACT_FAILED));
    EXPECT_EQ(view.exitCaption, PATCHER_EXIT_CAPTION);
    EXPECT_EQ(view.focus, IDC_EXIT);
    EXPECT_TRUE(dialog.OnExit());
    // Leaving is allowed after a failure, but the result must not count as success.
    EXPECT_FALSE(dialog.Succeeded());
    EXPECT_FALSE(view.otherThread);
}
