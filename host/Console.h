// The host's side of the console: the listing's flag letters, the header-style
// define reader, the guards of commands that reach a library and the host's commands.
#pragma once

#include <cstdint>

class CStrHash;

// The five flag letters of a listing ("C", "H", "S", "C", "N" for 0x1 to 0x10),
// '-' for a clear bit; one static buffer, overwritten by the next call.
const char* FormatCmdFlags(uint32_t flags);

// "#define NAME value" lines of a header-style file into a hash; 0 when the hash
// is null or the file does not open, else 1.
int32_t LoadHeaderDefines(const char* path, CStrHash* hash);

// A restart runs the registry lines and the configuration before the libraries are
// bound. Commands that call into Server or the client library ask first: false,
// with a line on the console naming the command, when the library is not bound.
bool ServerBoundFor(const char* command);
bool ClientBoundFor(const char* command);

// The console commands of the host, registered in their fixed order.
void RegisterHostCommands();
