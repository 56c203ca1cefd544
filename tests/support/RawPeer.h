// A hostile peer of the network server, for soaks: over UDP on 127.0.0.1 it joins as
// the real client does (get_challenge, connect, the join's lines through net's own
// channel, CLC_SpawnClient) and then sends random client messages, damaged
// datagrams and pieces, joining again whenever the server drops it.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace testing_support
{
struct SRawPeerCounts
{
    long long datagramsSent = 0; // out-of-band ones included; a packet's pieces counted from its data
    long long bytesSent = 0;
    long long packetsSent = 0;     // sequenced packets, whole or in pieces
    long long damagedSent = 0;     // cut short, torn apart, mixed up or sent from the stranger
    long long messagesSent = 0;    // client messages inside the packets
    long long badIdsSent = 0;      // messages whose id the server must refuse
    long long packetsAccepted = 0; // sequenced packets of the server that the channel took
    long long joins = 0;           // connections the server accepted
    long long spawns = 0;          // joins that reached CLC_SpawnClient
    long long silences = 0;        // connections given up because the server went quiet
};

class CRawPeer
{
  public:
    // The peer takes the test process's client socket (net's g_sockets), so one
    // peer lives at a time.
    CRawPeer(int serverPort, uint32_t seed, const std::string& name);
    ~CRawPeer();
    CRawPeer(const CRawPeer&) = delete;
    CRawPeer& operator=(const CRawPeer&) = delete;

    // Reads what the server sent, answers the handshake and the join, and once
    // spawned sends one packet of random messages (now and then a damaged one).
    // nowMs: a steady clock in milliseconds.
    void Frame(long long nowMs);

    bool Spawned() const;
    const SRawPeerCounts& Counts() const { return m_counts; }
    int PortTag() const { return m_portTag; }

  private:
    struct SState;
    void StartHandshake(long long nowMs);
    void ReadPackets(long long nowMs);
    void HandleOutOfBand(const char* line, long long nowMs);
    void HandleJoinLines(const uint8_t* data, int length);
    void SendRandom();
    void SendDamaged();
    void SendDatagram(const uint8_t* data, int length, bool fromStranger);
    int TakeHeader(uint8_t* out);

    std::unique_ptr<SState> m_state;
    std::mt19937 m_random;
    std::string m_name;
    int m_portTag = 0;
    SRawPeerCounts m_counts;
};
} // namespace testing_support
