// The per-client frames of the network server: the rings of sent states, the
// object and item baselines, the delta frame against what a client acknowledged,
// and the broadcast of messages to every client.
#include "net/NetServer.h"
#include "net/Protocol.h"
#include "net/SvcMessages.h"
#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/api/IGameServer.h"

#include <cstring>

// Records what each client is sent in a frame and codes that frame as differences from the last
// one the client acknowledged, or from baselines where there is no such state. CollectClientFrame
// has to run before WriteClientFrame under the same m_frameNum, because the second reads the ring
// slot that the first filled. Frames hold only a start position and a count; the states themselves
// lie in two stores that all clients share. Baselines are set in bulk by CreateBaselines and added
// to one at a time later. Messages for several clients are built in m_broadcast, which
// SendBroadcast hands out and empties.
const SObjectState g_nullObjectState{};
const SItemInfo g_nullItemInfo{};

namespace
{
void ResetObjectState(SObjectState* state)
{
    // The zeroing must come first, as it would wipe the first four 32-bit words, which the second
    // call sets to -1 (0xff in each byte).
    std::memset(state, 0, sizeof(*state));
    std::memset(state, 0xff, 4 * sizeof(int32_t));
}

// A copy of an item whose special list is its own, so that it outlives the item
// it was taken from.
SItemInfo OwnedCopy(const SItemInfo& item)
{
    SItemInfo copy = item;
    // Cleared at once, so that no path below returns a copy that still points at the source's
    // list.
    copy.m_pSpecials = nullptr;
    // A positive count whose list is null or cannot be allocated becomes 0, so the count never
    // promises entries that are not there. A count of zero or less is kept as it is.
    if (item.m_specialCount > 0 && item.m_pSpecials != nullptr)
    {
        copy.m_pSpecials = AllocSpecialList(item.m_specialCount);
        if (copy.m_pSpecials != nullptr)
            std::memcpy(copy.m_pSpecials, item.m_pSpecials, sizeof(SRoleState) * item.m_specialCount);
        else
            copy.m_specialCount = 0;
    }
    else
        copy.m_specialCount = item.m_specialCount > 0 ? 0 : item.m_specialCount;
    return copy;
}
} // namespace

// SysAlloc gives memory without constructed states, so every entry is reset by hand before use.
// Either allocation failing raises CException.
CObjectStateTable::CObjectStateTable(int32_t capacity) : m_pStates(nullptr), m_capacity(0)
{
    m_pStates =
        static_cast<SObjectState*>(SysAlloc(sizeof(SObjectState) * static_cast<std::size_t>(capacity)));
    if (m_pStates == nullptr)
        throw CException("Out of memory: can't create the baselines");
    for (int i = 0; i < capacity; ++i)
        ResetObjectState(&m_pStates[i]);
    if (!m_present.Create(capacity))
        throw CException("Out of memory: can't create the baselines");
    m_capacity = capacity;
}

CObjectStateTable::~CObjectStateTable()
{
    Free();
}

// Never shrinks. The new array and bits are both complete before the old ones are touched, so a
// failed allocation raises CException and leaves the table as it was. Pointers into m_pStates are
// stale after a successful growth.
void CObjectStateTable::Grow(int32_t n)
{
    if (n <= m_capacity)
        return;
    auto* states = static_cast<SObjectState*>(SysAlloc(sizeof(SObjectState) * static_cast<std::size_t>(n)));
    if (states == nullptr)
        throw CException("Out of memory: can't grow the baselines");
    for (int i = 0; i < n; ++i)
        ResetObjectState(&states[i]);
    CBitArray present;
    if (!present.Create(n))
    {
        SysFree(states);
        throw CException("Out of memory: can't grow the baselines");
    }
    for (int i = 0; i < m_capacity; ++i)
        states[i] = m_pStates[i];
    present.CopyFrom(m_present);
    m_present.Swap(present);
    SysFree(m_pStates);
    m_pStates = states;
    m_capacity = n;
}

void CObjectStateTable::Free()
{
    SysFree(m_pStates);
    m_present.Free();
    m_pStates = nullptr;
    m_capacity = 0;
}

