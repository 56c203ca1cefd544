// Small builders the network tests share: buffers from and to hex, console
// variable records pointed at for one test, and the memory manager the special
// lists of item states come from.
#pragma once

#include "net/MsgBuffer.h"
#include "runtime/CVar.h"

struct SClientApi;

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nettest
{
// "FF 00 1A" for the written bytes of a buffer.
std::string Hex(const CMsgBuffer& msg);
std::string Hex(const uint8_t* data, int length);
// A buffer of capacity 8192 holding the bytes of a hex text (blanks ignored),
// ready to be read from its start.
std::unique_ptr<CMsgBuffer> FromHex(const std::string& hex);
std::unique_ptr<CMsgBuffer> NewBuffer();

// Points a console-variable global at a record of its own while in scope.
class CScopedCVar
{
  public:
    CScopedCVar(CCVar*& global, const char* name, int value);
    CScopedCVar(CCVar*& global, const char* name, const char* text);
    ~CScopedCVar();
    CScopedCVar(const CScopedCVar&) = delete;
    CScopedCVar& operator=(const CScopedCVar&) = delete;
    CCVar* Record() { return m_record.get(); }

  private:
    CCVar*& m_global;
    CCVar* m_previous;
    std::unique_ptr<CCVar> m_record;
};

// The client table the network code sees through the host hand-over; every word
// null unless a test sets one (and puts it back).
SClientApi& TestClient();

// Steers the host's frame time (milliseconds) for tests that depend on time.
class CFakeClock
{
  public:
    CFakeClock();
    ~CFakeClock();
    void SetMs(uint32_t ms);
};
} // namespace nettest
