// The installer's window controller and its worker thread.
#include "patcher/PatcherDlg.h"

#include "patcher/PatcherTexts.h"
#include "patcher/Unzipper.h"

#include "platform/File.h"
#include "platform/Registry.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

// Drives one extraction from the front end's events: the folder is looked up and checked, then a
// worker thread gets a copy of it. What the worker reports through SetStatus, SetProgress and
// Finish is queued in m_messages and runs inside PumpMessages, so the front end must keep pumping
// or the worker stalls. The worker's last message, WM_EXTRACT_DONE, moves the state to finished
// and enables exit again.
CPatcherDlg* g_pPatcherDlg = nullptr;

namespace
{
constexpr std::size_t STATUS_SIZE = 1024;
constexpr uint32_t REGISTRY_VALUE_SIZE = 260;

// The slots follow the order of m_enabled; any id not listed, IDC_STATUS included, falls into the
// last one.
int ControlIndex(EPatcherControl control)
{
    switch (control)
    {
    case IDC_EXIT:
        return 0;
    case IDC_START:
        return 1;
    case IDC_FOLDER:
        return 2;
    case IDC_BROWSE:
        return 3;
    default:
        return 4;
    }
}
} // namespace

// The constructing thread is taken as the front end, so the same thread has to call PumpMessages.
CPatcherDlg::CPatcherDlg(IPatcherView& view, PFN_Extract extract)
    : m_view(view), m_extract(std::move(extract)), m_frontEnd(std::this_thread::get_id())
{
}

CPatcherDlg::~CPatcherDlg()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // first.
    JoinWorker();
    if (g_pPatcherDlg == this)
        g_pPatcherDlg = nullptr;
}

bool CPatcherDlg::OnInitDialog()
{
    g_pPatcherDlg = this;
    int status = TEXT_GAME_NOT_FOUND;
    if (plat::RegKey key = plat::RegistryOpen(plat::REG_ROOT_LOCAL_MACHINE, PatcherText(TEXT_REGISTRY_KEY)))
    {
        char value[REGISTRY_VALUE_SIZE] = {};
        uint32_t type = 0;
        uint32_t size = sizeof(value);
        if (plat::RegistryQuery(key, PatcherText(TEXT_REGISTRY_VALUE), &type, value, &size) == plat::REG_OK)
        {
            // A registry string may be stored without its terminator, and one that fills the
            // buffer would then be read past its end.
            value[sizeof(value) - 1] = '\0';
            m_folder = value;
            status = plat::IsDirectory(m_folder.c_str()) ? TEXT_GAME_FOUND : TEXT_FOLDER_INVALID;
        }
        plat::RegistryClose(key);
    }
    SetStatus(status);
    m_view.SetFolderText(m_folder.c_str());
    UpdateStartButton();
    return true;
}

bool CPatcherDlg::UpdateStartButton()
{
    bool valid = plat::IsDirectory(m_folder.c_str());
    EnableControl(IDC_START, valid);
    // Only the idle states follow the folder; a running or finished extraction keeps its state.
    if (m_state == PATCHER_IDLE_INVALID || m_state == PATCHER_IDLE_VALID)
        m_state = valid ? PATCHER_IDLE_VALID : PATCHER_IDLE_INVALID;
    return valid;
}

void CPatcherDlg::OnPathChanged(const char* text)
{
    if (!IsEnabled(IDC_FOLDER))
        return;
    m_folder = text != nullptr ? text : "";
    SetStatus(UpdateStartButton() ? TEXT_PRESS_START : TEXT_FOLDER_INVALID);
}

void CPatcherDlg::OnBrowse()
{
    if (!IsEnabled(IDC_BROWSE))
        return;
    std::string chosen;
    if (!m_view.ChooseFolder(PatcherText(TEXT_CHOOSE_FOLDER), chosen))
        return;
    m_view.SetFolderText(chosen.c_str());
    OnPathChanged(chosen.c_str());
}

void CPatcherDlg::OnStart()
{
    if (m_state != PATCHER_IDLE_INVALID && m_state != PATCHER_IDLE_VALID)
        return;
    if (!plat::IsDirectory(m_folder.c_str()))
    {
        // The folder may have vanished since the last check; this path disables start again and
        // shows the invalid folder text.
        OnPathChanged(m_folder.c_str());
        return;
    }
    EnableControl(IDC_FOLDER, false);
    EnableControl(IDC_BROWSE, false);
    EnableControl(IDC_EXIT, false);
    EnableControl(IDC_START, false);
    // Set before the thread starts, because JoinWorker pumps only in this state; joining without
    // pumping would deadlock with a worker waiting for its message.
    m_state = PATCHER_EXTRACTING;
    SetProgress(0);
    SetStatus(TEXT_CHECKING);
    while (!m_folder.empty() && (m_folder.back() == ' ' || m_folder.back() == '\t'))
        m_folder.pop_back();
    // The worker gets its own copy: the folder text is read once, at the start.
    m_worker = std::thread(&CPatcherDlg::ExtractThreadProc, this, m_folder);
}

