// The keyboard and mouse devices and the window calls that input polls: a device
// pair opened for a window, the 256-byte key state and the 16-byte mouse state per
// poll, re-acquiring a lost device, the cursor in client coordinates, and the
// physical state of the keys of the system combinations. This platform has no
// window system, so its backend is headless; tests put a scripted one in its place.
#pragma once

#include <cstdint>

namespace plat
{
// A key or button is down while bit 7 of its byte is set.
constexpr uint8_t INPUT_DOWN_BIT = 0x80;
constexpr int INPUT_KEY_COUNT = 256;

// Movement since the last read (the wheel in steps of 120 a notch), then the
// buttons: 0 left, 1 right, 2 middle.
struct SMouseState
{
    int32_t m_x;
    int32_t m_y;
    int32_t m_z;
    uint8_t m_buttons[4];
};
static_assert(sizeof(SMouseState) == 16);

enum ESystemKey : int32_t
{
    SYSKEY_TAB = 0,
    SYSKEY_ALT = 1,
    SYSKEY_CTRL = 2,
    SYSKEY_ESCAPE = 3,
    SYSKEY_DELETE = 4,
};

class IInputBackend
{
  public:
    virtual ~IInputBackend() = default;
    // Opens and acquires the mouse and the keyboard for the window; false when the
    // devices cannot be had.
    virtual bool Open(void* window) = 0;
    // Gives the devices back; nothing happens when none is open.
    virtual void Close() = 0;
    // False when the device could not be read; out is then left as it was.
    virtual bool ReadKeyboard(uint8_t out[INPUT_KEY_COUNT]) = 0;
    virtual bool ReadMouse(SMouseState* out) = 0;
    virtual void AcquireKeyboard() = 0;
    virtual void AcquireMouse() = 0;
    // The cursor in client coordinates of the window; x and y are left as they
    // were when the position cannot be had.
    virtual void GetCursor(void* window, int32_t* x, int32_t* y) = 0;
    // The key's physical state now, whatever the devices last reported.
    virtual bool IsKeyDown(ESystemKey key) = 0;
};

// The backend of a machine without a window system: every read succeeds, no key
// or button is ever down, the wheel never turns and the cursor stays where it is.
IInputBackend* GetHeadlessInputBackend();
} // namespace plat
