// patcher: installs the update appended to its own executable into the game folder.
#include "patcher/TerminalView.h"
#include "patcher/UpdateInstaller.h"

int main()
{
    CTerminalView view(ExtractSelf);
    return view.Run();
}
