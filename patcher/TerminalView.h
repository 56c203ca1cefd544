// The installer's front end on a terminal: it prints the caption, every status
// change and the progress bar, and takes one action per input line:
//   a path      types it into the folder field
//   (empty)     presses "Старт"
//   ...         opens the folder chooser (the next line; not a folder: cancel)
//   about       opens the about box
//   q           presses "Выход", as the end of input does
#pragma once

#include "patcher/PatcherDlg.h"

#include <string>

class CTerminalView final : public IPatcherView
{
  public:
    explicit CTerminalView(PFN_Extract extract);

    // The whole program: 0 after a successful extraction, else 1.
    int Run();

    void SetStatusText(const char* text) override;
    void SetFolderText(const char* text) override;
    void EnableControl(EPatcherControl control, bool enabled) override;
    void SetProgress(int percent) override;
    void SetExitCaption(const char* text) override;
    void SetFocus(EPatcherControl control) override;
    void ShowAbout() override;
    bool ChooseFolder(const char* title, std::string& folder) override;

  private:
    void Dispatch(CPatcherDlg& dialog, const std::string& line);
    // Writes a line of Windows-1251 text, keeping the bar below it on a terminal.
    void PrintLine(const std::string& text, bool convert);
    std::string Bar() const;
    bool ReadLine(std::string& line);

    PFN_Extract m_extract;
    bool m_terminal = false;
    std::string m_status;
    int m_progress = -1;
    bool m_barShown = false;
};
