// The globals of the host's person objects.
#include "host/PersonGlobals.h"

CPersonDataContainer* g_pPersonData = nullptr;
CWearManager* g_pWearManager = nullptr;
CAttackSounds* g_pAttackSounds = nullptr;
