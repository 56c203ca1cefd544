// The soak's hostile peer: net's own channel, socket layer and message writers for
// everything a real client sends, and a few lines of its own for what no real
// client sends (a packet cut short, torn into pieces that come apart or from a
// second socket, or replayed).
//
// Join: "get_challenge" -> "challenge N" -> "connect 2 <tag> N name "<name>"" ->
// "client_connect" -> reliable "new <name>"; every "cmd <line>" the server stuffs
// goes back as the line, "load_all <spawn> <client>" as CLC_SpawnClient. The join's
// lines are found by their bytes (SVC_StuffText and the text) instead of parsing
// every server message, which a hostile peer has no need of.
#include "RawPeer.h"

#include "net/ClcMessages.h"
#include "net/MsgBuffer.h"
#include "net/NetChannel.h"
#include "net/NetSockets.h"
#include "net/NetVars.h"
#include "net/OutOfBand.h"
#include "net/PackedRecords.h"
#include "net/PacketHeader.h"
#include "net/Protocol.h"
#include "runtime/ArgList.h"
#include "runtime/CVar.h"
#include "runtime/api/Records.h"
#include "runtime/api/RoleWords.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace netpacket;

namespace testing_support
{
namespace
{
enum EPeerState
{
    PEER_IDLE,
    PEER_CHALLENGING, // asked for a challenge, or sent the connect request
    PEER_JOINING,     // the channel runs, the join's lines go back and forth
    PEER_SPAWNED,
};

constexpr long long RETRY_MS = 300;
constexpr long long JOIN_SILENCE_MS = 3000;
constexpr long long PLAY_SILENCE_MS = 800;
constexpr int ITEM_PAYLOAD_ROOM = 1440;

using Bytes = std::vector<uint8_t>;
} // namespace

struct CRawPeer::SState
{
    EPeerState state = PEER_IDLE;
    SNetAddress server;
    plat::SocketHandle stranger = 0; // a second socket, for pieces from another sender
    CNetChannel channel;
    CMsgBuffer incoming;
    std::unique_ptr<CCVar> portVar;
    CCVar* previousPortVar = nullptr;
    int challenge = 0;
    int spawnCount = 0;
    long long lastHeard = 0;
    long long lastRetry = -1000000;
    std::string lastJoinLine;
    std::vector<Bytes> heldPieces; // pieces of one packet that go a frame later
};

CRawPeer::CRawPeer(int serverPort, uint32_t seed, const std::string& name)
    : m_state(std::make_unique<SState>()), m_random(seed), m_name(name)
{
    SState& s = *m_state;
    plat::SocketsStartup();
    g_sockets[NETSOCK_CLIENT] = OpenSocket("127.0.0.1", -1);
    plat::SSockAddr bound;
    plat::GetSocketAddress(g_sockets[NETSOCK_CLIENT], &bound);
    m_portTag = NetPortToHost(bound.port);
    // The channel writes net_port's value as the port tag: the socket's own port,
    // as a client on its configured port sends it.
    s.portVar = std::make_unique<CCVar>("net_port", m_portTag, 0u);
    s.previousPortVar = net_port;
    net_port = s.portVar.get();
    s.stranger = OpenSocket("127.0.0.1", -1);
    if (!s.server.FromString(("127.0.0.1:" + std::to_string(serverPort)).c_str()))
        throw std::runtime_error("the server's address does not resolve");
    s.incoming.Init(CMsgBuffer::MAX_SIZE);
}

CRawPeer::~CRawPeer()
{
    SState& s = *m_state;
    plat::CloseSocket(g_sockets[NETSOCK_CLIENT]);
    g_sockets[NETSOCK_CLIENT] = 0;
    plat::CloseSocket(s.stranger);
    net_port = s.previousPortVar;
}

bool CRawPeer::Spawned() const
{
    return m_state->state == PEER_SPAWNED;
}

void CRawPeer::SendDatagram(const uint8_t* data, int length, bool fromStranger)
{
    SState& s = *m_state;
    plat::SSockAddr to;
    s.server.ToSockaddr(&to);
    plat::SendDatagram(fromStranger ? s.stranger : g_sockets[NETSOCK_CLIENT], data, length, to);
    ++m_counts.datagramsSent;
    m_counts.bytesSent += length;
}

void CRawPeer::StartHandshake(long long nowMs)
{
    SState& s = *m_state;
    s.state = PEER_CHALLENGING;
    s.lastRetry = nowMs;
    s.heldPieces.clear();
    SendOutOfBandPrint(NETSOCK_CLIENT, &s.server, "%s", "get_challenge\n");
    ++m_counts.datagramsSent;
}

void CRawPeer::Frame(long long nowMs)
{
    SState& s = *m_state;
    ReadPackets(nowMs);
    switch (s.state)
    {
    case PEER_IDLE:
        StartHandshake(nowMs);
        break;
    case PEER_CHALLENGING:
        if (nowMs - s.lastRetry >= RETRY_MS)
            StartHandshake(nowMs);
        break;
    case PEER_JOINING:
    case PEER_SPAWNED:
    {
        const long long silence = s.state == PEER_JOINING ? JOIN_SILENCE_MS : PLAY_SILENCE_MS;
        if (nowMs - s.lastHeard > silence || s.channel.m_fatalError)
        {
            // Dropped, or the server went on to another level: join again.
            ++m_counts.silences;
            StartHandshake(nowMs);
            break;
        }
        // The pieces held back from the last frame go now, behind newer packets.
        for (const Bytes& piece : s.heldPieces)
            SendDatagram(piece.data(), static_cast<int>(piece.size()), false);
        s.heldPieces.clear();
        if (s.state == PEER_SPAWNED)
            SendRandom();
        else
        {
            CMsgBuffer empty;
            empty.Init(CMsgBuffer::MAX_SIZE);
            s.channel.Transmit(&empty);
            ++m_counts.packetsSent;
            ++m_counts.datagramsSent;
        }
        break;
    }
    }
}

void CRawPeer::ReadPackets(long long nowMs)
{
    SState& s = *m_state;
    SNetAddress from;
    while (GetNetPacket(&from, NETSOCK_CLIENT, &s.incoming))
    {
        if (!from.Equals(s.server))
            continue;
        if (IsOutOfBand(s.incoming))
        {
            const char* line = ReadOutOfBandLine(s.incoming);
            HandleOutOfBand(line != nullptr ? line : "", nowMs);
            continue;
        }
        if (s.state != PEER_JOINING && s.state != PEER_SPAWNED)
            continue;
        if (s.incoming.m_curSize < BASE_HEADER || !s.channel.Process(&s.incoming))
            continue;
        ++m_counts.packetsAccepted;
        s.lastHeard = nowMs;
        HandleJoinLines(s.incoming.m_data + s.incoming.m_readCount, s.incoming.BytesLeft());
    }
}

void CRawPeer::HandleOutOfBand(const char* line, long long nowMs)
{
    SState& s = *m_state;
    CArgList args;
    args.Parse(line);
    if (args.m_count < 1 || s.state != PEER_CHALLENGING)
        return;
    const std::string command = args.GetString(0);
    if (command == "challenge")
    {
        s.challenge = args.GetInt(1);
        SendOutOfBandPrint(NETSOCK_CLIENT, &s.server, "connect %i %i %i name \"%s\"\n", PROTOCOL_VERSION,
                           m_portTag, s.challenge, m_name.c_str());
        ++m_counts.datagramsSent;
    }
    else if (command == "client_connect")
    {
        s.channel.Setup(NETSOCK_CLIENT, s.server, 28001);
        WriteClcStringCmd(s.channel.m_message, ("new " + m_name).c_str());
        s.state = PEER_JOINING;
        s.lastHeard = nowMs;
        s.lastJoinLine.clear();
        ++m_counts.joins;
    }
}

void CRawPeer::HandleJoinLines(const uint8_t* data, int length)
{
    SState& s = *m_state;
    for (int at = 0; at + 1 < length; ++at)
    {
        if (data[at] != SVC_StuffText)
            continue;
        const char* text = reinterpret_cast<const char*>(data + at + 1);
        const int room = length - at - 1;
        const bool cmd = room > 4 && std::memcmp(text, "cmd ", 4) == 0;
        const bool loadAll = room > 9 && std::memcmp(text, "load_all ", 9) == 0;
        if (!cmd && !loadAll)
            continue;
        const void* end = std::memchr(text, 0, static_cast<std::size_t>(room));
        if (end == nullptr)
            continue;
        std::string line(text, static_cast<const char*>(end));
        at += static_cast<int>(line.size());
        // A block the server sent again would repeat the step.
        if (line == s.lastJoinLine)
            continue;
        s.lastJoinLine = line;
        if (cmd)
        {
            WriteClcStringCmd(s.channel.m_message, line.c_str() + 4);
            continue;
        }
        CArgList args;
        args.Parse(line.c_str());
        s.spawnCount = args.GetInt(1);
        SRoleData data;
        PrepareRoleData(&data);
        for (int i = ROLE_STRENGTH; i < ROLE_STRENGTH + int{ATTRIBUTE_COUNT}; ++i)
            data.m_words[i] = 10;
        WriteClcSpawnClient(s.channel.m_message, s.spawnCount, data);
        if (s.state != PEER_SPAWNED)
            ++m_counts.spawns;
        s.state = PEER_SPAWNED;
    }
}

namespace
{
int Pick(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

std::string RandomText(std::mt19937& random, int length)
{
    std::string text(static_cast<std::size_t>(length), ' ');
    for (char& c : text)
        c = static_cast<char>(Pick(random, 0x21, 0x7e));
    return text;
}

// A coordinate on the demo's levels mostly, now and then anywhere a short holds.
int RandomCoordinate(std::mt19937& random)
{
    return Pick(random, 0, 9) < 7 ? Pick(random, -20, 520) : Pick(random, -32768, 32767);
}

// One random message that leaves the packet parseable behind it, or, when
// lastOnly, one that claims more bytes than the packet holds.
void WriteRandomMessage(CMsgBuffer& msg, std::mt19937& random, int spawnCount, bool lastOnly)
{
    if (lastOnly)
    {
        // A length past the end of the packet.
        msg.WriteByte(Pick(random, 0, 1) != 0 ? CLC_ItemTransaction : CLC_ItemUsing);
        msg.WriteShort(Pick(random, 100, 0xffff));
        const int bytes = Pick(random, 0, 60);
        for (int i = 0; i < bytes; ++i)
            msg.WriteByte(Pick(random, 0, 255));
        return;
    }
    switch (Pick(random, 0, 19))
    {
    case 0:
        msg.WriteByte(CLC_Nop);
        break;
    case 1:
    case 2:
    {
        static const char* const kLines[] = {
            "broadcast_print ",     "fetch_sync_svars ",     "fetch_sounds ", "fetch_baselines ",
            "fetch_itembaselines ", "fetch_questbaselines ", "ch_money 999 ", "new "};
        std::string line = kLines[Pick(random, 0, 7)];
        const int kind = Pick(random, 0, 2);
        if (kind == 0)
            line += RandomText(random, CMsgBuffer::MAX_STRING - static_cast<int>(line.size()));
        else if (kind == 1)
            line += std::to_string(Pick(random, 0, 1) ? spawnCount : Pick(random, -5, 100000)) + " " +
                    std::to_string(Pick(random, -10, 5000));
        else
            line += RandomText(random, Pick(random, 0, 40));
        WriteClcStringCmd(msg, line.c_str());
        break;
    }
    case 3:
    case 4:
    case 5:
    {
        // Clicks inside and outside the grid, and any other event.
        const int type = Pick(random, 0, 2) != 0 ? 1 : Pick(random, 0, 40);
        WriteClcInputCmd(msg, type, RandomCoordinate(random), RandomCoordinate(random),
                         Pick(random, 0, 3) != 0 ? Pick(random, -1, 300)
                                                 : Pick(random, INT32_MIN, INT32_MAX));
        break;
    }
    case 6:
    {
        SClcRFrame frame{Pick(random, 0, 255),
                         {Pick(random, -32768, 32767), Pick(random, -32768, 32767)},
                         {Pick(random, -32768, 32767), Pick(random, -32768, 32767)}};
        WriteClcRFrame(msg, frame);
        break;
    }
    case 7:
        WriteClcAckFrame(msg, Pick(random, 0, 1) != 0 ? Pick(random, -2, 100000)
                                                      : Pick(random, INT32_MIN, INT32_MAX));
        break;
    case 8:
        if (Pick(random, 0, 1) != 0)
            WriteClcDlgClick(msg, Pick(random, -3, 50));
        else
            WriteClcDlgAck(msg, Pick(random, INT32_MIN, INT32_MAX));
        break;
    case 9:
    case 10:
    {
        // Item payloads up to the room the server keeps, and beyond it.
        const int length =
            Pick(random, 0, 3) != 0 ? Pick(random, 0, ITEM_PAYLOAD_ROOM) : Pick(random, 1441, 2400);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(Pick(random, 0, 255));
        // Records of small ids now and then, so that some name real items.
        for (std::size_t i = 0; i + 4 < bytes.size(); i += 13)
            if (Pick(random, 0, 1) != 0)
                bytes[i + 1] = bytes[i + 2] = bytes[i + 3] = 0;
        WriteClcItemPayload(msg, Pick(random, 0, 1) != 0 ? CLC_ItemTransaction : CLC_ItemUsing, bytes.data(),
                            length);
        break;
    }
    case 11:
        if (Pick(random, 0, 1) != 0)
            WriteClcWearQuery(msg);
        else
            WriteClcByte(msg, Pick(random, CLC_GameState, CLC_CurrentImpact), Pick(random, 0, 255));
        break;
    case 12:
    case 13:
    {
        SRoleData data;
        PrepareRoleData(&data);
        for (int32_t& word : data.m_words)
            word = Pick(random, 0, 3) != 0 ? Pick(random, -5, 120) : Pick(random, INT32_MIN, INT32_MAX);
        if (Pick(random, 0, 1) != 0)
            WriteClcRoleDataUpdate(msg, data);
        else
            WriteClcRoleChanges(msg, data);
        break;
    }
    case 14:
        WriteClcClientMode(msg, Pick(random, 0, 255), Pick(random, -2, 1000));
        break;
    case 15:
        WriteClcTransferAll(msg, Pick(random, 0, 255), Pick(random, -2, 300), Pick(random, -2, 300));
        break;
    case 16:
    {
        SAdvancedCommand command{Pick(random, 0, 255), Pick(random, -2, 3000), Pick(random, -2, 3000),
                                 Pick(random, -32768, 32767), Pick(random, -32768, 32767)};
        WriteClcAdvancedCommand(msg, command);
        break;
    }
    case 17:
    {
        SRoleData data;
        PrepareRoleData(&data);
        WriteClcSpawnClient(msg, Pick(random, 0, 1) != 0 ? spawnCount : Pick(random, INT32_MIN, INT32_MAX),
                            data);
        break;
    }
    default:
        WriteClcInputCmd(msg, 1, RandomCoordinate(random), RandomCoordinate(random), 0);
        break;
    }
}
} // namespace

int CRawPeer::TakeHeader(uint8_t* out)
{
    // What the channel itself would write for its next packet; the sequence is
    // spent, so the channel's own packets stay in order behind it.
    CNetChannel& c = m_state->channel;
    const uint32_t sequence = static_cast<uint32_t>(c.m_outgoingSequence);
    c.m_outgoingSequence = static_cast<int32_t>(sequence + 1u);
    StoreU32(out, (sequence & IP_SEQUENCE_MASK) << IP_SEQUENCE_SHIFT);
    StoreU32(out + 4, (static_cast<uint32_t>(c.m_incomingSequence) & SEQUENCE_MASK) |
                          (c.m_announceReliable ? RELIABLE_BIT : 0u));
    int at = BASE_HEADER;
    if (c.m_announceReliable)
    {
        StoreU32(out + at, static_cast<uint32_t>(c.m_incomingReliableSequence));
        at += REL_ACK_SIZE;
    }
    out[at] = static_cast<uint8_t>(m_portTag);
    out[at + 1] = static_cast<uint8_t>(m_portTag >> 8);
    return at + PORT_TAG_SIZE;
}

void CRawPeer::SendRandom()
{
    SState& s = *m_state;
    if (Pick(m_random, 0, 24) == 0)
    {
        SendDamaged();
        return;
    }
    CMsgBuffer datagram;
    datagram.Init(CMsgBuffer::MAX_SIZE);
    const int count = Pick(m_random, 0, 5) == 0 ? Pick(m_random, 4, 12) : Pick(m_random, 1, 3);
    for (int i = 0; i < count && datagram.m_curSize < 5000; ++i)
    {
        WriteRandomMessage(datagram, m_random, s.spawnCount, false);
        ++m_counts.messagesSent;
    }
    const int ending = Pick(m_random, 0, 999);
    if (ending < 3)
    {
        // What the server must refuse, dropping this peer alone: an id outside the
        // protocol, a line longer than a string may be (its rest reads as ids), or
        // a click whose fields stop short, so that the messages behind it are read
        // from the wrong byte.
        if (ending == 0)
            datagram.WriteByte(Pick(m_random, 0, 1) != 0 ? CLC_Bad
                                                         : Pick(m_random, CLC_SpawnClient + 1, 255));
        else if (ending == 1)
            WriteClcStringCmd(
                datagram, ("broadcast_print " + RandomText(m_random, Pick(m_random, 2100, 3000))).c_str());
        else
        {
            datagram.WriteByte(CLC_InputCmd);
            datagram.WriteByte(1);
            datagram.WriteShort(RandomCoordinate(m_random));
            for (int i = 0; i < 3; ++i)
                WriteRandomMessage(datagram, m_random, s.spawnCount, false);
        }
        ++m_counts.badIdsSent;
        ++m_counts.messagesSent;
    }
    else if (ending < 100)
    {
        WriteRandomMessage(datagram, m_random, s.spawnCount, true);
        ++m_counts.messagesSent;
    }
    if (datagram.m_overflowed)
        datagram.Clear();
    // Now and then a line goes reliably too, as the real client's commands do.
    if (Pick(m_random, 0, 9) == 0 && s.channel.m_message.m_curSize < 1000)
        WriteClcStringCmd(s.channel.m_message, ("broadcast_print " + RandomText(m_random, 300)).c_str());
    s.channel.Transmit(&datagram);
    ++m_counts.packetsSent;
    // The pieces of the data; a reliable block riding along may add one.
    m_counts.datagramsSent += 1 + datagram.m_curSize / (FRAGMENT_SIZE - MAX_HEADER);
    m_counts.bytesSent += datagram.m_curSize;
}

void CRawPeer::SendDamaged()
{
    SState& s = *m_state;
    ++m_counts.damagedSent;
    ++m_counts.packetsSent;
    CMsgBuffer payload;
    payload.Init(CMsgBuffer::MAX_SIZE);
    const bool large = Pick(m_random, 0, 1) != 0;
    while (payload.m_curSize < (large ? Pick(m_random, 1100, 6000) : Pick(m_random, 1, 600)))
    {
        WriteRandomMessage(payload, m_random, s.spawnCount, false);
        ++m_counts.messagesSent;
    }
    if (payload.m_overflowed)
        payload.Clear();

    uint8_t header[MAX_HEADER];
    const int headerSize = TakeHeader(header);
    const int room = FRAGMENT_SIZE - headerSize;
    std::vector<Bytes> pieces;
    for (int taken = 0, index = 0; index < MAX_FRAGMENTS && (taken < payload.m_curSize || index == 0);
         ++index)
    {
        const int chunk = std::min(room, payload.m_curSize - taken);
        Bytes piece(header, header + headerSize);
        piece[0] |= static_cast<uint8_t>(index);
        piece.insert(piece.end(), payload.m_data + taken, payload.m_data + taken + chunk);
        taken += chunk;
        pieces.push_back(std::move(piece));
    }
    pieces.back()[0] |= FRAGMENT_LAST_BIT;

    switch (Pick(m_random, 0, 7))
    {
    case 0:
    {
        // Cut short anywhere, the header included.
        Bytes& first = pieces.front();
        first.resize(static_cast<std::size_t>(Pick(m_random, 0, static_cast<int>(first.size()) - 1)));
        SendDatagram(first.data(), static_cast<int>(first.size()), false);
        break;
    }
    case 1:
        // Every piece, last first: the packet is whole all the same.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            SendDatagram(it->data(), static_cast<int>(it->size()), false);
        break;
    case 2:
    {
        // Torn across two frames: the first half now, the rest behind the next
        // packets. Neither half may be joined with anything else.
        const std::size_t now = pieces.size() / 2;
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            if (i < now)
                SendDatagram(pieces[i].data(), static_cast<int>(pieces[i].size()), false);
            else
                s.heldPieces.push_back(pieces[i]);
        }
        break;
    }
    case 3:
    {
        // One piece comes from a second socket of this machine, with this peer's
        // tag: the packet is not whole for either sender.
        const std::size_t odd =
            static_cast<std::size_t>(Pick(m_random, 0, static_cast<int>(pieces.size()) - 1));
        for (std::size_t i = 0; i < pieces.size(); ++i)
            SendDatagram(pieces[i].data(), static_cast<int>(pieces[i].size()), i == odd);
        break;
    }
    case 4:
    {
        // Pieces missing, doubled or renumbered.
        for (Bytes& piece : pieces)
        {
            const int fate = Pick(m_random, 0, 9);
            if (fate == 0)
                continue;
            if (fate == 1 && Pick(m_random, 0, 3) == 0)
                piece[0] =
                    static_cast<uint8_t>((piece[0] & ~0x0fu) | static_cast<uint8_t>(Pick(m_random, 0, 15)));
            SendDatagram(piece.data(), static_cast<int>(piece.size()), false);
            if (fate == 2)
                SendDatagram(piece.data(), static_cast<int>(piece.size()), false);
        }
        break;
    }
    case 5:
    {
        // Runts and a datagram longer than any piece.
        Bytes junk(static_cast<std::size_t>(Pick(m_random, 0, 1) != 0 ? Pick(m_random, 0, 9)
                                                                      : Pick(m_random, 1025, 1500)));
        for (uint8_t& b : junk)
            b = static_cast<uint8_t>(Pick(m_random, 0, 255));
        if (junk.size() >= 10)
            std::memcpy(junk.data(), header, static_cast<std::size_t>(headerSize));
        SendDatagram(junk.data(), static_cast<int>(junk.size()), false);
        break;
    }
    case 6:
    {
        // An old packet again, and one from far ahead.
        Bytes replay = pieces.front();
        const uint32_t w1 = LoadU32(replay.data());
        StoreU32(
            replay.data(),
            (w1 & 0x8000000fu) |
                ((w1 - (static_cast<uint32_t>(Pick(m_random, 1, 50)) << IP_SEQUENCE_SHIFT)) & 0x7ffffff0u));
        SendDatagram(replay.data(), static_cast<int>(std::min<std::size_t>(replay.size(), FRAGMENT_SIZE)),
                     false);
        StoreU32(replay.data(),
                 (w1 & 0x8000000fu) |
                     ((w1 + (static_cast<uint32_t>(Pick(m_random, 5000, 100000)) << IP_SEQUENCE_SHIFT)) &
                      0x7ffffff0u));
        SendDatagram(replay.data(), static_cast<int>(std::min<std::size_t>(replay.size(), FRAGMENT_SIZE)),
                     false);
        break;
    }
    default:
    {
        // Out-of-band nonsense: lines the handshake knows with bad fields, and long ones.
        static const char* const kLines[] = {"connect 3 1 2 name \"x\"\n",
                                             "connect 2 1 1 name \"x\"\n",
                                             "get_info 2\n",
                                             "get_status\n",
                                             "ping\n",
                                             "ack\n"};
        std::string line = Pick(m_random, 0, 2) != 0 ? kLines[Pick(m_random, 0, 5)]
                                                     : RandomText(m_random, Pick(m_random, 1, 1000));
        SendOutOfBandPrint(NETSOCK_CLIENT, &s.server, "%s", line.c_str());
        ++m_counts.datagramsSent;
        break;
    }
    }
}
} // namespace testing_support
