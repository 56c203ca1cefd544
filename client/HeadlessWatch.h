// "headless_watch <id>|off": one object of the world followed on the terminal, a
// line at each change of the cell it stands on and one for each text shown over it.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>
#include <string>

struct SEngineApi;

void RegisterHeadlessWatchCommands(SEngineApi* engine);

// The object watched, -1 for none; a new watch forgets the cell of the last one.
void HeadlessWatchSet(int32_t id);
int32_t HeadlessWatchedId();
// "watch <id>: cell <x>,<y>" when the state is the watched object's and its cell
// differs from the one last seen (the first state seen counts as a change); else
// empty.
std::string HeadlessWatchCellLine(const SObjectState& state);
// "watch <id>: <text>" for a text over the watched object; else empty.
std::string HeadlessWatchTextLine(int32_t objectId, const char* text);
// The same lines printed on the terminal.
void HeadlessWatchObjectUpdated(const SObjectState& state);
void HeadlessWatchText(int32_t objectId, const char* text);
