// The globals of the host's item and magic data.
#include "host/GameData.h"

CItemDataManager* g_pItemData = nullptr;
CMagicDataContainer* g_pMagicData = nullptr;
CItemSpecials* g_pItemSpecials = nullptr;
