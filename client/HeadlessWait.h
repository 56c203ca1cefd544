// "headless_wait <text> [seconds]": piped console lines wait until the game has
// printed a line containing the text, so a scripted road needs no sleeps. A text
// with commas is typed in parentheses: "headless_wait (at cell 5,6)".
#pragma once

#include <cstdint>

struct SEngineApi;

void RegisterHeadlessWaitCommands(SEngineApi* engine);
// True while a wait is pending: the frame takes no terminal line. A wait whose
// time has passed ends here with its message.
bool HeadlessWaitHoldsInput();
// Every console line the client prints passes here (Windows-1251 bytes).
void HeadlessWaitSaw(const char* line);
// Starts a wait (the command's work; tests call it directly). seconds <= 0 means
// the default of 10.
void HeadlessWaitStart(const char* text, int32_t seconds);
