// The message ids of the protocol (version 2). A channel packet carries, after its
// header, a run of messages without lengths: one id byte, then the payload; the
// receiver reads ids until the end of the packet (an id of -1).
#pragma once

constexpr int PROTOCOL_VERSION = 2;

// Server to client.
enum ESvcMessage
{
    SVC_Bad = 0,
    SVC_Nop = 1,
    SVC_Disconnect = 2,
    SVC_Reconnect = 3,
    SVC_Print = 4,
    SVC_ClientInfo = 5,
    SVC_PersonStatus = 6,
    SVC_GameStatus = 7,
    SVC_Frame = 8,
    SVC_TurnBaseMode = 9,
    SVC_WeatherImmediate = 10,
    SVC_GameTimeSync = 11,
    SVC_DlgData = 12,
    SVC_StuffText = 13,
    SVC_PersonString = 14,
    SVC_SpawnBaseline = 15,
    SVC_SpawnItemBaseline = 16,
    SVC_SpawnQuestBaseline = 17,
    SVC_Zombies = 18,
    SVC_ItemZombies = 19,
    SVC_RoleDataUpdate = 20,
    SVC_RoleStatesUpdate = 21,
    SVC_QuestUpdate = 22,
    SVC_MonsterStatistics = 23,
    SVC_ActivizationMessage = 24,
    SVC_AvailableDamage = 25,
    SVC_BlowCounter = 26,
    SVC_SFX = 27,
    SVC_StatusString = 28,
    SVC_CameraPosition = 29,
    SVC_ClientFX = 30,
    SVC_SyncCVar = 31,
    SVC_SoundString = 32,
    SVC_RemoveSound = 33,
};

// Client to server.
enum EClcMessage
{
    CLC_Bad = 0,
    CLC_Nop = 1,
    CLC_StringCmd = 2,
    CLC_InputCmd = 3,
    CLC_RFrame = 4,
    CLC_AckFrame = 5,
    CLC_DlgClick = 6,
    CLC_DlgAck = 7,
    CLC_ItemTransaction = 8,
    CLC_ItemUsing = 9,
    CLC_WearQuery = 10,
    CLC_GameState = 11,
    CLC_CurrentWeapon = 12,
    CLC_CurrentImpact = 13,
    CLC_RoleDataUpdate = 14,
    CLC_RoleChanges = 15,
    CLC_ClientMode = 16,
    CLC_TransferAll = 17,
    CLC_AdvancedCommand = 18,
    CLC_SpawnClient = 19,
};
