// The network tests' builders and the host hand-over they run against.
#include "NetFixture.h"

#include "CountingManager.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "NetFakes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace nettest
{
namespace
{
// Plays the host that the network code runs against: a clock and a client table, both in static
// storage, are handed over once for the whole test run, together with a memory manager. The clock
// class and the client accessor work on that same storage, so what a test sets there reaches the
// network code through the hand-over.
uint32_t s_frameTime = 0;
uint32_t FrameTime()
{
    return s_frameTime;
}

SClientApi s_client{};

// Special lists and console-variable names come from the memory manager; the
// clock and the client table are the host's hand-over, faked here.
class CNetEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        g_pMemoryManager = &m_manager;
        SetHostLink(SHostLink{FrameTime, &s_client, nullptr, &TestServer(), nullptr});
    }
    void TearDown() override
    {
        SetHostLink(SHostLink{});
        g_pMemoryManager = nullptr;
    }

  private:
    CCountingManager m_manager;
};
::testing::Environment* const s_environment = ::testing::AddGlobalTestEnvironment(new CNetEnvironment);
} // namespace

std::string Hex(const uint8_t* data, int length)
{
    std::string text;
    // A blank, two digits and the zero byte: the longest piece, such as " 1A", just fits.
    char byte[4];
    for (int i = 0; i < length; ++i)
    {
        std::snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", data[i]);
        text += byte;
    }
    return text;
}

std::string Hex(const CMsgBuffer& msg)
{
    return Hex(msg.m_data, msg.m_curSize);
}

std::unique_ptr<CMsgBuffer> NewBuffer()
{
    auto msg = std::make_unique<CMsgBuffer>();
    msg->Init(CMsgBuffer::MAX_SIZE);
    return msg;
}

std::unique_ptr<CMsgBuffer> FromHex(const std::string& hex)
{
    auto msg = NewBuffer();
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : hex)
    {
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
        // Anything but a hex digit is passed over without touching a pending high digit, so "F F"
        // also gives FF; a last unpaired digit adds no byte.
        if (v < 0)
            continue;
        if (high < 0)
            high = v;
        else
        {
            bytes.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    msg->SetData(bytes.data(), static_cast<int>(bytes.size()));
    return msg;
}

// m_previous is read before the body repoints the global. Two scopes on one global must end in
// reverse order, or the global is left at a record that is gone.
CScopedCVar::CScopedCVar(CCVar*& global, const char* name, int value)
    : m_global(global), m_previous(global), m_record(std::make_unique<CCVar>(name, value, 0u))
{
    m_global = m_record.get();
}

CScopedCVar::CScopedCVar(CCVar*& global, const char* name, const char* text)
    : m_global(global), m_previous(global), m_record(std::make_unique<CCVar>(name, text, 0u))
{
    m_global = m_record.get();
}

CScopedCVar::~CScopedCVar()
{
    // Runs before m_record is destroyed, so the global lets go of the record while it still
    // exists.
    m_global = m_previous;
}

SClientApi& TestClient()
{
    return s_client;
}

CFakeClock::CFakeClock()
{
    s_frameTime = 0;
}

CFakeClock::~CFakeClock()
{
    s_frameTime = 0;
}

void CFakeClock::SetMs(uint32_t ms)
{
    s_frameTime = ms;
}
} // namespace nettest
