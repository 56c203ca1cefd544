// The fakes of the network server and client tests.
#include "NetFakes.h"

#include <algorithm>

#include "NetFixture.h"
#include "net/NetAddress.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "runtime/ArgList.h"
#include "runtime/Services.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nettest
{
namespace
{
// Text past 2047 characters is cut to fit the buffer. The caller keeps ownership of the va_list:
// it must start it before the call and end it afterwards.
std::string Vformat(const char* format, va_list args)
{
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

// compare looks at no more than the prefix's length of each line, so a shorter line simply
// differs. Numbers are matched as text: "RemoveItem 1" also counts "RemoveItem 12".
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

SServerApi s_server{};
// PrintToWorld is a plain function without a context argument, so it finds the living world
// through this pointer.
CNetWorld* s_world = nullptr;

// A print that comes while no world exists is formatted and then dropped.
void PrintToWorld(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Vformat(format, args);
    va_end(args);
    if (s_world != nullptr)
        s_world->m_printed.push_back(text);
}
} // namespace

SServerApi& TestServer()
{
    return s_server;
}

// The whole line must be equal, unlike the prefix counts.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
    {
        if (line == text)
            return true;
    }
    return false;
}

void CFakeGameServer::Record(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_calls.push_back(Vformat(format, args));
    va_end(args);
}

bool CFakeGameServer::Called(const std::string& line) const
{
    return Contains(m_calls, line);
}

int CFakeGameServer::Count(const std::string& prefix) const
{
    return CountPrefix(m_calls, prefix);
}

// Writes one id for each entry without a bound, so the caller's array must have room for all of
// m_zombies.
int32_t CFakeGameServer::ListZombieObjects(int32_t* ids)
{
    int n = 0;
    for (int32_t id : m_zombies)
        ids[n++] = id;
    return n;
}

// Gives states in ascending id order, as the map keeps them, and the same ones for each client. At
// most 256 are written and counted: with 300 objects the first 256 go out and 256 is returned.
int32_t CFakeGameServer::GetObjectStates(int32_t, SObjectState* out)
{
    int n = 0;
    for (const auto& [id, state] : m_objects)
    {
        if (n < 256)
            out[n++] = state;
    }
    return n;
}

SObjectState* CFakeGameServer::GetObjectState(int32_t id)
{
    auto it = m_objects.find(id);
    return it != m_objects.end() ? &it->second : nullptr;
}

// upper_bound looks for an id strictly greater, so the given id need not exist. With objects 3 and
// 7, asking after 3 or 4 gives 7, and asking after 7 gives -1.
int32_t CFakeGameServer::GetNextObjectId(int32_t id)
{
    auto it = m_objects.upper_bound(id);
    return it != m_objects.end() ? it->first : -1;
}

// A client without an entry in m_clientNames gives 0 and leaves the record untouched. The person
// id is derived so that it differs from the client number: client 2 gets 12.
int32_t CFakeGameServer::GetClientInfo(int32_t client, SClientInfo* out)
{
    auto it = m_clientNames.find(client);
    if (it == m_clientNames.end())
        return 0;
    out->m_name.Assign(it->second.c_str());
    out->m_personId = client + 10;
    return 1;
}

// With a null buffer only the count comes back, so a caller can ask for the size first and fetch
// afterwards.
int32_t CFakeGameServer::GetQuestBaselines(SDiaryQuest* buffer)
{
    if (buffer != nullptr)
    {
        for (std::size_t i = 0; i < m_quests.size(); ++i)
            buffer[i] = m_quests[i];
    }
    return static_cast<int32_t>(m_quests.size());
}

// The answer is a length in bytes, or 0 when m_gameTime is off. A null pointer asks for the length
// alone.
int32_t CFakeGameServer::GetGameTimeSync(SGameTimeSync* out)
{
    if (!m_gameTime)
        return 0;
    if (out != nullptr)
    {
        // Cleared first, so that the fields not set here have a known value when the record is
        // sent or compared.
        std::memset(out, 0, sizeof(*out));
        out->m_year = 1234;
    }
    return static_cast<int32_t>(sizeof(SGameTimeSync));
}

// Returns bytes, not entries: three ids give 12. A null pointer asks for the length alone.
int32_t CFakeGameServer::GetItemZombies(int32_t* out)
{
    if (out != nullptr)
        std::copy(m_itemZombies.begin(), m_itemZombies.end(), out);
    return static_cast<int32_t>(m_itemZombies.size() * 4);
}

// Items are placed by their position in m_items, not by their own number.
int32_t CFakeGameServer::BuildItemList(int32_t, CObjectArray<SItemInfo>* list)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        list->SetObject(static_cast<uint32_t>(i), m_items[i]);
    return static_cast<int32_t>(m_items.size());
}

// The slot is checked against the table before it is used as an index. A negative item number
// marks an empty slot, which answers 0 like a slot out of range.
int32_t CFakeGameServer::GetItemBaseline(int32_t, int32_t slot, SItemInfo* out)
{
    if (slot < 0 || slot >= static_cast<int32_t>(m_itemSlots.size()) || m_itemSlots[slot].m_number < 0)
        return 0;
    *out = m_itemSlots[slot];
    return 1;
}

void CFakeClientGame::Record(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_calls.push_back(Vformat(format, args));
    va_end(args);
}

int CFakeClientGame::Count(const std::string& prefix) const
{
    return CountPrefix(m_calls, prefix);
}

// The event is reset first, so an empty queue yields a default event and not what the caller had
// there before. Queued events come out oldest first, one per call.
void CFakeClientGame::GetInputEvent(SInputEvent* out)
{
    *out = SInputEvent{};
    if (m_inputs.empty())
        return;
    *out = m_inputs.front();
    m_inputs.pop_front();
}

