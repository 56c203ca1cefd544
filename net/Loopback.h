// The two in-process queues that carry packets between the client and the server
// of one process, and the stress test that damages that traffic on request.
#pragma once

#include <cstdint>

class CMsgBuffer;
struct SNetAddress;

struct SLoopMessage
{
    uint8_t data[8192];
    int32_t length;
};

struct SLoopback
{
    static constexpr int SLOTS = 4;
    SLoopMessage slots[SLOTS];
    int32_t get;  // packets read so far
    int32_t send; // packets written so far
};

// Indexed by the socket index that reads the queue.
extern SLoopback g_loopbacks[2];

void ClearLoopback();
// A packet sent on index s goes into queue s XOR 1; a fifth unread packet pushes
// out the oldest.
void SendLoopPacket(const SNetAddress* to, int socketIndex, const CMsgBuffer* msg);
int GetLoopPacket(SNetAddress* from, int socketIndex, CMsgBuffer* msg);
