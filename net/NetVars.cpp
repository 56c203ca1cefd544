// Values of the networking console variables.
#include "net/NetVars.h"

#include "runtime/CVarList.h"
#include "runtime/Services.h"
#include "runtime/api/CVarManager.h"

// Every accessor goes to its record at the moment of the call and keeps no copy, so a changed
// value is seen by the next read. IntOf and TextOf hold the one null test that the readers share.
CCVar* net_port = nullptr;

namespace netvars
{
namespace
{
int IntOf(const CCVar* record, int fallback)
{
    return record != nullptr ? record->m_nValue : fallback;
}

const char* TextOf(const CCVar* record, const char* fallback)
{
    return record != nullptr ? record->m_value : fallback;
}
} // namespace

int Port()
{
    return IntOf(net_port, 28000);
}

int HostPort()
{
    return IntOf(net_hostport, 28001);
}

const char* Ip()
{
    return TextOf(net_ip, "localhost");
}

int Dedicated()
{
    return IntOf(sv_dedicated, 0);
}

int Stress()
{
    return IntOf(net_stress, 0);
}

int StressDelayLocal()
{
    return IntOf(net_stress_delaylocal, 0);
}

const char* UserName()
{
    return TextOf(cl_username, "Noname");
}

void SetTcpIpOk(int value)
{
    // Without the record the value is dropped, not kept for later.
    if (gv_tcpip_ok != nullptr)
        gv_tcpip_ok->SetInt(value);
}

void DeclareNetVars()
{
    // With no manager net_port stays null and Port() answers 28000, so this default and that
    // fallback must be changed together.
    if (g_pCVarManager != nullptr)
        net_port = g_pCVarManager->CreateFloat("net_port", 28000.0f, 0);
}
} // namespace netvars
