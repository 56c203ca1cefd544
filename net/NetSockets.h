// The process's two UDP sockets (one for its network client, one for its network
// server), and sending and receiving whole packets over them or the loopback queue.
#pragma once

#include "net/NetAddress.h"
#include "platform/Socket.h"

#include <cstdint>

class CMsgBuffer;

enum ENetSocket
{
    NETSOCK_CLIENT = 0,
    NETSOCK_SERVER = 1,
};

extern plat::SocketHandle g_sockets[2]; // 0: not open
extern int32_t g_nNetMode;              // the mode last configured; -1 at start

void InitNetwork();
void ShutdownNetwork();
// Mode 1 closes both sockets (single player: the loopback queue carries all);
// any other mode opens the sockets that are not open yet.
void ConfigureNetwork(int mode);
// A port that another program holds: the client takes any free one; so does the
// server of a player's program, which says so; a dedicated server raises
// CException "UDP port %d is in use".
void OpenNetSockets();
// The port tag the client sends in its connect request and every packet: the
// integer of net_port, or the port taken instead when that one was held.
int ClientPortTag();
// Raises CException when the socket cannot be made ready. Port -1 binds any
// free port.
plat::SocketHandle OpenSocket(const char* address, int port);
const char* SocketErrorName();

// 1 when a packet was put into msg (data and size), 0 when none is ready.
int GetNetPacket(SNetAddress* from, int socketIndex, CMsgBuffer* msg);
void SendNetPacket(const SNetAddress* to, int socketIndex, const CMsgBuffer* msg);

// The client's information text for its connect request: name "<cl_username>".
const char* GetUserInfo();
