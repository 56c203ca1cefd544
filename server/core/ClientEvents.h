// The event types of a client's input command, as the host hands them to the
// server object.
#pragma once

#include <cstdint>

enum EClientEvent : int32_t
{
    CEVENT_MOVE = 1,
    CEVENT_USE = 2,
    CEVENT_NONE = 3,
    CEVENT_REQUEST_TURN_MODE = 4,
    CEVENT_END_TURN = 5,
    CEVENT_OPEN_INVENTORY = 6,
    CEVENT_TRADE = 7,
    CEVENT_ITEM_CAST_AT_POINT = 8,
    CEVENT_ITEM_CAST_AT_OBJECT = 9,
    CEVENT_CAST_AT_POINT = 10,
    CEVENT_CAST_AT_OBJECT = 11,
    CEVENT_USE_ITEM = 12,
    CEVENT_CANCEL = 13,
    CEVENT_TRANSFER = 14,
    CEVENT_TRANSFER_BACK = 15,
    CEVENT_REST = 16,
    CEVENT_WAKE = 17,
    CEVENT_STOP = 18,
    CEVENT_QUERY_PATH_COST = 19,
    CEVENT_TITLES_DONE = 20,
};

class CPerson;
struct SClientSlot;

// One event as it reached the server, with the client's slot and person: the
// person is null when the slot's person id names no person.
struct SClientEvent
{
    int32_t client;
    int32_t type;
    int32_t a;
    int32_t b;
    int32_t c;
    SClientSlot* slot;
    int32_t personId;
    CPerson* person;
};

// A client's cost query the path finder turned away, answered in a later frame.
struct SPathQuery
{
    int32_t pending = 0;
    int32_t x = 0;
    int32_t y = 0;
};
