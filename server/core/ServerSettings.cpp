#include "server/core/ServerSettings.h"

bool IsMultiplayerGame()
{
    return true;
}
