// The headless client's view of a dialog: each new dialog record the host sends
// is printed on the terminal, its phrase and its numbered answers; "headless_talk"
// and "headless_answer" start a talk and pick an answer as a player's clicks would.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>
#include <string>

struct SEngineApi;

// "Headless dialog: <phrase>", then "Headless answer <n>: <text>" for each answer
// counted from 1; a record equal to the last one printed, or one without phrase
// and answers, prints nothing.
void PrintDialogRecord(const SDialogState& state);
// A phrase's text with each "%%name" replaced by the value of its pair.
std::string DialogText(const SDialogState& state, int32_t phraseId);

// "headless_talk <person name|id>" queues a use of that person; a name is looked up
// when the event goes out, among the persons' resource names and display names.
// "headless_answer <n>" clicks the n-th answer of the offer shown, or of the next
// one when none is shown.
void RegisterHeadlessDialogCommands(SEngineApi* engine);
// A game status begins a join: a talk typed from now on waits for its first frame.
void HeadlessDialogJoinStarted();
// The first frame of the game arrived: a waiting talk goes out.
void HeadlessDialogJoined();
// The answer id clicked since the last call, 0 for none.
int32_t TakeDialogClick();