// The range is checked before the bit, so a true answer also means that m_pStates may be indexed
// with this number.
bool CObjectStateTable::Has(int32_t number) const
{
    return number >= 0 && number < m_capacity && m_present.Test(number);
}

void CObjectStateTable::Store(const SObjectState& state)
{
    const int32_t number = state.m_id;
    // Server's numbers are never negative; a wild one would grow the table
    // without end.
    if (number < 0 || number > 0xffff)
        return;
    // Leaves a few spare entries: number 100 in a table of 100 gives a capacity of 105, and
    // numbers up to 104 then fit without another copy. The state passed in must not lie in this
    // table, since growing frees the old array before the state is copied.
    if (number >= m_capacity)
        Grow(number + 5);
    m_pStates[number] = state;
    m_present.Set(number);
}

void CNetServer::StoreItemBaseline(const SItemInfo& item)
{
    if (item.m_number < 0)
        return;
    const uint32_t number = static_cast<uint32_t>(item.m_number);
    // The old baseline's special list must be released before the slot is overwritten, or the last
    // pointer to it would be lost.
    if (m_itemBaselines.IsUsed(number))
        ReleaseItemSpecials(&m_itemBaselines.GetObject(number));
    m_itemBaselines.SetObject(number, OwnedCopy(item));
}

void CNetServer::FreeItemBaselines()
{
    // The search resumes at i + 1, so freeing slot i does not disturb the walk; -1 ends it.
    for (int32_t i = m_itemBaselines.FindNextUsed(0); i != -1; i = m_itemBaselines.FindNextUsed(i + 1))
    {
        ReleaseItemSpecials(&m_itemBaselines.GetObject(static_cast<uint32_t>(i)));
        m_itemBaselines.FreeObject(static_cast<uint32_t>(i));
    }
}

void CNetServer::CollectClientFrame(SClientConnection* connection)
{
    // The ring has 16 slots: frame 35 goes to slot 3 and replaces frame 19.
    SClientFrame& frame = connection->m_frames[m_frameNum & 15];
    const int client = ClientNumber(connection);
    IGameServer* game = Game();

    frame.m_objectCount = 0;
    // A running position, not an index; the remainder is taken at each access. In a store of 1000,
    // position 1003 is entry 3. Later deltas read old frames from the same store, so it must be
    // large enough to keep what all clients were sent over the last 16 frames.
    frame.m_firstObject = m_objectStoreNext;
    int n = game != nullptr ? game->GetObjectStates(client, m_frameStates) : 0;
    if (n < 0)
        n = 0;
    if (n > 256)
        n = 256;
    for (int i = 0; i < n; ++i)
        m_pObjectStore[(static_cast<uint32_t>(m_objectStoreNext) + i) % m_objectStoreSize] = m_frameStates[i];
    frame.m_objectCount = n;
    m_objectStoreNext += n;

    frame.m_itemCount = 0;
    frame.m_firstItem = m_itemStoreNext;
    // One list serves every client and frame: made afresh, it was allocated and
    // grown for each client in each frame.
    CObjectArray<SItemInfo>& items = m_frameItems;
    items.ClearAll();
    int count = game != nullptr ? game->BuildItemList(client, &items) : 0;
    if (count < 0)
        count = 0;
    // The game's count is held to the list's capacity, so the loop below never asks for an entry
    // beyond it.
    if (count > static_cast<int>(items.GetCapacity()))
        count = static_cast<int>(items.GetCapacity());
    for (int i = 0; i < count; ++i)
    {
        SItemInfo& slot = m_pItemStore[(static_cast<uint32_t>(m_itemStoreNext) + i) % m_itemStoreSize];
        slot = items.GetObject(static_cast<uint32_t>(i));
    }
    frame.m_itemCount = count;
    m_itemStoreNext += count;
}

