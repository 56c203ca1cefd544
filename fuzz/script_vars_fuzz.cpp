// Script variables from outside: the input is read as a declarations file and as
// a savegame payload; each table is written and read back into a new one, which
// must then hold the same variables.
#include "ScriptFuzz.h"
#include "runtime/MemStream.h"

#include <cstdlib>
#include <string>

namespace
{
void RoundTrip(const CScriptVariables& table)
{
    CMemStream saved;
    table.Save(&saved);
    saved.Seek(0, 0);
    CScriptVariables loaded;
    if (!loaded.Load(&saved) || loaded.Count() != table.Count())
        std::abort(); // our own payload lost variables
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scriptfuzz::World();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CScriptVariables declared;
    declared.LoadDeclarationText(text.c_str(), "fuzz.scr");
    RoundTrip(declared);

    CMemStream payload;
    payload.Write(data, static_cast<uint32_t>(size));
    payload.Seek(0, 0);
    CScriptVariables loaded;
    loaded.Load(&payload);
    if (payload.GetPosition() > payload.GetSize())
        std::abort();
    RoundTrip(loaded);
    return 0;
}
