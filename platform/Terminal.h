// Lines typed at the terminal (or arriving through a pipe), read without blocking.
#pragma once

#include <string>

namespace plat
{
// Waits at most timeoutMs for input on standard input, then hands out one complete
// line (without its line end) if one has arrived. False when none is ready. Nothing
// past that line is read, so a reader loaded after this one gets the lines behind it.
bool ReadTerminalLine(std::string& line, int timeoutMs);
// True once standard input has ended.
bool TerminalInputClosed();
void WriteTerminal(const char* text);
// True when standard output is a terminal (not a pipe or a file).
bool OutputIsTerminal();
} // namespace plat
