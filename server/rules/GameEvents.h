// Client effect records of the world: numbered game events (kind 2) and floating
// texts over a person (kind 1), queued with the host through engine word 49; the
// host's network server sends each to its client as it stands. Kind-0 object
// effects are CServerObject::SendClientFx.
//
// | kind | flags | fields set                                          |
// |------|-------|-----------------------------------------------------|
// | 0    | 6     | value (effect value), second value (object id)      |
// | 1    | 12    | second value (person id), text                      |
// | 2    | 10    | value (EGameEvent id), text (its arguments), target |
// Every record starts with second value -1, x and y 0, an empty text and target
// -1 (every client); a text keeps at most 259 characters.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

// A game event for one client (-1: every client). The text is its arguments as
// decimal numbers separated by one blank, or empty.
void SendServerEvent(EGameEvent id, const char* text, int32_t targetClient);

// A text floating over a person for every client, formatted within 259 characters.
void SendFloatingText(int32_t personId, const char* format, ...) __attribute__((format(printf, 2, 3)));
