// The host's table of services handed to both libraries: 53 pointer-sized words,
// filled in one place (FillEngineTable). Server copies some words once per binding,
// so the objects behind them stay the same until the libraries are unbound.
#pragma once

#include <cstdint>

class IFileSystem;
class CCVarManager;
class CNameTable;
class CStringDB;
class CItemSpecials;
class IWearManager;
class IMemoryManager;
class CInput;
class CCmdSystem;
class IPersonData;
class CMagicDataContainer;
class IItemDataRegistry;
class CLocationMap;
class IAttackSounds;
class CGameStartInfo;
struct SObjectState;
struct SItemInfo;
struct SClientFX;
struct SClientApi;
struct SServerApi;

// The display's 16-bit format: shift and unshifted mask of red, green and blue.
struct SPixelFormat
{
    uint32_t m_redShift;
    uint32_t m_redMask;
    uint32_t m_greenShift;
    uint32_t m_greenMask;
    uint32_t m_blueShift;
    uint32_t m_blueMask;
};
static_assert(sizeof(SPixelFormat) == 24);

// clang-format off
struct SEngineApi
{
    uintptr_t m_nVersion;                          // 0: 1
    IFileSystem* m_pFileSystem;                    // 1
    // The host leaves word 2 null; the client library stores the address of its
    // pixel format here during its init, and the host copies the format after it.
    SPixelFormat* m_pPixelFormat;                  // 2
    void* m_reserved3;                             // 3
    CCVarManager* m_pCVarManager;                  // 4
    CNameTable* m_pUserInterfaceTexts;             // 5
    CNameTable* m_pHintTexts;                      // 6
    CStringDB* m_pDialogPhrases;                   // 7
    CStringDB* m_pMaterialNames;                   // 8
    CNameTable* m_pItemTechName;                   // 9
    CNameTable* m_pItemLitNames;                   // 10
    CNameTable* m_pItemDescriptions;               // 11
    CNameTable* m_pItemDescParts;                  // 12
    CNameTable* m_pStatisticsTech;                 // 13
    CNameTable* m_pStatisticsLit;                  // 14
    CNameTable* m_pStatisticsDesc;                 // 15
    CNameTable* m_pSingleQuestTech;                // 16
    CNameTable* m_pSingleQuestLit;                 // 17
    void* m_reserved18;                            // 18
    CNameTable* m_pCitiesTech;                     // 19
    CNameTable* m_pCitiesLit;                      // 20
    CNameTable* m_pHistoryDesc;                    // 21
    CNameTable* m_pHistoryLit;                     // 22
    CNameTable* m_pRolePerksDesc;                  // 23
    CNameTable* m_pRolePerks;                      // 24
    CNameTable* m_pGmLocTech;                      // 25
    CNameTable* m_pGmLocLit;                       // 26
    CNameTable* m_pGmRegVis;                       // 27
    CNameTable* m_pRecipeAlchemy;                  // 28
    CNameTable* m_pRecipeSmith;                    // 29
    CNameTable* m_pSkillNames;                     // 30
    CStringDB* m_pDynamicLitNames;                 // 31
    CStringDB* m_pRandomLitNames;                  // 32
    CItemSpecials* m_pItemSpecials;                // 33
    IWearManager* m_pWearManager;                  // 34
    IMemoryManager* m_pMemoryManager;              // 35
    CInput* m_pInput;                              // 36
    CCmdSystem* m_pCmdSystem;                      // 37
    IPersonData* m_pPersonData;                    // 38
    CMagicDataContainer* m_pMagicData;             // 39
    IItemDataRegistry* m_pItemData;                // 40: the registry is the object's start
    CLocationMap* m_pLocation;                     // 41
    IAttackSounds* m_pAttackSounds;                // 42
    CGameStartInfo* m_pStartInfo;                  // 43
    void* m_reserved44;                            // 44
    void* m_reserved45;                            // 45
    void (*m_pfnSpawnBaseline)(const SObjectState* state);     // 46
    void (*m_pfnSpawnItemBaseline)(const SItemInfo* item);     // 47
    void (*m_pfnBroadcastStatusString)(const char* text);      // 48
    void (*m_pfnQueueClientFX)(const SClientFX* fx);           // 49
    void (*m_pfnResetSounds)();                                // 50
    SClientApi* (*m_pfnGetClientApi)();                        // 51
    SServerApi* (*m_pfnGetServerApi)();                        // 52
};
// clang-format on
static_assert(sizeof(SEngineApi) == 53 * sizeof(void*));
