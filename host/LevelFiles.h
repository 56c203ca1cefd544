// Whether a level can be opened, asked before the current level is left: a name
// typed at the console or handed over by an area start must not end the program.
#pragma once

#include <string>

// True when the level's settings script opens, names its pack, and the pack's
// block file exists. Otherwise false, with the text the level's loading would
// have thrown in error ("Can't open file '%s'", "Location '%s' not found", or the
// tokenizer's own).
bool CanOpenLevel(const char* name, std::string& error);
