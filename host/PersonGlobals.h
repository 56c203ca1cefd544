// The host's person objects: the person resource cache, the wear manager and the
// attack sound table, each in a global of its own.
#pragma once

class CPersonDataContainer;
class CWearManager;
class CAttackSounds;

extern CPersonDataContainer* g_pPersonData;
extern CWearManager* g_pWearManager;
extern CAttackSounds* g_pAttackSounds;