bool CPatcherDlg::OnExit()
{
    if (!IsEnabled(IDC_EXIT))
        return false;
    JoinWorker();
    m_closed = true;
    return true;
}

void CPatcherDlg::ExtractThreadProc(std::string folder)
{
    // An empty extraction function counts as a failure.
    bool ok = m_extract && m_extract(folder.c_str());
    Finish(ok ? TEXT_EXTRACT_DONE : TEXT_EXTRACT_FAILED, ok);
}

void CPatcherDlg::SetStatus(int id, ...)
{
    char text[STATUS_SIZE];
    va_list args;
    va_start(args, id);
    // The text for the id is the format string, so the arguments must match its placeholders.
    // Longer results are cut to 1023 bytes.
    std::vsnprintf(text, sizeof(text), PatcherText(id), args);
    va_end(args);
    std::string line = text;
    RunOnFrontEnd([this, line]() { m_view.SetStatusText(line.c_str()); }, true);
}

void CPatcherDlg::SetProgress(int percent)
{
    // The bar keeps its position within its range.
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    RunOnFrontEnd([this, percent]() { m_view.SetProgress(percent); }, true);
}

void CPatcherDlg::Finish(int id, bool success)
{
    FinishText(PatcherText(id), success);
}

void CPatcherDlg::FinishText(const char* text, bool success)
{
    std::string line = text;
    RunOnFrontEnd(
        [this, success]()
        {
            m_succeeded = success;
            if (success)
                m_view.SetExitCaption(PatcherText(TEXT_DONE_CAPTION));
        },
        true);
    RunOnFrontEnd([this, line]() { m_view.SetStatusText(line.c_str()); }, true);
    // Posted last and without waiting: the result, caption and status are already applied when the
    // state becomes finished, and the worker can return to be joined.
    RunOnFrontEnd([this]() { WindowProc(WM_EXTRACT_DONE); }, false);
}

void CPatcherDlg::WindowProc(unsigned message)
{
    if (message != WM_EXTRACT_DONE)
        return;
    EnableControl(IDC_EXIT, true);
    EnableControl(IDC_START, false);
    m_view.SetFocus(IDC_EXIT);
    m_state = PATCHER_FINISHED;
}

bool CPatcherDlg::IsEnabled(EPatcherControl control) const
{
    return m_enabled[ControlIndex(control)];
}

void CPatcherDlg::EnableControl(EPatcherControl control, bool enabled)
{
    m_enabled[ControlIndex(control)] = enabled;
    m_view.EnableControl(control, enabled);
}

void CPatcherDlg::RunOnFrontEnd(std::function<void()> action, bool wait)
{
    if (std::this_thread::get_id() == m_frontEnd)
    {
        action();
        return;
    }
    // The flag lives on this stack frame, which is sound because a waiting caller leaves only
    // after it is set. Holding the lock from the push until the wait means the wakeup cannot be
    // missed.
    bool done = false;
    std::unique_lock<std::mutex> lock(m_lock);
    m_messages.push_back(SMessage{std::move(action), wait ? &done : nullptr});
    m_arrived.notify_all();
    if (wait)
        m_done.wait(lock, [&]() { return done; });
}

void CPatcherDlg::PumpMessages(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return !m_messages.empty(); });
    while (!m_messages.empty())
    {
        SMessage message = std::move(m_messages.front());
        m_messages.pop_front();
        // The action runs unlocked so that view calls do not block posting. The lock is taken
        // again before the flag is set, since the waiter reads it under the same lock.
        lock.unlock();
        message.action();
        lock.lock();
        if (message.pDone != nullptr)
        {
            *message.pDone = true;
            m_done.notify_all();
        }
    }
}

void CPatcherDlg::JoinWorker()
{
    // The worker waits for its messages to be taken, so they are taken until it
    // has posted its end.
    while (m_worker.joinable() && m_state == PATCHER_EXTRACTING)
        PumpMessages(50);
    if (m_worker.joinable())
        m_worker.join();
    // Runs whatever is still queued after the join; a timeout of 0 does not block on an empty
    // queue.
    PumpMessages(0);
}

// Called from the worker, both updates wait for the front end, so extraction goes no faster than
// messages are pumped. Before OnInitDialog has set the pointer, progress is dropped.
void OnUnzipProgress(int percent, const char* name)
{
    if (g_pPatcherDlg == nullptr)
        return;
    g_pPatcherDlg->SetStatus(TEXT_EXTRACTING_FILE, name);
    g_pPatcherDlg->SetProgress(percent);
}
