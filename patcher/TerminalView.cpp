// The installer's terminal front end.
#include "patcher/TerminalView.h"

#include "patcher/PatcherTexts.h"

#include "platform/File.h"
#include "platform/Terminal.h"
#include "runtime/Cp1251.h"

#include <cstdio>

namespace
{
// Cells between the brackets; one cell stands for 2.5 percent.
constexpr int BAR_WIDTH = 40;
constexpr int INPUT_WAIT_MS = 50;
} // namespace

// Whether the output is a terminal is asked once, here; it decides between redrawing the bar in
// place and printing plain lines.
CTerminalView::CTerminalView(PFN_Extract extract)
    : m_extract(std::move(extract)), m_terminal(plat::OutputIsTerminal())
{
}

// The dialog object holds the state and this view feeds it. Each turn pumps the dialog's messages
// and then, unless an extraction is running, waits briefly for one input line and dispatches it.
int CTerminalView::Run()
{
    PrintLine(PATCHER_CAPTION, true);
    CPatcherDlg dialog(*this, m_extract);
    dialog.OnInitDialog();
    while (!dialog.IsClosed())
    {
        if (dialog.State() == PATCHER_EXTRACTING)
        {
            // Every input stays disabled while the worker runs.
            dialog.PumpMessages(INPUT_WAIT_MS);
            continue;
        }
        // No wait here, because ReadLine below already waits up to INPUT_WAIT_MS.
        dialog.PumpMessages(0);
        std::string line;
        if (ReadLine(line))
            Dispatch(dialog, line);
        else if (plat::TerminalInputClosed())
        {
            // No further line can come, so a refused exit leaves the loop instead of spinning on
            // closed input.
            if (!dialog.OnExit())
                break;
        }
    }
    // The bar is drawn without a line end; this keeps later output off its line.
    if (m_barShown && m_terminal)
        plat::WriteTerminal("\n");
    return dialog.Succeeded() ? 0 : 1;
}

bool CTerminalView::ReadLine(std::string& line)
{
    return plat::ReadTerminalLine(line, INPUT_WAIT_MS);
}

// The fixed words are compared first and anything else is taken as a path, so a folder named q has
// to be typed as ./q.
void CTerminalView::Dispatch(CPatcherDlg& dialog, const std::string& line)
{
    if (line.empty())
    {
        // The default button: a press on an invalid folder refreshes the status.
        dialog.OnStart();
        return;
    }
    if (line == "...")
    {
        dialog.OnBrowse();
        return;
    }
    if (line == "about")
    {
        ShowAbout();
        return;
    }
    if (line == "q")
    {
        dialog.OnExit();
        return;
    }
    dialog.OnPathChanged(line.c_str());
}

// Needs m_progress within 0..100, or a repeat count would go negative. At 33 it gives 33 * 40 /
// 100 = 13 marks, 27 blanks and a percent padded to three places, so a redraw covers the old bar
// fully.
std::string CTerminalView::Bar() const
{
    int filled = m_progress * BAR_WIDTH / 100;
    std::string bar = "[";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), ' ');
    char percent[16];
    std::snprintf(percent, sizeof(percent), "] %3d%%", m_progress);
    bar += percent;
    return bar;
}

void CTerminalView::PrintLine(const std::string& text, bool convert)
{
    std::string line = convert ? Cp1251ToUtf8(text.c_str()) : text;
    if (m_terminal && m_barShown)
    {
        // The bar stays the last line: it is cleared, the line printed, the bar
        // drawn again.
        std::string text = "\r\033[K";
        text += line;
        text += '\n';
        text += Bar();
        plat::WriteTerminal(text.c_str());
        return;
    }
    line += '\n';
    plat::WriteTerminal(line.c_str());
}

// A repeated status is dropped, so a refresh that changes nothing prints nothing.
void CTerminalView::SetStatusText(const char* text)
{
    if (m_status == text)
        return;
    m_status = text;
    PrintLine(m_status, true);
}

void CTerminalView::SetFolderText(const char* text)
{
    if (*text != '\0')
    {
        std::string line = "  ";
        line += text;
        PrintLine(line, false);
    }
}

void CTerminalView::EnableControl(EPatcherControl, bool) {}

// The stored -1 differs from any real percent, so even a first 0 is drawn. Off a terminal each
// change becomes a line of its own.
void CTerminalView::SetProgress(int percent)
{
    if (percent == m_progress)
        return;
    m_progress = percent;
    if (m_terminal)
    {
        std::string text = "\r";
        text += Bar();
        plat::WriteTerminal(text.c_str());
        m_barShown = true;
        return;
    }
    std::string text = Bar();
    text += '\n';
    plat::WriteTerminal(text.c_str());
}

void CTerminalView::SetExitCaption(const char* text)
{
    std::string caption = "[";
    caption += text;
    caption += ']';
    PrintLine(caption, true);
}

void CTerminalView::SetFocus(EPatcherControl) {}

void CTerminalView::ShowAbout()
{
    for (int i = 0; i < PATCHER_ABOUT_LINE_COUNT; ++i)
        PrintLine(PATCHER_ABOUT_LINES[i], true);
}

// Blocks until a line arrives or input ends, without pumping the dialog meanwhile. The folder
// argument is written only on success.
bool CTerminalView::ChooseFolder(const char* title, std::string& folder)
{
    PrintLine(title, true);
    std::string line;
    for (;;)
    {
        if (ReadLine(line))
            break;
        if (plat::TerminalInputClosed())
            return false;
    }
    if (!plat::IsDirectory(line.c_str()))
        return false;
    folder = line;
    return true;
}
