// The console variables Server reads, through the host's shared records.
#include "server/core/ServerSettings.h"

#include "runtime/CVarList.h"

bool IsMultiplayerGame()
{
    // Host code sets the integer field alone, so only it is read.
    return gv_is_multiplayer == nullptr || gv_is_multiplayer->m_nValue != 0;
}
