// The headless client's view of a dialog: each new dialog record the host sends
// is printed on the terminal, its phrase and its numbered answers.
#pragma once

#include "runtime/api/Records.h"

#include <string>

// "Headless dialog: <phrase>", then "Headless answer <n>: <text>" for each answer
// counted from 1; a record equal to the last one printed, or one without phrase
// and answers, prints nothing.
void PrintDialogRecord(const SDialogState& state);
// A phrase's text with each "%%name" replaced by the value of its pair.
std::string DialogText(const SDialogState& state, int32_t phraseId);
