// The network server on its own for the per-client tests: eight slots (a UDP
// socket on any free port of 127.0.0.1, no client socket), slots filled by hand
// over the loopback queue, the steps of a client's lines run directly.
#pragma once

#include "NetFakes.h"
#include "NetFixture.h"
#include "net/Loopback.h"
#include "net/NameRegistry.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace nettest
{
inline SObjectState Object(int id, int x)
{
    SObjectState state{};
    state.m_id = id;
    state.m_x = x;
    state.m_type = OBJECT_PERSON;
    return state;
}

inline std::string Text(const CMsgBuffer& msg)
{
    return std::string(reinterpret_cast<const char*>(msg.m_data), static_cast<std::size_t>(msg.m_curSize));
}

class ServerRigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_pNameRegistry = &m_registry;
        InitNetwork();
        m_server = std::make_unique<CNetServer>();
        g_pNetServer = m_server.get();
        m_server->SpawnServer(0);
        m_world.m_game.m_calls.clear();
    }
    void TearDown() override
    {
        g_pNetServer = nullptr;
        m_server.reset();
        ShutdownNetwork();
        ClearLoopback();
        g_pNameRegistry = nullptr;
    }

    // Slot i as an accepted client over the loopback queue.
    SClientConnection& Accept(int i, int state = CONN_CONNECTED)
    {
        SClientConnection& c = m_server->m_pConnections[i];
        std::memset(static_cast<void*>(&c), 0, sizeof(c));
        c.m_channel.Setup(NETSOCK_SERVER, SNetAddress{}, 0);
        c.m_datagram.Init(CMsgBuffer::MAX_SIZE);
        c.m_datagram.m_allowOverflow = 1;
        c.m_connState = state;
        return c;
    }

    // One step as the client's line runs it: the connection is the current one.
    std::string Step(SClientConnection& c, void (CNetServer::*step)(CArgList*), const std::string& arguments)
    {
        CArgList args;
        args.Parse(arguments.c_str());
        c.m_channel.m_message.Clear();
        m_server->m_pCl = &c;
        (m_server.get()->*step)(&args);
        m_server->m_pCl = nullptr;
        return Text(c.m_channel.m_message);
    }

    // The frame a spawned client gets at the current frame number.
    std::unique_ptr<CMsgBuffer> Frame(SClientConnection& c)
    {
        auto msg = NewBuffer();
        m_server->CollectClientFrame(&c);
        m_server->WriteClientFrame(&c, msg.get());
        return msg;
    }

    CNetWorld m_world;
    CFakeClock m_clock;
    CNameRegistry m_registry;
    CScopedCVar m_hostPort{net_hostport, "net_hostport", -1};
    CScopedCVar m_ip{net_ip, "net_ip", "127.0.0.1"};
    CScopedCVar m_dedicated{sv_dedicated, "sv_dedicated", 1};
    CScopedCVar m_inGame{gv_in_game, "gv_in_game", 1};
    CScopedCVar m_multi{gv_is_multiplayer, "gv_is_multiplayer", 1};
    CScopedCVar m_tcp{gv_tcpip_ok, "gv_tcpip_ok", 1};
    std::unique_ptr<CNetServer> m_server;
};
} // namespace nettest
