// The headless client's view of the effect records the host sends: each one of
// the three kinds the server fills is printed on the terminal.
#pragma once

#include "runtime/api/Records.h"

#include <string>

// "Headless client: fx sound <value> on <object>" (kind 0), "Headless client: fx
// text <person>: <text>" (kind 1), "Headless client: fx event <event>: <text>"
// (kind 2); empty for any other kind. The text is the record's own bytes, at
// most its length and never past its buffer or its terminator.
std::string ClientFxLine(const SClientFX& fx);
// The record's text as its own bytes within those bounds.
std::string ClientFxText(const SClientFX& fx);
// The line of the record on the terminal (Windows-1251 shown as UTF-8).
void PrintClientFx(const SClientFX& fx);
