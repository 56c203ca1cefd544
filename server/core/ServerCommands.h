// The console commands Server adds to the host's command system when it starts.
#pragma once

void RegisterServerCommands();
