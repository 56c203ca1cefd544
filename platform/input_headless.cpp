// The headless input backend: devices that are always there and never report a key.
#include "platform/InputBackend.h"

#include <cstring>

namespace plat
{
namespace
{
class CHeadlessInputBackend final : public IInputBackend
{
  public:
    bool Open(void*) override { return true; }
    void Close() override {}
    bool ReadKeyboard(uint8_t out[INPUT_KEY_COUNT]) override
    {
        std::memset(out, 0, INPUT_KEY_COUNT);
        return true;
    }
    bool ReadMouse(SMouseState* out) override
    {
        std::memset(out, 0, sizeof(*out));
        return true;
    }
    void AcquireKeyboard() override {}
    void AcquireMouse() override {}
    void GetCursor(void*, int32_t*, int32_t*) override {}
    bool IsKeyDown(ESystemKey) override { return false; }
};
} // namespace

IInputBackend* GetHeadlessInputBackend()
{
    static CHeadlessInputBackend s_backend;
    return &s_backend;
}
} // namespace plat
