// The network client inside the host: it connects to the local or a remote
// server, runs the handshake, keeps the channel, hands the server's messages to
// the client library and sends the client's commands. A server that sends what
// the client cannot take loses the connection; the program goes on.
#pragma once

#include "net/MsgBuffer.h"
#include "net/NetAddress.h"
#include "net/NetChannel.h"
#include "runtime/api/Records.h"

#include <cstdint>

class CArgList;
class CTimer;
class CCVar;

enum ENetClientState : int32_t
{
    NETCL_DISCONNECTED = 1,
    NETCL_CONNECTING = 2,
    NETCL_CONNECTED = 3,
    NETCL_ACTIVE = 4,
};

struct SReceivedFrame
{
    int32_t m_valid;
    int32_t m_objectCount;
    int32_t m_itemCount;
    int32_t m_serverFrame;
    int32_t m_deltaFrame;
    int32_t m_firstObject;
    int32_t m_firstItem;
};

class CNetClient
{
  public:
    static constexpr int FRAMES = 16;
    static constexpr int STORE = 16384;
    static constexpr int MAX_LOCATION_NAME = 117;
    // A last attempt this far back lets the next frame ask for a challenge: a
    // value of 0 would wait out cl_reconnecttime in the first seconds of a run.
    static constexpr float RETRY_AT_ONCE = -9999.0f;

    CNetClient();
    virtual ~CNetClient();
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;

    // clang-format off
    virtual void Reset();                  // 0
    virtual void ReadPackets();            // 1
    virtual void ConnectionlessPacket();   // 2
    virtual void SendCommands();           // 3
    virtual void Frame(CTimer* timer);     // 4
    // clang-format on

    void Connect(const char* name);
    void Disconnect();
    void RetryConnect();
    void SendConnect();
    void ForwardCommand(CArgList* args);
    void SendSpawnClient(CArgList* args);
    void SendGetInfo();

    // The messages of an accepted packet; what the client does not take ends the
    // connection (the reason is printed).
    void ParseServerPacket();
    // Raises CException on what it does not take.
    void ParseServerMessage();
    void ParseFrame();
    void ParsePacketEntities(const SReceivedFrame* old, SReceivedFrame* frame);
    void DeltaObject(SReceivedFrame* frame, int number, const SObjectState* base, const int* bits);
    bool DeltaItem(SReceivedFrame* frame, int number, const SItemInfo* base, const int* bits);
    void OnServerInfo();
    void WriteClientCommands(CMsgBuffer* datagram);
    void WriteInputCommand(CMsgBuffer* datagram);
    void WriteRoleChanges(CMsgBuffer* msg, const SRoleData* data);
    void ClearGameState();

    float m_time;
    SNetAddress m_from;
    CMsgBuffer m_incoming;
    uint32_t m_trafficTime;
    int32_t m_trafficBytes;
    int32_t m_state;
    int32_t m_frameCount;
    char m_serverName[260];
    // The address of the last server name resolved: packets that anyone may send
    // are checked against it without asking the resolver again.
    char m_resolvedName[260] = {};
    SNetAddress m_resolvedAddress{};
    bool m_resolved = false;
    float m_lastRetry;
    int32_t m_challenge;
    int32_t m_clientNumber;
    int32_t m_timeoutCount;
    CNetChannel m_channel;
    SReceivedFrame m_currentFrame;
    SReceivedFrame m_frames[FRAMES];
    SObjectState* m_objectStates; // STORE entries
    int32_t m_objectStoreNext;
    SItemInfo* m_itemStates; // STORE entries, each owning its special list
    int32_t m_itemStoreNext;

    CCVar* m_pReconnectTime;
    CCVar* m_pTimeout;

  private:
    // The server sent what this client does not take: the connection ends.
    void Refuse(const char* reason);
    // Where the connect request went: only that address may answer.
    bool FromServer();
    void HandleStuffText(const char* line);
    void HandleSyncCVar(const char* name, const char* value);
    void HandleSoundString(const char* text);
    void HandleGameStatus();

    bool m_refused;
};

extern CNetClient* g_pNetClient;

// A name the server may give as its location: one path component of at most
// 117 characters, without separators, drive marks or "..".
bool IsPlainLocationName(const char* name);