void CFakeClientGame::SetItem(const SItemInfo* item)
{
    Record("SetItem %d %d %d", item->m_number, item->m_quantity, item->m_specialCount);
    // The stored copy gives up the specials pointer, as that memory belongs to the caller. The
    // recorded line above still shows the count that came in.
    m_items[item->m_number] = *item;
    m_items[item->m_number].m_pSpecials = nullptr;
    m_items[item->m_number].m_specialCount = 0;
}

int32_t CFakeConsole::ExecuteCmd(const char* line, int32_t priority)
{
    // A line with priority 1 is only stored here. It reaches m_lines when RunQueued runs it with
    // priority 0.
    if (priority == 1)
    {
        m_queued.emplace_back(line);
        return CMD_OK;
    }
    m_lines.emplace_back(line);
    CArgList args;
    args.Parse(line);
    if (args.m_count < 1)
        return CMD_OK;
    const std::string command = args.GetString(0);
    // Moves the arguments down over the command name, since the handlers expect their first
    // argument at index 0. "fetch_sounds 5 0" becomes "5", "0" with a count of 2.
    for (int i = 1; i < args.m_count; ++i)
        args.m_args[i - 1] = args.m_args[i];
    --args.m_count;
    // Looked up anew for each line, because a test may have only one of the two sides. The
    // client's commands are tried first, so they work without a server.
    CNetServer* server = g_pNetServer;
    CNetClient* client = g_pNetClient;
    if (command == "cmd" && client != nullptr)
        client->ForwardCommand(&args);
    else if (command == "load_all" && client != nullptr)
        client->SendSpawnClient(&args);
    else if (server == nullptr)
        return CMD_OK;
    else if (command == "new")
        server->SendGameStatus();
    else if (command == "fetch_sync_svars")
        server->FetchSyncCVars(&args);
    else if (command == "fetch_sounds")
        server->FetchSounds(&args);
    else if (command == "fetch_baselines")
        server->FetchBaselines(&args);
    else if (command == "fetch_itembaselines")
        server->FetchItemBaselines(&args);
    else if (command == "fetch_questbaselines")
        server->FetchQuestsBaselines(&args);
    else if (command == "disconnect")
        server->DropCurrentClient();
    else if (command == "broadcast_print")
    {
        char text[260];
        args.Join(0, text, sizeof(text));
        server->ClientBroadcastPrint(text);
    }
    return CMD_OK;
}

void CFakeConsole::RunQueued()
{
    std::vector<std::string> lines;
    // The queue is emptied before anything runs. A line that queues another one then adds to the
    // fresh m_queued, where it waits for the next call, and does not disturb this loop.
    lines.swap(m_queued);
    for (const std::string& line : lines)
        ExecuteCmd(line.c_str(), 0);
}

CUdpPeer::CUdpPeer()
{
    plat::SocketsStartup();
    m_socket = plat::OpenUdpSocket();
    plat::SetSocketNonBlocking(m_socket);
    plat::SSockAddr address;
    address.ip[0] = 127;
    address.ip[3] = 1;
    plat::BindSocket(m_socket, address);
    plat::SSockAddr bound;
    // No port is chosen above, so the one the socket really got is read back and kept in host
    // order.
    plat::GetSocketAddress(m_socket, &bound);
    m_port = NetPortToHost(bound.port);
}

CUdpPeer::~CUdpPeer()
{
    plat::CloseSocket(m_socket);
}

void CUdpPeer::SendBytes(int port, const void* data, int length)
{
    plat::SSockAddr to;
    to.ip[0] = 127;
    to.ip[3] = 1;
    to.port = NetPortToNetwork(static_cast<uint16_t>(port));
    plat::SendDatagram(m_socket, data, length, to);
}

void CUdpPeer::SendText(int port, const std::string& text)
{
    // Four 0xff bytes go in front of the text. The packet is sent by its size, so zero bytes
    // inside the text travel too.
    std::string packet = "\xff\xff\xff\xff" + text;
    SendBytes(port, packet.data(), static_cast<int>(packet.size()));
}

// A timeout, a failed read and an empty datagram all give an empty string, and so does a datagram
// that holds nothing but the four 0xff bytes.
std::string CUdpPeer::Receive(int timeoutMs)
{
    if (!plat::WaitForSocket(m_socket, timeoutMs))
        return "";
    char buffer[8192];
    plat::SSockAddr from;
    int length = plat::ReceiveDatagram(m_socket, buffer, sizeof(buffer), &from);
    if (length <= 0)
        return "";
    std::string text(buffer, static_cast<std::size_t>(length < 8192 ? length : 8192));
    if (text.compare(0, 4, "\xff\xff\xff\xff") == 0)
        text.erase(0, 4);
    return text;
}

// The initialiser saves the console in force before the body puts the fake in its place.
CNetWorld::CNetWorld() : m_previousConsole(g_pCmdSystem)
{
    s_world = this;
    TestServer().m_pGameServer = &m_game;
    TestClient().m_pGame = &m_client;
    TestClient().m_pSound = &m_sound;
    TestClient().m_pfnConsolePrint = PrintToWorld;
    g_pCmdSystem = &m_console;
}

// The body runs before the members are destroyed, so the tables let go of the fakes while these
// still exist. s_world becomes null and not an earlier world, so worlds must not be nested.
CNetWorld::~CNetWorld()
{
    g_pCmdSystem = m_previousConsole;
    TestServer() = SServerApi{};
    TestClient().m_pGame = nullptr;
    TestClient().m_pSound = nullptr;
    TestClient().m_pfnConsolePrint = nullptr;
    s_world = nullptr;
}
} // namespace nettest
