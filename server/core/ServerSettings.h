// The console variables Server reads, as the host's shared records.
#pragma once

// gv_is_multiplayer, read from the host's record; a multiplayer game (its default)
// until the record is known.
bool IsMultiplayerGame();
