// The scripts a level runs when it is entered, against the world's variables.
#pragma once

// "scripts\dialogs_special\every.scr", then the level's own "scripts\init.scr" in
// the location's folder; a missing file is skipped.
void RunLevelEntryScripts();
// Every entry begins with the integer variable "torch" at 0, declared if need be.
void ResetTorch();
