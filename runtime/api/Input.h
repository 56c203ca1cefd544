// The keyboard and mouse as the client library reads them: the host makes the one
// object and hands it over as engine word 36; the client library initialises it
// with its main window, polls it once a frame and passes on its double clicks.
// Only the client library calls these operations, so their order is fixed.
#pragma once

#include "runtime/Point.h"

#include <cstdint>

// The window messages OnMouseMessage acts on; every other message changes nothing.
enum EMouseMessage : uint32_t
{
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDBLCLK = 0x0209,
};

// Keys are the keyboard's scan codes 0 to 255; actions are numbers 0 to 255 (the
// values of the vk_ console variables). Down answers 128 or 0, pressed and
// released 1 or 0, each lasting one poll.
// clang-format off
class CInput
{
  public:
    virtual void GetCursorPoint(SPoint* out) = 0;                                    // 0
    virtual void GetCursor(SPoint* out) = 0;                                         // 1
    virtual int32_t OnMouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0; // 2
    virtual int32_t IsActionDown(int32_t action) = 0;                                // 3
    virtual int32_t IsActionReleased(int32_t action) = 0;                            // 4
    virtual int32_t IsActionPressed(int32_t action) = 0;                             // 5
    virtual int32_t AnyKeyPressed() = 0;                                             // 6
    virtual int32_t GetCursorX() = 0;                                                // 7
    virtual int32_t GetCursorY() = 0;                                                // 8
    // 0 while gv_disable_scroll is set.
    virtual int32_t GetWheel() = 0;                                                  // 9
    // 1 and stored when the value lies in the wheel range, else 0.
    virtual int32_t SetWheel(int32_t value) = 0;                                     // 10
    virtual int32_t IsAutoRepeatPulse() = 0;                                         // 11
    virtual int32_t IsHintPulse() = 0;                                               // 12
    virtual int32_t IsFastHintPulse() = 0;                                           // 13
    virtual int32_t IsLeftDown() = 0;                                                // 14
    virtual int32_t IsMiddleDown() = 0;                                              // 15
    virtual int32_t IsRightDown() = 0;                                               // 16
    virtual int32_t IsLeftDoubleClick() = 0;                                         // 17
    virtual int32_t IsMiddleDoubleClick() = 0;                                       // 18
    virtual int32_t IsRightDoubleClick() = 0;                                        // 19
    virtual int32_t IsLeftReleased() = 0;                                            // 20
    virtual int32_t IsMiddleReleased() = 0;                                          // 21
    virtual int32_t IsRightReleased() = 0;                                           // 22
    virtual int32_t IsLeftPressed() = 0;                                             // 23
    virtual int32_t IsMiddlePressed() = 0;                                           // 24
    virtual int32_t IsRightPressed() = 0;                                            // 25
    // 1 when the devices opened for the window, else 0.
    virtual int32_t Init(void* window) = 0;                                          // 26
    // PollKeyboard, then PollMouse.
    virtual void Update() = 0;                                                       // 27
    virtual void PollKeyboard() = 0;                                                 // 28
    virtual void PollMouse() = 0;                                                    // 29
    virtual ~CInput() = default;                                                     // 30
};
// clang-format on
