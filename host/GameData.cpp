// The globals of the host's item and magic data.
#include "host/GameData.h"

CItemDataManager* g_pItemData = nullptr;
CMagicData* g_pMagicData = nullptr;
CHostItemSpecials* g_pItemSpecials = nullptr;