void CNetServer::WriteClientFrame(SClientConnection* connection, CMsgBuffer* msg)
{
    const SClientFrame* to = &connection->m_frames[m_frameNum & 15];
    const SClientFrame* from = nullptr;
    int deltaFrame = -1;
    // Only a frame still in the ring can serve as the base. At frame 100, an acknowledged 90 is 10
    // back and is used; 84 is 16 back and is refused, because frame 100 has taken its slot 4. The
    // unsigned difference also refuses a number ahead of the server: 101 gives 4294967295.
    if (connection->m_lastAckFrame != -1 &&
        static_cast<uint32_t>(m_frameNum) - static_cast<uint32_t>(connection->m_lastAckFrame) < 16u)
    {
        from = &connection->m_frames[connection->m_lastAckFrame & 15];
        deltaFrame = connection->m_lastAckFrame;
    }
    IGameServer* game = Game();
    // The header names the base frame, or -1 when the deltas start from no earlier frame.
    WriteSvcFrameHeader(*msg, m_frameNum, deltaFrame, game != nullptr ? game->IsTurnBased() : 0);
    WriteFrameDeltas(from, to, msg);
}

// Both lists must be in ascending order of number, since each is walked once. A number in both is
// coded against its old state, one only in the new list starts from its baseline where one is
// stored, and one only in the old list is passed over. With old 3, 5, 9 and new 3, 7: 3 is a
// delta, 5 is skipped, 7 starts from its baseline, 9 is skipped.
void CNetServer::WriteFrameDeltas(const SClientFrame* from, const SClientFrame* to, CMsgBuffer* msg)
{
    // Objects: a merge of both lists by number.
    {
        const int newCount = to->m_objectCount;
        const int oldCount = from != nullptr ? from->m_objectCount : 0;
        int ni = 0;
        int oi = 0;
        while (ni < newCount || oi < oldCount)
        {
            const SObjectState* newState =
                ni < newCount
                    ? &m_pObjectStore[(static_cast<uint32_t>(to->m_firstObject) + ni) % m_objectStoreSize]
                    : nullptr;
            const SObjectState* oldState =
                oi < oldCount
                    ? &m_pObjectStore[(static_cast<uint32_t>(from->m_firstObject) + oi) % m_objectStoreSize]
                    : nullptr;
            const int newNum = newState != nullptr ? newState->m_id : -1;
            const int oldNum = oldState != nullptr ? oldState->m_id : -1;
            if (newState != nullptr && oldState != nullptr && newNum == oldNum)
            {
                msg->WriteObjectDelta(oldState, newState, 0, nullptr);
                ++ni;
                ++oi;
            }
            else if (oldState == nullptr || (newState != nullptr && newNum < oldNum))
            {
                if (newState == nullptr)
                    break;
                if (m_objectBaselines.Has(newNum))
                    msg->WriteObjectDelta(&m_objectBaselines.m_pStates[newNum], newState, 1, nullptr);
                ++ni;
            }
            else
                ++oi;
        }
        // No count precedes the list, so the end mark is written even when the list is empty.
        msg->WriteDeltaListEnd();
    }
    // Items: the same, but an item without a baseline makes its first state one.
    {
        const int newCount = to->m_itemCount;
        const int oldCount = from != nullptr ? from->m_itemCount : 0;
        int ni = 0;
        int oi = 0;
        while (ni < newCount || oi < oldCount)
        {
            const SItemInfo* newItem =
                ni < newCount ? &m_pItemStore[(static_cast<uint32_t>(to->m_firstItem) + ni) % m_itemStoreSize]
                              : nullptr;
            const SItemInfo* oldItem =
                oi < oldCount
                    ? &m_pItemStore[(static_cast<uint32_t>(from->m_firstItem) + oi) % m_itemStoreSize]
                    : nullptr;
            const int newNum = newItem != nullptr ? newItem->m_number : -1;
            const int oldNum = oldItem != nullptr ? oldItem->m_number : -1;
            if (newItem != nullptr && oldItem != nullptr && newNum == oldNum)
            {
                msg->WriteItemDelta(oldItem, newItem, 0, nullptr);
                ++ni;
                ++oi;
            }
            else if (oldItem == nullptr || (newItem != nullptr && newNum < oldNum))
            {
                if (newItem == nullptr)
                    break;
                // The sign is tested before the cast, which would turn -1 into 4294967295.
                if (newNum >= 0 && m_itemBaselines.IsUsed(static_cast<uint32_t>(newNum)))
                    msg->WriteItemDelta(&m_itemBaselines.GetObject(static_cast<uint32_t>(newNum)), newItem, 1,
                                        nullptr);
                else
                {
                    // This first time the item is coded against the all-zero item, and only then
                    // does its state become the baseline. The broadcast buffer is filled and
                    // emptied in the middle of this list, so msg must be another buffer.
                    msg->WriteItemDelta(&g_nullItemInfo, newItem, 1, nullptr);
                    StoreItemBaseline(*newItem);
                    // Every later frame codes the item against this baseline, also
                    // for clients that never saw this frame (another client's, or
                    // one lost on the way): they get the baseline reliably.
                    WriteSvcSpawnItemBaseline(m_broadcast, *newItem);
                    SendBroadcast(0x81);
                }
                ++ni;
            }
            else
                ++oi;
        }
        msg->WriteDeltaListEnd();
    }
}

