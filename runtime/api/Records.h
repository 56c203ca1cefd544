// Records that cross the library boundary or travel in messages and savegames.
// Stored and sent records hold fixed-width fields only; their sizes are checked here.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>

// The network state of one world object: fifteen 32-bit words.
struct SObjectState
{
    int32_t m_id; // 0..255
    int32_t m_hSprite;
    int32_t m_extraInventoryId;
    int32_t m_inventoryId;
    int32_t m_type; // EObjectType bits and flags
    int32_t m_x;
    int32_t m_y;
    int32_t m_frame;
    int32_t m_animation;
    int32_t m_direction;
    int32_t m_values[5];
};
static_assert(sizeof(SObjectState) == 60);

enum EObjectType
{
    OBJECT_PERSON = 2,
    OBJECT_MAGIC = 4,
    OBJECT_ITEM = 8,
    OBJECT_TRIGGER = 16,
    OBJECT_DOOR = 32,
};

// One active effect: special id, value, flags, window, extra.
struct SRoleState
{
    int32_t m_specialId;
    int32_t m_value;
    uint32_t m_flags;
    int32_t m_window;
    int32_t m_extra;
};
static_assert(sizeof(SRoleState) == 20);

// A person's role data: 71 words.
struct SRoleData
{
    int32_t m_words[71];
};
static_assert(sizeof(SRoleData) == 284);

// The state of one item sent to clients. Only its values travel (field by field),
// so the special list may be a pointer of this machine's width.
struct SItemInfo
{
    int32_t m_number;
    int32_t m_techIndex;
    int32_t m_inventoryId;
    uint32_t m_flags; // 0x200: the special list may be sent
    int32_t m_quantity;
    int32_t m_values[3];
    int32_t m_specialCount;
    SRoleState* m_pSpecials;
};

// The calendar time of the game: year, month, day, weekday, hour, minute, second, ms.
struct SGameTime
{
    int32_t m_year;
    int32_t m_month;
    int32_t m_day;
    int32_t m_weekday;
    int32_t m_hour;
    int32_t m_minute;
    int32_t m_second;
    int32_t m_millisecond;
};
static_assert(sizeof(SGameTime) == 32);

// The 13-byte time record handed to the clients.
#pragma pack(push, 1)
struct SGameTimeSync
{
    uint16_t m_year;
    uint8_t m_month;
    uint8_t m_day;
    uint8_t m_weekday;
    uint8_t m_hour;
    uint8_t m_minute;
    uint8_t m_second;
    uint8_t m_running;
    float m_speed;
};
#pragma pack(pop)
static_assert(sizeof(SGameTimeSync) == 13);

// A quest of the diary or one of its stages, as the diary keeps, saves and sends it.
struct SDiaryQuest
{
    int32_t m_questId;
    int32_t m_stageId; // -1 for the quest's own record
    int32_t m_state;   // 0 open, 1 closed
    int32_t m_noCity;  // 1 for a quest without a city
    int32_t m_order;   // of a quest record; 0 for stages
    SGameTime m_opened;
    SGameTime m_closed; // 0 while open
    int32_t m_cityId;   // -1 for none
};
static_assert(sizeof(SDiaryQuest) == 88);

struct SClientInfo
{
    SText260 m_name;
    int32_t m_personId;
};
static_assert(sizeof(SClientInfo) == 268);

struct SAdvancedCommand
{
    int32_t m_code;
    int32_t m_item1;
    int32_t m_item2;
    int32_t m_result;
    int32_t m_recipe;
};
static_assert(sizeof(SAdvancedCommand) == 20);

struct SActivizationMessage
{
    int32_t m_type; // 0 = free
    int32_t m_argument;
};
static_assert(sizeof(SActivizationMessage) == 8);

// One client effect: flags (1 position, 2 value, 4 second value, 8 text), kind,
// second value, position, value, text, target client (-1 = all clients).
struct SClientFX
{
    int32_t m_flags = 0;
    int32_t m_kind = 0;
    int32_t m_secondValue = -1;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_value = 0;
    SText260 m_text;
    int32_t m_targetClient = -1;
};
static_assert(sizeof(SClientFX) == 292);

