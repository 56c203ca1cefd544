// The host's console output and its log: every line the host, Server or the
// network prints passes the client table's print word, which the host holds for
// the whole run. Each line goes to "Logfile.log" in the game folder (bytes as
// printed, flushed line by line, the file started afresh by each run of the
// program) and on to the client library's own print. Lines printed before the
// client library is bound are kept and shown once it is, so a user sees them too.
#pragma once

struct SClientApi;

// On the first call of a run, removes the log of an earlier run (the new one is
// made at the first line); puts the host's print into the table's print word. A
// log that cannot be made leaves the console as it is.
void StartConsoleLog(SClientApi& table);
// After the client library filled the table: its print word is taken as the place
// lines are shown, the host's print goes in its stead, and the kept lines are shown.
void BindConsoleLog(SClientApi& table);
// At unbinding: the client's print is forgotten. The cleared table prints nothing
// until the next pass starts the log's print again.
void UnbindConsoleLog();

// The host's print word: one console line.
void HostConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