void CNetServer::CreateBaselines()
{
    // Only the bits are cleared. The old states stay in the array, but Has no longer finds them
    // and Store writes over them.
    m_objectBaselines.m_present.ClearAll();
    IGameServer* game = Game();
    FreeItemBaselines();
    if (game == nullptr)
        return;
    for (int32_t id = game->GetFirstObjectId(); id != -1; id = game->GetNextObjectId(id))
    {
        if (const SObjectState* state = game->GetObjectState(id))
            m_objectBaselines.Store(*state);
    }
    const int capacity = game->GetItemCapacity();
    for (int slot = 0; slot < capacity; ++slot)
    {
        // Made afresh for each slot, so nothing carries over from the one before. The baseline is
        // filed under the item's own m_number, not under the slot.
        SItemInfo item{};
        if (game->GetItemBaseline(-1, slot, &item) == 1)
            StoreItemBaseline(item);
    }
}

// The state is stored even when no client is connected, so that later frames can be coded from it.
void CNetServer::SpawnBaseline(const SObjectState* state)
{
    if (state == nullptr)
        return;
    m_objectBaselines.Store(*state);
    WriteBaseline(state, &m_broadcast);
    SendBroadcast(0x81);
}

// When AnySpawned says no, the baseline is not even stored; an item still without one gets it when
// WriteFrameDeltas first meets it.
void CNetServer::SpawnItemBaseline(const SItemInfo* item)
{
    if (item == nullptr || !AnySpawned())
        return;
    StoreItemBaseline(*item);
    WriteSvcSpawnItemBaseline(m_broadcast, *item);
    SendBroadcast(0x81);
}

// Only writes into msg; sending is left to the caller. Without a game both name values are 0.
void CNetServer::WriteBaseline(const SObjectState* state, CMsgBuffer* msg)
{
    IGameServer* game = Game();
    const int nameId = game != nullptr ? game->GetObjectNameId(state->m_id) : 0;
    const int nameKind = game != nullptr ? game->GetObjectNameKind(state->m_id) : 0;
    WriteSvcSpawnBaseline(*msg, *state, nameId, nameKind);
}

// Bit 0x80 selects the reliable path, which also reaches clients that are connected but not yet
// spawned; without it only spawned clients get the data, in their datagram. No other bit of flags
// is looked at, so 0x81 acts as 0x80.
void CNetServer::SendBroadcast(int flags)
{
    const bool reliable = (flags & 0x80) != 0;
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection& c = m_pConnections[i];
        if (reliable && (c.m_connState == CONN_CONNECTED || c.m_connState == CONN_SPAWNED))
            c.m_channel.m_message.WriteData(m_broadcast.m_data, m_broadcast.m_curSize);
        else if (!reliable && c.m_connState == CONN_SPAWNED)
            c.m_datagram.WriteData(m_broadcast.m_data, m_broadcast.m_curSize);
    }
    // Emptied even when no client took the message, or it would go out again in front of the next
    // one.
    m_broadcast.Clear();
}
