// The console variables the socket layer and the channel read, behind accessors
// so that their source is one place. Before the records exist (a tool, a test
// without a console) each reads as its declared default.
#pragma once

class CCVar;

// Declared by networking itself at start-up, not by the system's list.
extern CCVar* net_port;

namespace netvars
{
int Port();                 // net_port
int HostPort();             // net_hostport
const char* Ip();           // net_ip
int Dedicated();            // sv_dedicated
int Stress();               // net_stress
int StressDelayLocal();     // net_stress_delaylocal
const char* UserName();     // cl_username
void SetTcpIpOk(int value); // gv_tcpip_ok

// Creates net_port through the console-variable manager (when there is one).
void DeclareNetVars();
} // namespace netvars
