// The stand-in's own command "headless_start_area <name> [random]": it fills the
// host's start information as the real client library does when the player picks
// an area, so that Server starts it at its next frame.
#pragma once

struct SEngineApi;

void RegisterHeadlessStartArea(SEngineApi* engine);

// True while the terminal's next line must wait for an area start of the command:
// until Server took it and the line it queued for it ran, as if the player had
// waited for the start before typing on.
bool HeadlessAreaStartHoldsInput();
