// The installer's window as a controller behind a view: the folder field, the
// browse, start and exit buttons, the status line and the progress bar, with the
// extraction on one worker thread.
//
// States: idle with an invalid folder (start disabled, status 13 or 15); idle with
// a valid folder (start enabled, status 14 or 16); extracting (every input
// disabled, status 2 then 5 per chunk, the bar moving); finished (only exit
// enabled, captioned "Готово" after success; status 6 or 1).
//
// The worker's status and progress changes are handed to the front end's thread
// and applied there before the worker goes on; its end is posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

enum EPatcherControl
{
    IDC_EXIT = 2,
    IDC_PROGRESS = 1000,
    IDC_START = 1001,
    IDC_STATUS = 1002,
    IDC_FOLDER = 1003,
    IDC_BROWSE = 1004,
};

// What the front end shows. Texts are Windows-1251 bytes, the folder text is a
// path as the disk spells it. Called on the front end's thread only.
class IPatcherView
{
  public:
    virtual void SetStatusText(const char* text) = 0;
    virtual void SetFolderText(const char* text) = 0;
    virtual void EnableControl(EPatcherControl control, bool enabled) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetExitCaption(const char* text) = 0;
    virtual void SetFocus(EPatcherControl control) = 0;
    virtual void ShowAbout() = 0;
    // The folder the user chose, or false when the choice was cancelled.
    virtual bool ChooseFolder(const char* title, std::string& folder) = 0;

  protected:
    ~IPatcherView() = default;
};

enum EPatcherState
{
    PATCHER_IDLE_INVALID,
    PATCHER_IDLE_VALID,
    PATCHER_EXTRACTING,
    PATCHER_FINISHED,
};

// The message the worker posts at its end.
constexpr unsigned WM_EXTRACT_DONE = 0x0400 + 1;

// The extraction into a game folder; true on success.
using PFN_Extract = std::function<bool(const char* folder)>;

class CPatcherDlg
{
  public:
    CPatcherDlg(IPatcherView& view, PFN_Extract extract);
    ~CPatcherDlg();
    CPatcherDlg(const CPatcherDlg&) = delete;
    CPatcherDlg& operator=(const CPatcherDlg&) = delete;

    bool OnInitDialog();
    bool UpdateStartButton();
    // The folder field was edited to the text.
    void OnPathChanged(const char* text);
    void OnBrowse();
    void OnStart();
    // The exit button; true when the window closed.
    bool OnExit();

    // Either thread.
    void SetStatus(int id, ...);
    void SetProgress(int percent);
    void Finish(int id, bool success);
    void FinishText(const char* text, bool success);
    void WindowProc(unsigned message);

    // The front end's thread: runs what the worker handed over, waiting at most
    // timeoutMs for something to arrive.
    void PumpMessages(int timeoutMs);

    EPatcherState State() const { return m_state; }
    bool IsClosed() const { return m_closed; }
    bool Succeeded() const { return m_succeeded; }
    bool IsEnabled(EPatcherControl control) const;
    const std::string& FolderText() const { return m_folder; }

  private:
    void EnableControl(EPatcherControl control, bool enabled);
    void ExtractThreadProc(std::string folder);
    // Runs the action on the front end's thread: at once there, else handed over
    // and, when wait is set, waited for.
    void RunOnFrontEnd(std::function<void()> action, bool wait);
    void JoinWorker();

    IPatcherView& m_view;
    PFN_Extract m_extract;
    std::string m_folder;
    EPatcherState m_state = PATCHER_IDLE_INVALID;
    bool m_enabled[5] = {true, true, true, true, true}; // exit, start, folder, browse, progress
    bool m_closed = false;
    bool m_succeeded = false;

    std::thread::id m_frontEnd;
    std::thread m_worker;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::condition_variable m_done;
    struct SMessage
    {
        std::function<void()> action;
        bool* pDone = nullptr;
    };
    std::deque<SMessage> m_messages;
};

// The one window, while it exists; the progress function reports to it.
extern CPatcherDlg* g_pPatcherDlg;
