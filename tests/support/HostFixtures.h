// Fixture pieces of the host's tests: a game folder as the current folder with a
// memory manager behind it, and the end of the host's console objects. Kept in the
// header because only binaries that link the host can use them.
#pragma once

#include "host/DefaultAllocator.h"
#include "runtime/CVarList.h"
#include "runtime/Services.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/CmdSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace testing_support
{
// Enter in SetUp (under ASSERT_NO_FATAL_FAILURE) and Leave in TearDown. The default
// allocator is made only when no manager is installed yet, and only then destroyed.
class CGameFolder
{
  public:
    void Enter(const std::string& folder)
    {
        if (g_pMemoryManager == nullptr)
        {
            CreateDefaultAllocator();
            m_ownManager = true;
        }
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_previous = here;
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void Leave()
    {
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
        if (m_ownManager)
            DestroyDefaultAllocator();
    }

  private:
    std::string m_previous;
    bool m_ownManager = false;
};

// The command system and the variable manager go, the declared records with them,
// and then the default allocator they came from.
inline void DestroyHostConsole()
{
    delete g_pCmdSystem;
    g_pCmdSystem = nullptr;
    delete g_pCVarManager;
    g_pCVarManager = nullptr;
    RegisterHostCVars(nullptr);
    DestroyDefaultAllocator();
}
} // namespace testing_support
