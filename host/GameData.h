// The host's item and magic data: the item registry, the item class specials and
// the magic definitions, created at start-up around the text tables and handed to
// both libraries through the engine table.
#pragma once

class CItemDataManager;
class CHostItemSpecials;
class CMagicData;

extern CItemDataManager* g_pItemData;
extern CMagicData* g_pMagicData;
extern CHostItemSpecials* g_pItemSpecials;
