// One built-in call per input in a small world: a hero with its client, a guard,
// a container and a door, the world's variables and a command system that keeps
// nothing. Byte 0 picks the id (the registered ones and a few that are not),
// byte 1 the argument count (up to 9); each argument is a type byte (int, DWORD,
// float, text, a text never set) and its value: 4 bytes, or a length byte and at
// most that many text bytes.
#include "ScriptWorldFuzz.h"
#include "ServerItemFuzz.h"
#include "runtime/PairArray.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/VarTable.h"
#include "server/core/ClientSlot.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using scriptworld::CDiscardingCmdSystem;
using scriptworld::Ensure;

std::vector<uint32_t> Ids()
{
    std::vector<uint32_t> ids;
    SPair* pairs = nullptr;
    const uint32_t count = g_pBuiltinFuncs->GetData(&pairs);
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(pairs[i].m_key);
    for (uint32_t other : {0u, 0x07000011u, 0x07000012u, 0x7f000000u, 0x01000008u})
        ids.push_back(other);
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    itemfuzz::SItemServer& bound = itemfuzz::Bound();
    static CDiscardingCmdSystem commands;
    g_pCmdSystem = &commands;
    CGameServer& server = *g_pGameServer;
    static const std::vector<uint32_t> ids = Ids();
    Ensure(server, "hero", OBJECT_PERSON);
    Ensure(server, "guard", OBJECT_PERSON);
    Ensure(server, "chest", OBJECT_TRIGGER);
    Ensure(server, "gate", OBJECT_DOOR);
    if (server.Clients().Get(0) == nullptr)
        server.Clients().Put(0, new SClientSlot);
    if (SClientSlot* slot = server.Clients().Get(0))
        if (CPerson* hero = server.FindPersonByName("hero"))
            slot->m_personId = hero->m_state.m_id;
    if (g_pScriptVars->GetType("demo_state") == -1)
        g_pScriptVars->Create("demo_state", VAR_INT, 0);
    (void)bound;

    if (size < 2)
        return 0;
    const uint32_t id = ids[data[0] % ids.size()];
    const int count = data[1] % 10;
    std::size_t at = 2;
    std::string texts[9];
    for (int i = 0; i < 9; ++i)
        g_scriptArgs[i].m_type = -1;
    int given = 0;
    for (; given < count && at < size; ++given)
    {
        SScriptArg& arg = g_scriptArgs[given];
        const uint8_t type = data[at++] % 5;
        if (type <= 2)
        {
            uint32_t value = 0;
            for (int b = 0; b < 4 && at < size; ++b)
                value |= static_cast<uint32_t>(data[at++]) << (8 * b);
            arg.m_type = type;
            arg.m_dword = value;
            continue;
        }
        arg.m_type = VAR_STRING;
        if (type == 4)
        {
            arg.m_text = nullptr;
            continue;
        }
        const std::size_t length = at < size ? data[at++] : 0;
        const std::size_t taken = std::min(length, size - at);
        texts[given].assign(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
        arg.m_text = texts[given].c_str();
    }
    uintptr_t function = 0;
    if (g_pBuiltinFuncs->Find(id, &function) && function != 0)
        reinterpret_cast<ScriptBuiltin>(function)();
    g_bScriptExit = false;
    return 0;
}
