// The network server inside the host: the clients' connections and their
// handshake, the server frame with its rate, the parse of client messages, the
// per-client frames and baselines, the status polls and the join download. It
// reaches Server only through the bound server table of the host link.
#pragma once

#include "net/MsgBuffer.h"
#include "net/NetAddress.h"
#include "net/NetChannel.h"
#include "runtime/ArgList.h"
#include "runtime/BitArray.h"
#include "runtime/ObjectArray.h"
#include "runtime/api/Records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CTimer;
class IGameServer;

enum EClientConnState : int32_t
{
    CONN_FREE = 0,
    CONN_CONNECTED = 2,
    CONN_SPAWNED = 3,
};

// What one server frame sent a client: running positions in the two stores.
struct SClientFrame
{
    int32_t m_objectCount;
    int32_t m_firstObject;
    int32_t m_itemCount;
    int32_t m_firstItem;
};

struct SClientConnection
{
    static constexpr int FRAMES = 16;
    SClientFrame m_frames[FRAMES];
    int32_t m_connState;
    char m_info[260];
    char m_name[260];
    int32_t m_lastAckFrame;
    CMsgBuffer m_datagram;
    CNetChannel m_channel;
    int32_t m_infoCursor;
    // Lines of "broadcast_print" this client may still send now, and when the
    // allowance was last topped up.
    int32_t m_printTokens;
    uint32_t m_printTime;
    // The client's last packet that a packet of ours acknowledged while joining.
    int32_t m_answeredSequence;
};

struct SChallenge
{
    SNetAddress m_address;
    int32_t m_challenge;
    uint32_t m_time;
};

// The object baselines, indexed by object number.
class CObjectStateTable
{
  public:
    explicit CObjectStateTable(int32_t capacity);
    ~CObjectStateTable();
    CObjectStateTable(const CObjectStateTable&) = delete;
    CObjectStateTable& operator=(const CObjectStateTable&) = delete;
    void Grow(int32_t n);
    void Free();
    bool Has(int32_t number) const;
    // Stores the state under its number, growing the table past it.
    void Store(const SObjectState& state);

    SObjectState* m_pStates;
    CBitArray m_present;
    int32_t m_capacity;
};

class CNetServer
{
  public:
    static constexpr int CHALLENGES = 1024;
    static constexpr int FX_CAPACITY = 128;
    static constexpr int RELIABLE_ROOM = 5461;
    static constexpr int DATAGRAM_ROOM = 6144;
    static constexpr int OBJECT_STORE_PER_CLIENT = 4096;
    static constexpr int ITEM_STORE_PER_CLIENT = 16000;
    // A challenge older than this is gone: a peer must ask again.
    static constexpr uint32_t CHALLENGE_LIFETIME_MS = 30000;

    CNetServer();
    virtual ~CNetServer();
    CNetServer(const CNetServer&) = delete;
    CNetServer& operator=(const CNetServer&) = delete;

    // clang-format off
    virtual void Reset();                   // 0
    virtual void ReadPackets();             // 1
    virtual void ConnectionlessPacket();    // 2
    virtual void SendClientMessages();      // 3
    virtual void Frame(CTimer* timer);      // 4
    // clang-format on

    void SpawnServer(int loadSavedGame);
    void Shutdown(const char* text, int reconnect);
    void DropClient(SClientConnection* connection);
    void DropCurrentClient();

    // Connections.
    void SendStatus();
    void SendInfo();
    void SendChallenge();
    void AcceptConnect();
    void ParseClientInfo(SClientConnection* connection);
    void FreeConnections();

    // Client messages.
    void ParseClientMessage(SClientConnection* connection);
    void ParseRFrame(SClientConnection* connection);
    void ParseSpawnClient();

    // Frames and baselines.
    void CollectClientFrame(SClientConnection* connection);
    void WriteClientFrame(SClientConnection* connection, CMsgBuffer* msg);
    void WriteFrameDeltas(const SClientFrame* from, const SClientFrame* to, CMsgBuffer* msg);
    void CreateBaselines();
    void SpawnBaseline(const SObjectState* state);
    void SpawnItemBaseline(const SItemInfo* item);
    void WriteBaseline(const SObjectState* state, CMsgBuffer* msg);
    void SendBroadcast(int flags);

