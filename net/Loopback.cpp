// Loopback queues and the network stress test (net_stress, net_stress_delaylocal).
//
// Stress, on packets sent into a loopback queue only:
//   drop     net_stress > 0: one packet in four is thrown away;
//   reverse  net_stress >= 2, packets towards the client: now and then a run of
//            1 to 5 packets is held back and then queued newest first;
//   delay    net_stress_delaylocal != 0: after each queuing the queue gives
//            nothing for 0 to 31 ms of the host timer.
#include "net/Loopback.h"

#include "net/MsgBuffer.h"
#include "net/NetAddress.h"
#include "net/NetSockets.h"
#include "net/NetVars.h"
#include "runtime/HostLink.h"
#include "runtime/Random.h"

#include <cstring>

SLoopback g_loopbacks[2];

namespace
{
constexpr int HOLD_SLOTS = 5;

struct SStressState
{
    int holdCount = 0; // packets still to be held back
    int heldCount = 0;
    SLoopMessage holding[HOLD_SLOTS + 1]; // numbered 1 to 5
    uint32_t delayUntil[2] = {};
    bool delayActive[2] = {};
};
SStressState s_stress;

// The counters run for the life of the program, so they wrap rather than overflow.
int32_t Next(int32_t counter)
{
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

int32_t Waiting(const SLoopback& queue)
{
    return static_cast<int32_t>(static_cast<uint32_t>(queue.send) - static_cast<uint32_t>(queue.get));
}

void StressPrint(const char* text)
{
    HostPrint("%s", text);
}

void Enqueue(int queueIndex, const uint8_t* data, int length)
{
    SLoopback& queue = g_loopbacks[queueIndex];
    SLoopMessage& slot = queue.slots[queue.send & (SLoopback::SLOTS - 1)];
    if (length < 0)
        length = 0;
    if (length > static_cast<int>(sizeof(slot.data)))
        length = sizeof(slot.data);
    std::memcpy(slot.data, data, static_cast<std::size_t>(length));
    slot.length = length;
    queue.send = Next(queue.send);
    if (Waiting(queue) > SLoopback::SLOTS)
        queue.get = static_cast<int32_t>(static_cast<uint32_t>(queue.send) - SLoopback::SLOTS);
}

void StartDelay(int queueIndex)
{
    if (netvars::StressDelayLocal() != 0)
    {
        s_stress.delayUntil[queueIndex] = HostLinkTime() + static_cast<uint32_t>(Random() & 31);
        s_stress.delayActive[queueIndex] = true;
    }
}

bool DelayRunning(int queueIndex)
{
    if (!s_stress.delayActive[queueIndex])
        return false;
    // The difference in 32 bits, so that the timer's wrap does not stop the queue.
    if (static_cast<int32_t>(HostLinkTime() - s_stress.delayUntil[queueIndex]) < 0)
        return true;
    s_stress.delayActive[queueIndex] = false;
    return false;
}
} // namespace

void ClearLoopback()
{
    g_loopbacks[0].get = g_loopbacks[0].send = 0;
    g_loopbacks[1].get = g_loopbacks[1].send = 0;
    s_stress.holdCount = 0;
    s_stress.heldCount = 0;
    s_stress.delayActive[0] = s_stress.delayActive[1] = false;
}

void SendLoopPacket(const SNetAddress*, int socketIndex, const CMsgBuffer* msg)
{
    int queueIndex = (socketIndex ^ 1) & 1;
    if (netvars::Stress() > 0 && (Random() & 4095) > 3071)
    {
        StressPrint("STRESS: packet intentionally dropped");
        return;
    }
    if (socketIndex == NETSOCK_SERVER)
    {
        if (s_stress.holdCount == 0 && netvars::Stress() >= 2 && (Random() & 255) > 207)
        {
            s_stress.holdCount = Random() % HOLD_SLOTS + 1;
            s_stress.heldCount = 0;
            StressPrint("STRESS: started reversing messages");
        }
        if (s_stress.holdCount > 0)
        {
            SLoopMessage& slot = s_stress.holding[s_stress.holdCount];
            std::memcpy(slot.data, msg->m_data, static_cast<std::size_t>(msg->m_curSize));
            slot.length = msg->m_curSize;
            --s_stress.holdCount;
            ++s_stress.heldCount;
            if (s_stress.holdCount != 0)
                return;
            // The slots were filled from the top down, so slot 1 holds the newest.
            for (int i = 1; i <= s_stress.heldCount; ++i)
                Enqueue(queueIndex, s_stress.holding[i].data, s_stress.holding[i].length);
            s_stress.heldCount = 0;
            // The packet that ended the hold goes once more behind the run; the
            // channel drops that copy as a duplicate, and the test keeps it so.
        }
    }
    Enqueue(queueIndex, msg->m_data, msg->m_curSize);
    StartDelay(queueIndex);
}

int GetLoopPacket(SNetAddress* from, int socketIndex, CMsgBuffer* msg)
{
    int queueIndex = socketIndex & 1;
    if (DelayRunning(queueIndex))
        return 0;
    SLoopback& queue = g_loopbacks[queueIndex];
    if (Waiting(queue) <= 0)
        return 0;
    const SLoopMessage& slot = queue.slots[queue.get & (SLoopback::SLOTS - 1)];
    queue.get = Next(queue.get);
    msg->SetData(slot.data, slot.length);
    if (from != nullptr)
        *from = SNetAddress{};
    return 1;
}
