// The handlers of the server's console commands, by topic: the hero's cheats and
// spells (CheatCommands.cpp). ServerCommands.cpp registers them in its table.
#pragma once

class CArgList;

namespace servercmd
{
// CheatCommands.cpp
void UseAllMagic(CArgList* args);
} // namespace servercmd
