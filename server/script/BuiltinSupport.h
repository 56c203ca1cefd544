// What the built-in families share: finding the persons, owners, doors and
// triggers a script names, each failure said once on the console per built-in and
// name in a level; the once-only notice of a built-in whose work the library does
// not do; names that must be one plain path component; and queued console lines.
#pragma once

#include "server/script/ScriptArgs.h"

#include <cstdint>

class CPerson;
class CServerObject;
class CInventory;

namespace builtins
{
// A name that becomes part of a path, or a word of a queued line, is longer
// than nothing the server keeps.
constexpr uint32_t MAX_NAME = 259;

// "Script: <builtin>: no <what> "<name>"" once per built-in, kind and name until
// the level changes; a null name is reported as empty.
void ReportMissing(const char* builtin, const char* what, const char* name);
// "Script: <builtin>: <name> is not <rule>" for a name a built-in refuses, with
// the same once-per-level rule.
void ReportRefused(const char* builtin, const char* name, const char* rule);
// "Script: <builtin> is not built yet" once per built-in while the library runs.
void ReportNotBuilt(const char* builtin);
// Forgets every report: the built-ins were registered anew.
void ResetReports();

// The live person of that technical name, or null after ReportMissing.
CPerson* RequirePerson(const char* builtin, const char* name);
// The person of that name or else the first trigger zone of it (a container);
// null after ReportMissing "owner".
CServerObject* RequireOwner(const char* builtin, const char* name);
// The object's main or trade inventory; null when it has none.
CInventory* MainInventory(const CServerObject* owner);
CInventory* TradeInventory(const CServerObject* owner);
// The hero: the person of the first used client slot; null when none.
CPerson* Hero();

// The name is one plain path component of at most MAX_NAME characters; else a
// refusal is reported and false.
bool RequirePlainName(const char* builtin, const char* name);
// The name is a single word: not empty, no blank or control character.
bool IsSingleWord(const char* name);

// The line is queued to run at the end of the host's main-loop pass.
void QueueLine(const char* line);
// A text argument; a string variable never set is an empty text.
inline const char* TextArg(int index)
{
    return g_scriptArgs[index].m_text != nullptr ? g_scriptArgs[index].m_text : "";
}
// 1 for a non-zero int flag.
inline int32_t Flag(int32_t value)
{
    return value != 0 ? 1 : 0;
}
} // namespace builtins
