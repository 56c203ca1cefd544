// The server's record of one connected client: its person, what was last sent to
// it, what is queued for it and the inventories its panels show.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"

#include <cstdint>

// Requests to the client's user interface, queued four at a time.
enum EActivizationType : int32_t
{
    ACT_NONE = 0,
    ACT_OPEN_OBJECT = 1,
    ACT_DIALOG = 2,
    ACT_TRADE_PANEL = 3,
    ACT_GLOBAL_MAP = 4,
    ACT_TRANSACTION_DONE = 5,
    ACT_MESSAGE = 6,
    ACT_WEAPON_IMPACT = 7,
    ACT_AREA_POSITION = 8,
    ACT_TRANSITION_ZONE = 9,
    ACT_TITLES = 10,
};

struct SClientSlot
{
    static constexpr int ACTIVIZATIONS = 4;

    SClientSlot();
    ~SClientSlot();
    SClientSlot(const SClientSlot&) = delete;
    SClientSlot& operator=(const SClientSlot&) = delete;

    // Takes the first free entry; a full queue drops the message. True when queued.
    bool QueueActivization(int32_t type, int32_t argument);

    int32_t m_personId = -1;
    SText260 m_name{"Noname"};
    SText260 m_address;
    int32_t m_cameraX = -1;
    int32_t m_cameraY = -1;
    int32_t m_gameState = 0; // 13 is the main view
    int32_t m_clientMode = -1;
    int32_t m_clientModeValue = -1;
    int32_t m_objectOpen = 0;
    int32_t m_wearA[6] = {-1, -1, -1, -1, -1, -1};
    int32_t m_wearB[6] = {-1, -1, -1, -1, -1, -1};
    int32_t m_currentWeapon = 0;
    int32_t m_currentImpact = 0;
    int32_t m_blowCounter = 0;
    int32_t m_blowCounterSent = -1;
    SRoleData m_roleDataSent{};
    SRoleState* m_pRoleStatesSent = nullptr; // a block of the memory manager
    int32_t m_roleStatesSentCount = 0;
    SRoleData m_roleDataIn{};
    int32_t m_activizationTypes[ACTIVIZATIONS] = {};
    int32_t m_activizationArgs[ACTIVIZATIONS] = {-1, -1, -1, -1};
    int32_t m_dropInventory = -1;
    int32_t m_openContainer = -1;
    int32_t m_openContainerWindow = 0;
    int32_t m_secondContainer = -1;
    int32_t m_secondContainerWindow = 0;
    int32_t m_workInventories[3] = {-1, -1, -1};
    int32_t m_wornWindow = 0;
    int32_t m_mainWindow = 0;
    int32_t m_tradeWindow = 0;
    int32_t m_restAlarm = -1;
    int32_t m_impactMasks = 0;
    int32_t m_impactMasksChanged = 0;
    int32_t m_sfx = -1;
};
