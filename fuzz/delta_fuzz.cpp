// Delta lists from a peer decoded against bases that hold special lists, as the
// client's frame parser does; every decoded list is released again.
#include "host/DefaultAllocator.h"
#include "net/MsgBuffer.h"
#include "runtime/api/Records.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
    if (size > CMsgBuffer::MAX_SIZE)
        return 0;
    static auto s_msg = std::make_unique<CMsgBuffer>();
    s_msg->Init(CMsgBuffer::MAX_SIZE);
    s_msg->SetData(data, static_cast<int>(size));

    SObjectState objectBase{}, object{};
    objectBase.m_x = 5;
    int bits = 0;
    int number;
    while ((number = s_msg->ReadDeltaHeader(&bits)) != -1)
    {
        s_msg->ReadObjectDelta(&object, &objectBase, &bits);
        object.m_id = number;
        objectBase = object; // the next delta builds on this one
    }

    SRoleState specials[3] = {{1, 2, 0x38, 4, 5}, {6, 7, 0x200, 0, 9}, {1, 1, 0, 0, -1}};
    SItemInfo base{};
    base.m_flags = 0x200;
    base.m_specialCount = 3;
    base.m_pSpecials = specials;
    SItemInfo previous{};
    bool owned = false;
    while ((number = s_msg->ReadDeltaHeader(&bits)) != -1)
    {
        SItemInfo item{};
        const SItemInfo* from = owned ? &previous : &base;
        if (!s_msg->ReadItemDelta(&item, from, &bits))
            break;
        item.m_number = number;
        if (owned)
            ReleaseItemSpecials(&previous);
        previous = item;
        owned = true;
    }
    if (owned)
        ReleaseItemSpecials(&previous);
    return 0;
}
