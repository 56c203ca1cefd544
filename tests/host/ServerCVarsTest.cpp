// The real Server library, bound with the host's manager: its declarations hand
// it the host's records, and change no value.
#include "HostFixtures.h"
#include "TestSupport.h"
#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "host/DefaultAllocator.h"
#include "platform/Module.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The host builds its console and sets a few values before it loads Server.so and passes its
// managers through SEngineApi. Each pointer the library exports is then compared with the host's
// pointer of the same name.
TEST(ServerCVarsTest, ServerSharesEveryRecordOfTheHost)
{
    CreateDefaultAllocator();
    auto* manager = SYS_NEW CHostCVarManager;
    g_pCVarManager = manager;
    g_pCmdSystem = SYS_NEW CHostCmdSystem;
    RegisterHostCVars(g_pCVarManager);
    // Values the configuration may have set before the library is bound.
    sv_fps->SetInt(20);
    cl_username->SetString("Bob");
    gv_is_multiplayer->m_nValue = 0;
    // A copy of the text, so the later check compares contents even if the record's own buffer
    // changes.
    std::string title = gv_Title->m_value;

    std::string path = testing_support::BinaryFolder() + "/Server.so";
    plat::ModuleHandle server = plat::LoadModule(path.c_str());
    ASSERT_NE(server, nullptr) << plat::LastModuleError();
    auto getServerApi = reinterpret_cast<PFN_GetServerAPI>(plat::GetModuleSymbol(server, "GetServerAPI"));
    ASSERT_NE(getServerApi, nullptr);
    SEngineApi engine;
    // Fields not filled in below reach the library as zero instead of stack garbage.
    std::memset(&engine, 0, sizeof(engine));
    engine.m_pMemoryManager = g_pMemoryManager;
    engine.m_pCVarManager = g_pCVarManager;
    engine.m_pCmdSystem = g_pCmdSystem;
    SServerApi table;
    getServerApi(&engine, &table);

    int shared = 0;
// The symbol is the library's own pointer variable, so its address is a CCVar** and one
// dereference gives the record it uses. The assert stops the test before a missing symbol is
// dereferenced.
#define TH_CVAR_CHECK(name)                                                                                  \
    {                                                                                                        \
        auto** own = static_cast<CCVar**>(plat::GetModuleSymbol(server, #name));                             \
        ASSERT_NE(own, nullptr) << #name;                                                                    \
        EXPECT_EQ(*own, name) << #name;                                                                      \
        shared += *own == name;                                                                              \
    }
// All three kinds expand to the same check, so the list's default values and flags are ignored
// here.
#define TH_CVAR_INT(name, value, flags) TH_CVAR_CHECK(name)
#define TH_CVAR_FLOAT(name, value, flags) TH_CVAR_CHECK(name)
#define TH_CVAR_TEXT(name, value, flags) TH_CVAR_CHECK(name)
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT
#undef TH_CVAR_CHECK
    EXPECT_EQ(shared, g_nSystemCVarCount);
    EXPECT_EQ(sv_fps->m_nValue, 20);
    EXPECT_STREQ(cl_username->m_value, "Bob");
    EXPECT_EQ(gv_Title->m_value, title);
    // Binding the library must leave one name per variable, with no additional ones.
    EXPECT_EQ(HostCmdSystem()->GetNameCount(), g_nSystemCVarCount);

    // Server reads the integer field the host wrote.
    auto isMultiplayer =
        reinterpret_cast<bool (*)()>(plat::GetModuleSymbol(server, "_Z17IsMultiplayerGamev"));
    ASSERT_NE(isMultiplayer, nullptr);
    EXPECT_FALSE(isMultiplayer());
    // Written straight into the field with no call to the library, so the changed answer proves
    // both sides use one record.
    gv_is_multiplayer->m_nValue = 1;
    EXPECT_TRUE(isMultiplayer());

    // Shutdown is called through a pointer the library supplied, so it must run before the module
    // is unloaded. The host's console goes last because the library was handed its managers.
    table.m_pfnShutdown();
    plat::FreeModule(server);
    testing_support::DestroyHostConsole();
}
