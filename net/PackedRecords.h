// The packed forms of the records that several messages share: role data (full,
// short and changes), diary quests, the game time and the dialog state.
#pragma once

#include <cstdint>

class CMsgBuffer;
struct SRoleData;
struct SDiaryQuest;
struct SGameTimeSync;
struct SDialogState;

enum ERoleDataForm
{
    ROLEDATA_FULL,    // SVC_RoleDataUpdate
    ROLEDATA_SHORT,   // CLC_RoleDataUpdate, CLC_SpawnClient
    ROLEDATA_CHANGES, // CLC_RoleChanges
};

constexpr int ROLEDATA_FULL_SIZE = 125;
constexpr int ROLEDATA_SHORT_SIZE = 61;
constexpr int ROLEDATA_CHANGES_SIZE = 47;

// Every word 0 except words 43 and 47 to 59, which are -1: what every reader
// starts from, so that words a form does not carry have known values.
void PrepareRoleData(SRoleData* data);
void WriteRoleData(CMsgBuffer& msg, const SRoleData& data, ERoleDataForm form);
// Fills only the words the form carries.
void ReadRoleData(CMsgBuffer& msg, SRoleData* data, ERoleDataForm form);

// Sets only the fields the message carries.
void WriteDiaryQuest(CMsgBuffer& msg, const SDiaryQuest& quest);
void ReadDiaryQuest(CMsgBuffer& msg, SDiaryQuest* quest);

constexpr int GAME_TIME_SYNC_SIZE = 13;
void WriteGameTimeSync(CMsgBuffer& msg, const SGameTimeSync& time);
void ReadGameTimeSync(CMsgBuffer& msg, SGameTimeSync* time);

constexpr int DIALOG_MAX_ANSWERS = 40;
void WriteDialogState(CMsgBuffer& msg, const SDialogState& state);
// Into an all-zero record; false when the answer count does not fit the record's
// 40 slots (or was cut off): the rest of the packet cannot be trusted.
bool ReadDialogState(CMsgBuffer& msg, SDialogState* state);
