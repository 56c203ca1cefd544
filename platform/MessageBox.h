// A system message box owned by no window, with one OK button. Where no desktop
// is at hand the box is a line on the terminal and returns at once, so a script
// that shows one never waits for a user who is not there.
#pragma once

namespace plat
{
// Shows "<caption>: <text>" and returns when the box is closed.
void ShowMessageBox(const char* caption, const char* text);
} // namespace plat