    // Status and world updates.
    void SendClientUpdate(SClientConnection* connection);
    void WriteClientStatus(SClientConnection* connection, CMsgBuffer* datagram);
    void WriteZombies(SClientConnection* connection, CMsgBuffer* datagram);
    void WriteClientInfo(SClientConnection* connection, CMsgBuffer* datagram);
    void WriteClientInfoRecord(CMsgBuffer* msg, int client);
    void WriteClientFX(SClientConnection* connection, CMsgBuffer* datagram);
    void BroadcastWorldUpdates();
    void QueueClientFX(const SClientFX* fx);
    void BroadcastStatusString(const char* text);
    void BroadcastPrint(const char* text);
    // "broadcast_print" as a console line: from a client, with its name in front
    // and within its allowance; typed at the server, as it stands.
    void ClientBroadcastPrint(const char* text);
    void NotifyShutdown(const char* text, int reconnect);

    // The join download.
    void SendGameStatus();
    void FetchSyncCVars(CArgList* args);
    void FetchSounds(CArgList* args);
    void FetchBaselines(CArgList* args);
    void FetchItemBaselines(CArgList* args);
    void FetchQuestsBaselines(CArgList* args);

    // The demo file of "rec_demo" and "play_demo": the previous one is closed.
    void SetDemoFile(std::FILE* file);

    int ClientNumber(const SClientConnection* connection) const
    {
        return static_cast<int>(connection - m_pConnections);
    }
    int MaxClients() const { return m_maxClients; }
    bool AnySpawned() const;
    // Milliseconds from now until the next server frame is due (0: due now).
    int MsUntilNextFrame(uint32_t now) const;

    float m_lastFrameTime;
    SNetAddress m_from;
    CMsgBuffer m_netMessage;
    int32_t m_bInitialized;
    SClientConnection* m_pConnections;
    int32_t m_acceptedCount;
    int32_t m_spawnCount;
    SChallenge m_challenges[CHALLENGES];
    int32_t m_serverState;
    CMsgBuffer m_broadcast;
    int32_t m_frameNum;
    CObjectStateTable m_objectBaselines;
    SObjectState* m_pObjectStore;
    int32_t m_objectStoreSize;
    int32_t m_objectStoreNext;
    CObjectArray<SItemInfo> m_itemBaselines;
    SItemInfo* m_pItemStore;
    int32_t m_itemStoreSize;
    int32_t m_itemStoreNext;
    CObjectArray<SDiaryQuest> m_questBaselines;
    SClientConnection* m_pCl;
    SClientFX m_fx[FX_CAPACITY];
    int32_t m_fxCount;
    int32_t m_fxCapacity;
    std::FILE* m_demoFile;

  private:
    IGameServer* Game() const;
    bool FetchStart(const char* trace, CArgList* args, int* start);
    void StoreItemBaseline(const SItemInfo& item);
    void FreeItemBaselines();
    void TransmitNotice(CMsgBuffer* notice);
    // Room for one of the world's lists; null when the memory manager refuses.
    void* WorldBlock(std::size_t bytes);

    CArgList m_args;
    int32_t m_maxClients;
    SObjectState m_frameStates[256];
    CObjectArray<SItemInfo> m_frameItems; // what the server object lists for one client
    void* m_pWorldBlock = nullptr;
    std::size_t m_worldBlockSize = 0;
};

extern CNetServer* g_pNetServer;

// The name registry's sinks: a new sound, and a replicated variable while the
// server runs, go reliably to every client of the network server.
void BroadcastRegisteredSound(const CMsgBuffer& message);
void BroadcastSyncedVar(const CMsgBuffer& message);

// Where the frame's deltas and baselines are measured from.
extern const SObjectState g_nullObjectState;
extern const SItemInfo g_nullItemInfo;
