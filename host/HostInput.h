// The host's input object: key and mouse states of one poll built from the
// platform's input devices, the key names that "bind" takes, and the left-button
// auto-repeat and resting-mouse hint pulses timed in client frames.
#pragma once

#include "platform/InputBackend.h"
#include "runtime/Point.h"
#include "runtime/api/Input.h"

#include <cstdint>

class CStrHash;

class CHostInput final : public CInput
{
  public:
    static constexpr int KEY_NAME_COUNT = 143;
    // The names of the scan codes that can be bound, in code order.
    struct SKeyName
    {
        const char* m_name;
        uint8_t m_code;
    };
    static const SKeyName s_keyNames[KEY_NAME_COUNT];

    // The backend is not owned; it outlives the object.
    explicit CHostInput(plat::IInputBackend* backend);
    ~CHostInput() override;
    CHostInput(const CHostInput&) = delete;
    CHostInput& operator=(const CHostInput&) = delete;

    void GetCursorPoint(SPoint* out) override;
    void GetCursor(SPoint* out) override;
    int32_t OnMouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int32_t IsActionDown(int32_t action) override;
    int32_t IsActionReleased(int32_t action) override;
    int32_t IsActionPressed(int32_t action) override;
    int32_t AnyKeyPressed() override;
    int32_t GetCursorX() override;
    int32_t GetCursorY() override;
    int32_t GetWheel() override;
    int32_t SetWheel(int32_t value) override;
    int32_t IsAutoRepeatPulse() override;
    int32_t IsHintPulse() override;
    int32_t IsFastHintPulse() override;
    int32_t IsLeftDown() override;
    int32_t IsMiddleDown() override;
    int32_t IsRightDown() override;
    int32_t IsLeftDoubleClick() override;
    int32_t IsMiddleDoubleClick() override;
    int32_t IsRightDoubleClick() override;
    int32_t IsLeftReleased() override;
    int32_t IsMiddleReleased() override;
    int32_t IsRightReleased() override;
    int32_t IsLeftPressed() override;
    int32_t IsMiddlePressed() override;
    int32_t IsRightPressed() override;
    int32_t Init(void* window) override;
    void Update() override;
    void PollKeyboard() override;
    void PollMouse() override;

    void ClearState();
    // The cursor's rectangle (right and bottom inclusive); the cursor goes to its
    // centre.
    void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // 1 when the key name is known and the action lies in 0 to 255 (then the action
    // reads that key), else 0 and nothing changes.
    int32_t BindAction(int32_t action, const char* keyName);
    // The code bound to an action, 0 for none or an action outside 0 to 255.
    uint8_t GetActionKey(int32_t action) const;
    const CStrHash* GetLayoutNames() const { return m_pLayoutNames; }

  private:
    struct SClip
    {
        int32_t m_x;
        int32_t m_y;
        int32_t m_z;
    };

    bool IsSystemKeyComboDown() const;
    void ClearKeys();

    uint8_t m_prevKeys[256];
    uint8_t m_keys[256];
    int32_t m_keyPressed[256];
    int32_t m_keyReleased[256];
    int32_t m_keyDown[256];
    uint8_t m_actionKeys[256];
    CStrHash* m_pKeyNames;
    CStrHash* m_pLayoutNames;
    plat::SMouseState m_prevMouse;
    plat::SMouseState m_mouse;
    int32_t m_leftDown;
    int32_t m_middleDown;
    int32_t m_rightDown;
    int32_t m_leftReleased;
    int32_t m_middleReleased;
    int32_t m_rightReleased;
    int32_t m_leftPressed;
    int32_t m_middlePressed;
    int32_t m_rightPressed;
    int32_t m_leftDoubleClick;
    int32_t m_middleDoubleClick;
    int32_t m_rightDoubleClick;
    int32_t m_bDoubleClickMessage;
    int32_t m_wheel;
    SClip m_clipMin;
    SClip m_clipMax;
    plat::IInputBackend* m_pBackend;
    bool m_bOpen;
    SPoint m_cursor;
    SPoint m_prevCursor;
    int32_t m_bHintFired;
    int32_t m_bHintPulse;
    uint32_t m_idlePolls;
    int32_t m_bFastHintFired;
    int32_t m_bFastHintPulse;
    int32_t m_bAutoRepeat;
    int32_t m_autoRepeatPolls;
    int32_t m_bAutoRepeatPulse;
};

// Made at start-up, deleted at shut-down; the client library reaches it through
// the engine table.
extern CHostInput* g_pInput;
