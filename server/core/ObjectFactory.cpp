// The object factory: the table of the five kinds' makers.
#include "server/core/ObjectFactory.h"

#include "runtime/Allocation.h"
#include "server/core/ClientCalls.h"
#include "server/core/ServerObject.h"
#include "server/world/Door.h"
#include "server/world/MagicObject.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"
#include "server/world/WorldItem.h"

namespace
{
CServerObject* MakePerson()
{
    return SYS_NEW CPerson;
}

CServerObject* MakeMagic()
{
    return SYS_NEW CMagicObject;
}

CServerObject* MakeWorldItem()
{
    return SYS_NEW CWorldItem;
}

CServerObject* MakeTrigger()
{
    return SYS_NEW CTrigger;
}

CServerObject* MakeDoor()
{
    return SYS_NEW CDoor;
}

struct SMaker
{
    int32_t type;
    PFN_ObjectMaker maker;
    bool reported;
};

// The kinds register here as their classes come; a kind without a maker is known
// but cannot be made yet.
SMaker s_makers[] = {
    {OBJECT_PERSON, MakePerson, false},   {OBJECT_MAGIC, MakeMagic, false},
    {OBJECT_ITEM, MakeWorldItem, false},  // items on the ground
    {OBJECT_TRIGGER, MakeTrigger, false}, // trigger zones and containers
    {OBJECT_DOOR, MakeDoor, false},
};

SMaker* Find(int32_t type)
{
    for (SMaker& entry : s_makers)
        if (entry.type == type)
            return &entry;
    return nullptr;
}
} // namespace

CServerObject* CreateServerObject(int32_t type)
{
    SMaker* entry = Find(type);
    if (entry == nullptr)
        return nullptr;
    if (entry->maker == nullptr)
    {
        if (!entry->reported)
        {
            ClientPrint("Server: objects of type %d are not built yet", type);
            entry->reported = true;
        }
        return nullptr;
    }
    CServerObject* object = entry->maker();
    if (object != nullptr)
        object->m_state.m_type = type;
    return object;
}

bool SetObjectMaker(int32_t type, PFN_ObjectMaker maker, PFN_ObjectMaker* previous)
{
    SMaker* entry = Find(type);
    if (entry == nullptr)
        return false;
    if (previous != nullptr)
        *previous = entry->maker;
    entry->maker = maker;
    return true;
}

void ResetObjectFactoryReports()
{
    for (SMaker& entry : s_makers)
        entry.reported = false;
}
