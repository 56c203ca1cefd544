// The message box of a headless host: a line on the terminal.
#include "platform/MessageBox.h"
#include "platform/Terminal.h"

#include <string>

namespace plat
{
void ShowMessageBox(const char* caption, const char* text)
{
    std::string line = caption != nullptr ? caption : "";
    line += ": ";
    line += text != nullptr ? text : "";
    line += '\n';
    WriteTerminal(line.c_str());
}
} // namespace plat