// The dialog state of a client as the client library reads it: 700 bytes.
struct SDialogState
{
    int32_t m_changed; // 0 = nothing new or acknowledged
    int32_t m_phraseId;
    int32_t m_answerCount;
    int32_t m_listenerId;
    int32_t m_tradeServices;
    int32_t m_answerIds[40];
    char m_placeholders[260];
    char m_soundName[260];
};
static_assert(sizeof(SDialogState) == 700);

// The event a player's input produced, as the client library reports it.
struct SInputEvent
{
    int32_t m_type;
    int32_t m_first;
    int32_t m_second;
    int32_t m_third;
};
static_assert(sizeof(SInputEvent) == 16);

// A server's answer to "get_info", as handed to the client library.
struct SServerInfo
{
    int32_t m_address[4];
    int32_t m_port;
    char m_hostName[260];
    char m_location[260];
    int32_t m_clients;
    int32_t m_maxClients;
};
static_assert(sizeof(SServerInfo) == 548);

// One request of a CLC_ItemTransaction payload; the host passes the bytes on unread.
#pragma pack(push, 1)
struct SItemTransaction
{
    uint32_t m_itemId;
    int32_t m_quantity; // negative: the whole stack
    uint8_t m_context;
    uint32_t m_fromInventoryId;
    uint32_t m_toInventoryId;
};
#pragma pack(pop)
static_assert(sizeof(SItemTransaction) == 17);

// One request of a CLC_ItemUsing payload.
#pragma pack(push, 1)
struct SItemUse
{
    uint32_t m_itemId;
    uint8_t m_context;
    uint32_t m_inventoryId;
    uint32_t m_targetId;
};
#pragma pack(pop)
static_assert(sizeof(SItemUse) == 13);

// The value of a game-event client effect (kind 2); each id is also the id of its
// text in the user-interface table.
enum EGameEvent
{
    GAME_EVENT_STEAL_FAILED = 0xaa,
    GAME_EVENT_MONEY_GAINED = 0xb4,
    GAME_EVENT_MONEY_LOST = 0xb5,
    GAME_EVENT_ITEM_GAINED = 0xb6,
    GAME_EVENT_ITEM_LOST = 0xb7,
    GAME_EVENT_ITEM_BROKEN = 0xb8,
    GAME_EVENT_CRITICAL_MISS = 0xb9,
    GAME_EVENT_CRITICAL_HIT = 0xba,
    GAME_EVENT_EXPERIENCE = 0xbb,
    GAME_EVENT_LEVEL_UP = 0xbc,
    GAME_EVENT_BLOCKED = 0xbd,
    GAME_EVENT_ITEM_USED = 0xbe,
    GAME_EVENT_PATH_COST = 0xbf,
    GAME_EVENT_LEADER_HIT_1 = 0xc1,
    GAME_EVENT_LEADER_HIT_2 = 0xc2,
    GAME_EVENT_LEFT_PARTY = 0xc3,
    GAME_EVENT_REPUTATION = 0xc5,
    GAME_EVENT_CAST = 0xcf,
    GAME_EVENT_DAMAGE = 0xd0,
    GAME_EVENT_MISS = 0xd1,
    GAME_EVENT_TOO_FAR = 0xd2,
    GAME_EVENT_NO_AP = 0xd3,
    GAME_EVENT_SPELL_LEARNED = 0xdf,
    GAME_EVENT_POISONED = 0xe6,
    GAME_EVENT_FROZEN = 0xe7,
    GAME_EVENT_BLINDED = 0xea,
    GAME_EVENT_PETRIFIED = 0xeb,
    GAME_EVENT_CLIENT_JOINED = 0xec,
    GAME_EVENT_CLIENT_LEFT = 0xed,
    GAME_EVENT_RECIPE_LEARNED = 0xee,
    GAME_EVENT_ITEM_WORN = 0xef,
    GAME_EVENT_DEATH = 0xf0,
    GAME_EVENT_IMMUNE = 0xfc,
};
