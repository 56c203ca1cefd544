// Keyboard and mouse states of one client frame over the platform's input devices.
#include "host/HostInput.h"

#include "host/Console.h"
#include "host/GameLibraries.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/StrHash.h"

#include <cstring>

// Turns raw device reads into the key, button, wheel and cursor states that the query methods hand
// out. Init sets the cursor's rectangle and opens the backend. Each poll then compares the new
// read with the one before it, so a press or release lasts one poll. Actions reach keys through a
// 256-slot map that BindAction fills from the name table, while double clicks arrive between polls
// through OnMouseMessage. Auto-repeat and hint delays are counted in polls, so they match their
// milliseconds only when the mouse is polled once per client frame at the rate in cl_GXFps.
CHostInput* g_pInput = nullptr;

namespace
{
// The keyboard-layout names are read from a header of the game's tools, where it
// exists; nothing reads them afterwards.
const char* const kLayoutNamesFile = "..\\..\\Sources\\_Shared\\RunTime\\idx_kbdlayout";

// Held keys and buttons report 128 and not 1, so callers test for nonzero; the pressed and
// released states are 0 or 1.
constexpr int32_t KEY_DOWN = 128;
constexpr int32_t WHEEL_STEP = 120;
constexpr int32_t WHEEL_LIMIT = 10;

// A variable that is not registered reads as 0, so input works before the console variables exist
// and after they are gone.
int32_t IntOf(const CCVar* var)
{
    return var != nullptr ? var->m_nValue : 0;
}

float FloatOf(const CCVar* var)
{
    return var != nullptr ? var->m_fValue : 0.0f;
}

int32_t DownOf(uint8_t state)
{
    return (state & plat::INPUT_DOWN_BIT) != 0 ? KEY_DOWN : 0;
}

// Milliseconds as client frames at cl_GXFps; a hint waits at least one poll.
uint32_t HintPolls(const CCVar* delay)
{
    // The product is cut, not rounded: 750 ms at 25 frames a second is 18.75 and gives 18 polls,
    // while 10 ms gives 0.25, which the next line raises to 1.
    uint32_t polls = static_cast<uint32_t>(static_cast<float>(IntOf(delay)) * FloatOf(cl_GXFps) * 0.001);
    return polls == 0 ? 1 : polls;
}

// The auto-repeat thresholds keep their single-precision factor, so they land on
// the same frame counts as always.
int32_t AutoRepeatPolls(const CCVar* delay)
{
    // 250 ms at 25 frames a second is 6.25 and gives 6. Unlike a hint delay, 0 may come out, and
    // the counter in PollMouse copes with it.
    return static_cast<int32_t>(static_cast<float>(IntOf(delay)) * FloatOf(cl_GXFps) * 0.001f);
}

// A double click takes the place of the press it comes with: with before 0, now 128 and the flag
// set, both edges stay 0. The next poll sees 128 on both sides, so that press is not reported
// later either, but the release that follows is.
void ButtonEdges(int32_t before, int32_t now, int32_t doubleClick, int32_t* released, int32_t* pressed)
{
    if (doubleClick)
    {
        *released = 0;
        *pressed = 0;
        return;
    }
    *released = before != 0 && now == 0 ? 1 : 0;
    *pressed = before == 0 && now != 0 ? 1 : 0;
}
} // namespace

// clang-format off
const CHostInput::SKeyName CHostInput::s_keyNames[KEY_NAME_COUNT] = {
    {"DIK_ESCAPE", 0x01},       {"DIK_1", 0x02},            {"DIK_2", 0x03},            {"DIK_3", 0x04},
    {"DIK_4", 0x05},            {"DIK_5", 0x06},            {"DIK_6", 0x07},            {"DIK_7", 0x08},
    {"DIK_8", 0x09},            {"DIK_9", 0x0A},            {"DIK_0", 0x0B},            {"DIK_MINUS", 0x0C},
    {"DIK_EQUALS", 0x0D},       {"DIK_BACK", 0x0E},         {"DIK_TAB", 0x0F},          {"DIK_Q", 0x10},
    {"DIK_W", 0x11},            {"DIK_E", 0x12},            {"DIK_R", 0x13},            {"DIK_T", 0x14},
    {"DIK_Y", 0x15},            {"DIK_U", 0x16},            {"DIK_I", 0x17},            {"DIK_O", 0x18},
    {"DIK_P", 0x19},            {"DIK_LBRACKET", 0x1A},     {"DIK_RBRACKET", 0x1B},     {"DIK_RETURN", 0x1C},
    {"DIK_LCONTROL", 0x1D},     {"DIK_A", 0x1E},            {"DIK_S", 0x1F},            {"DIK_D", 0x20},
    {"DIK_F", 0x21},            {"DIK_G", 0x22},            {"DIK_H", 0x23},            {"DIK_J", 0x24},
    {"DIK_K", 0x25},            {"DIK_L", 0x26},            {"DIK_SEMICOLON", 0x27},    {"DIK_APOSTROPHE", 0x28},
    {"DIK_GRAVE", 0x29},        {"DIK_LSHIFT", 0x2A},       {"DIK_BACKSLASH", 0x2B},    {"DIK_Z", 0x2C},
    {"DIK_X", 0x2D},            {"DIK_C", 0x2E},            {"DIK_V", 0x2F},            {"DIK_B", 0x30},
    {"DIK_N", 0x31},            {"DIK_M", 0x32},            {"DIK_COMMA", 0x33},        {"DIK_PERIOD", 0x34},
    {"DIK_SLASH", 0x35},        {"DIK_RSHIFT", 0x36},       {"DIK_MULTIPLY", 0x37},     {"DIK_LMENU", 0x38},
    {"DIK_SPACE", 0x39},        {"DIK_CAPITAL", 0x3A},      {"DIK_F1", 0x3B},           {"DIK_F2", 0x3C},
    {"DIK_F3", 0x3D},           {"DIK_F4", 0x3E},           {"DIK_F5", 0x3F},           {"DIK_F6", 0x40},
    {"DIK_F7", 0x41},           {"DIK_F8", 0x42},           {"DIK_F9", 0x43},           {"DIK_F10", 0x44},
    {"DIK_SCROLL", 0x46},       {"DIK_NUMPAD7", 0x47},      {"DIK_NUMPAD8", 0x48},      {"DIK_NUMPAD9", 0x49},
    {"DIK_SUBTRACT", 0x4A},     {"DIK_NUMPAD4", 0x4B},      {"DIK_NUMPAD5", 0x4C},      {"DIK_NUMPAD6", 0x4D},
    {"DIK_ADD", 0x4E},          {"DIK_NUMPAD1", 0x4F},      {"DIK_NUMPAD2", 0x50},      {"DIK_NUMPAD3", 0x51},
    {"DIK_NUMPAD0", 0x52},      {"DIK_DECIMAL", 0x53},      {"DIK_OEM_102", 0x56},      {"DIK_F11", 0x57},
    {"DIK_F12", 0x58},          {"DIK_F13", 0x64},          {"DIK_F14", 0x65},          {"DIK_F15", 0x66},
    {"DIK_KANA", 0x70},         {"DIK_ABNT_C1", 0x73},      {"DIK_CONVERT", 0x79},      {"DIK_NOCONVERT", 0x7B},
    {"DIK_YEN", 0x7D},          {"DIK_ABNT_C2", 0x7E},      {"DIK_NUMPADEQUALS", 0x8D}, {"DIK_PREVTRACK", 0x90},
    {"DIK_AT", 0x91},           {"DIK_COLON", 0x92},        {"DIK_UNDERLINE", 0x93},    {"DIK_KANJI", 0x94},
    {"DIK_STOP", 0x95},         {"DIK_AX", 0x96},           {"DIK_UNLABELED", 0x97},    {"DIK_NEXTTRACK", 0x99},
    {"DIK_NUMPADENTER", 0x9C},  {"DIK_RCONTROL", 0x9D},     {"DIK_MUTE", 0xA0},         {"DIK_CALCULATOR", 0xA1},
    {"DIK_PLAYPAUSE", 0xA2},    {"DIK_MEDIASTOP", 0xA4},    {"DIK_VOLUMEDOWN", 0xAE},   {"DIK_VOLUMEUP", 0xB0},
    {"DIK_WEBHOME", 0xB2},      {"DIK_NUMPADCOMMA", 0xB3},  {"DIK_DIVIDE", 0xB5},       {"DIK_SYSRQ", 0xB7},
    {"DIK_RMENU", 0xB8},        {"DIK_PAUSE", 0xC5},        {"DIK_HOME", 0xC7},         {"DIK_UP", 0xC8},
    {"DIK_PRIOR", 0xC9},        {"DIK_LEFT", 0xCB},         {"DIK_RIGHT", 0xCD},        {"DIK_END", 0xCF},
    {"DIK_DOWN", 0xD0},         {"DIK_NEXT", 0xD1},         {"DIK_INSERT", 0xD2},       {"DIK_DELETE", 0xD3},
    {"DIK_LWIN", 0xDB},         {"DIK_RWIN", 0xDC},         {"DIK_APPS", 0xDD},         {"DIK_POWER", 0xDE},
    {"DIK_SLEEP", 0xDF},        {"DIK_WAKE", 0xE3},         {"DIK_WEBSEARCH", 0xE5},    {"DIK_WEBFAVORITES", 0xE6},
    {"DIK_WEBREFRESH", 0xE7},   {"DIK_WEBSTOP", 0xE8},      {"DIK_WEBFORWARD", 0xE9},   {"DIK_WEBBACK", 0xEA},
    {"DIK_MYCOMPUTER", 0xEB},   {"DIK_MAIL", 0xEC},         {"DIK_MEDIASELECT", 0xED},
};
// clang-format on

CHostInput::CHostInput(plat::IInputBackend* backend)
    : m_pKeyNames(nullptr), m_pLayoutNames(nullptr), m_pBackend(backend), m_bOpen(false), m_bHintFired(0),
      m_bHintPulse(0), m_idlePolls(0), m_bFastHintFired(0), m_bFastHintPulse(0), m_bAutoRepeat(0),
      m_autoRepeatPolls(0), m_bAutoRepeatPulse(0)
{
    // The arrays and mouse states are not in the initializer list, so this call gives them their
    // first values. The hint and auto-repeat counters are in the list because ClearState does not
    // touch them.
    ClearState();
    m_pKeyNames = SYS_NEW CStrHash(8);
    // Without the name table the object still works, but BindAction then refuses every name.
    if (m_pKeyNames != nullptr)
    {
        for (const SKeyName& key : s_keyNames)
            m_pKeyNames->Set(key.m_name, key.m_code);
    }
    m_pLayoutNames = SYS_NEW CStrHash(8);
    LoadHeaderDefines(kLayoutNamesFile, m_pLayoutNames);
}

CHostInput::~CHostInput()
{
    // The backend is closed only if the last Init opened it, and it is not deleted because it
    // belongs to the caller.
    if (m_bOpen)
        m_pBackend->Close();
    delete m_pKeyNames;
    delete m_pLayoutNames;
}

// Leaves the action map alone, so bindings survive both a reopened device and a failed keyboard
// read.
void CHostInput::ClearKeys()
{
    std::memset(m_prevKeys, 0, sizeof(m_prevKeys));
    std::memset(m_keys, 0, sizeof(m_keys));
    std::memset(m_keyPressed, 0, sizeof(m_keyPressed));
    std::memset(m_keyReleased, 0, sizeof(m_keyReleased));
    std::memset(m_keyDown, 0, sizeof(m_keyDown));
}

// Goes further than ClearKeys: it also drops every key binding and sets the wheel range to 0 to 0,
// so SetWheel takes only 0 until Init widens the range again.
void CHostInput::ClearState()
{
    ClearKeys();
    std::memset(m_actionKeys, 0, sizeof(m_actionKeys));
    std::memset(&m_prevMouse, 0, sizeof(m_prevMouse));
    std::memset(&m_mouse, 0, sizeof(m_mouse));
    m_leftDown = m_middleDown = m_rightDown = 0;
    m_leftReleased = m_middleReleased = m_rightReleased = 0;
    m_leftPressed = m_middlePressed = m_rightPressed = 0;
    m_leftDoubleClick = m_middleDoubleClick = m_rightDoubleClick = 0;
    m_bDoubleClickMessage = 0;
    m_wheel = 0;
    m_clipMin = SClip{0, 0, 0};
    m_clipMax = SClip{0, 0, 0};
    m_cursor = SPoint{};
    m_prevCursor = SPoint{};
}

void CHostInput::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Only x and y are set here; the z members of the two corners hold the wheel's range, which
    // Init sets.
    m_clipMin.m_x = left;
    m_clipMin.m_y = top;
    m_clipMax.m_x = right;
    m_clipMax.m_y = bottom;
    // Halves rounded toward minus infinity, as an arithmetic shift gives them.
    m_cursor.m_x = left + ((right - left) >> 1);
    m_cursor.m_y = top + ((bottom - top) >> 1);
}

int32_t CHostInput::BindAction(int32_t action, const char* keyName)
{
    // The action comes from any console variable's integer, so it is checked
    // before it picks a slot of the map.
    if (action < 0 || action > 255 || keyName == nullptr || m_pKeyNames == nullptr)
        return 0;
    uintptr_t code = 0;
    // The lookup comes before the store, so an unknown name leaves the old binding in place.
    // Several actions may share a key, but an action has one key, and the last binding wins.
    if (!m_pKeyNames->Lookup(keyName, &code))
        return 0;
    m_actionKeys[action] = static_cast<uint8_t>(code);
    return 1;
}

uint8_t CHostInput::GetActionKey(int32_t action) const
{
    return action >= 0 && action <= 255 ? m_actionKeys[action] : 0;
}

// Asks the backend for the keys as they are now, not as the last poll saw them. Alt+Tab, Ctrl+Esc,
// Alt+Esc and Ctrl+Alt+Del belong to the window system, so the action queries and AnyKeyPressed
// answer 0 while one is held. The polled arrays stay as they are; an edge hidden this way is gone
// once the next poll recomputes them.
bool CHostInput::IsSystemKeyComboDown() const
{
    const bool tab = m_pBackend->IsKeyDown(plat::SYSKEY_TAB);
    const bool alt = m_pBackend->IsKeyDown(plat::SYSKEY_ALT);
    const bool ctrl = m_pBackend->IsKeyDown(plat::SYSKEY_CTRL);
    const bool escape = m_pBackend->IsKeyDown(plat::SYSKEY_ESCAPE);
    const bool del = m_pBackend->IsKeyDown(plat::SYSKEY_DELETE);
    return (tab && alt) || (escape && ctrl) || (escape && alt) || (ctrl && alt && del);
}

void CHostInput::GetCursorPoint(SPoint* out)
{
    *out = m_cursor;
}

void CHostInput::GetCursor(SPoint* out)
{
    *out = m_cursor;
}

// Only records the click for PollMouse to use. The second flag tells the next poll that the click
// is new and must not be cleared yet. The result is 0 for every message.
int32_t CHostInput::OnMouseMessage(uint32_t message, uintptr_t, intptr_t)
{
    switch (message)
    {
    case WM_LBUTTONDBLCLK:
        m_leftDoubleClick = 1;
        m_bDoubleClickMessage = 1;
        break;
    case WM_RBUTTONDBLCLK:
        m_rightDoubleClick = 1;
        m_bDoubleClickMessage = 1;
        break;
    case WM_MBUTTONDBLCLK:
        m_middleDoubleClick = 1;
        m_bDoubleClickMessage = 1;
        break;
    default:
        break;
    }
    return 0;
}

int32_t CHostInput::IsActionDown(int32_t action)
{
    if (action < 0 || action > 255 || IsSystemKeyComboDown())
        return 0;
    // An action with no binding reads slot 0, a code that no entry of the name table carries.
    return m_keyDown[m_actionKeys[action]];
}

int32_t CHostInput::IsActionReleased(int32_t action)
{
    if (action < 0 || action > 255 || IsSystemKeyComboDown())
        return 0;
    return m_keyReleased[m_actionKeys[action]];
}

int32_t CHostInput::IsActionPressed(int32_t action)
{
    if (action < 0 || action > 255 || IsSystemKeyComboDown())
        return 0;
    return m_keyPressed[m_actionKeys[action]];
}

// Looks at every key code, bound to an action or not; mouse buttons do not count.
int32_t CHostInput::AnyKeyPressed()
{
    if (IsSystemKeyComboDown())
        return 0;
    for (int32_t pressed : m_keyPressed)
    {
        if (pressed)
            return 1;
    }
    return 0;
}

int32_t CHostInput::GetCursorX()
{
    return m_cursor.m_x;
}

int32_t CHostInput::GetCursorY()
{
    return m_cursor.m_y;
}

// The variable hides the wheel from readers without changing the stored value.
int32_t CHostInput::GetWheel()
{
    return IntOf(gv_disable_scroll) != 0 ? 0 : m_wheel;
}

// A value outside the range is refused, not clamped: with limits of -10 and 10, 11 returns 0 and
// the old value stays. PollMouse stores the steps it reads from the device directly, so this range
// does not apply to them.
int32_t CHostInput::SetWheel(int32_t value)
{
    if (value < m_clipMin.m_z || value > m_clipMax.m_z)
        return 0;
    m_wheel = value;
    return 1;
}

int32_t CHostInput::IsAutoRepeatPulse()
{
    return m_bAutoRepeat && m_bAutoRepeatPulse ? 1 : 0;
}

int32_t CHostInput::IsHintPulse()
{
    return m_bHintPulse;
}

int32_t CHostInput::IsFastHintPulse()
{
    return m_bFastHintPulse;
}

int32_t CHostInput::IsLeftDown()
{
    return m_leftDown;
}

int32_t CHostInput::IsMiddleDown()
{
    return m_middleDown;
}

int32_t CHostInput::IsRightDown()
{
    return m_rightDown;
}

int32_t CHostInput::IsLeftDoubleClick()
{
    return m_leftDoubleClick;
}

int32_t CHostInput::IsMiddleDoubleClick()
{
    return m_middleDoubleClick;
}

int32_t CHostInput::IsRightDoubleClick()
{
    return m_rightDoubleClick;
}

int32_t CHostInput::IsLeftReleased()
{
    return m_leftReleased;
}

int32_t CHostInput::IsMiddleReleased()
{
    return m_middleReleased;
}

int32_t CHostInput::IsRightReleased()
{
    return m_rightReleased;
}

int32_t CHostInput::IsLeftPressed()
{
    return m_leftPressed;
}

int32_t CHostInput::IsMiddlePressed()
{
    return m_middlePressed;
}

int32_t CHostInput::IsRightPressed()
{
    return m_rightPressed;
}

int32_t CHostInput::Init(void* window)
{
    // The height follows from a 4:3 picture: a width of 1024 gives 1024 * 0.75 - 1 = 767, so the
    // rectangle runs from 0,0 to 1023,767 and the cursor starts at 511,383.
    const int32_t width = IntOf(r_resolution);
    const int32_t height = static_cast<int32_t>(width * 0.75 - 1.0);
    SetClipRect(0, 0, width - 1, height);
    m_clipMin.m_z = -WHEEL_LIMIT;
    m_clipMax.m_z = WHEEL_LIMIT;
    // A second Init moves the devices to another window, so the earlier opening is closed first.
    if (m_bOpen)
        m_pBackend->Close();
    m_bOpen = m_pBackend->Open(window);
    if (!m_bOpen)
        return 0;
    // With no key remembered as down, a key already held when the device opens counts as pressed
    // at the first poll that reads it.
    ClearKeys();
    return 1;
}

// The two polls share no state, so a failed keyboard read does not hold up the mouse.
void CHostInput::Update()
{
    PollKeyboard();
    PollMouse();
}

void CHostInput::PollKeyboard()
{
    // The copy must come before the read, which overwrites m_keys; otherwise no edge could be
    // found.
    std::memcpy(m_prevKeys, m_keys, sizeof(m_keys));
    if (!m_pBackend->ReadKeyboard(m_keys))
    {
        m_pBackend->AcquireKeyboard();
        // Keys held when the read fails go up without a released edge, so nothing stays stuck
        // down. A key still held when reading works again counts as newly pressed.
        ClearKeys();
        return;
    }
    // The state arrays have 256 slots, so the key count must not exceed that.
    for (int k = 0; k < plat::INPUT_KEY_COUNT; ++k)
    {
        m_keyDown[k] = DownOf(m_keys[k]);
        const bool before = (m_prevKeys[k] & plat::INPUT_DOWN_BIT) != 0;
        m_keyReleased[k] = before && m_keyDown[k] == 0 ? 1 : 0;
        m_keyPressed[k] = !before && m_keyDown[k] != 0 ? 1 : 0;
    }
}

void CHostInput::PollMouse()
{
    // Pulses and the wheel are cleared before the read, so each lasts one poll even if the next
    // read fails.
    m_bHintPulse = 0;
    m_bFastHintPulse = 0;
    if (m_bAutoRepeat)
        m_bAutoRepeatPulse = 0;
    SetWheel(0);
    m_prevMouse = m_mouse;

    // Double clicks are the window system's: a message between two polls holds for
    // the one poll after it.
    if (!m_bDoubleClickMessage)
        m_leftDoubleClick = m_middleDoubleClick = m_rightDoubleClick = 0;
    m_bDoubleClickMessage = 0;

    if (!m_pBackend->ReadMouse(&m_mouse))
    {
        m_pBackend->AcquireMouse();
        // The button states and the repeat and idle counters wait unchanged for the next read that
        // works.
        return;
    }

    m_prevCursor = m_cursor;
    void* window = g_clientApi.m_pfnGetMainWindow != nullptr ? g_clientApi.m_pfnGetMainWindow() : nullptr;
    m_pBackend->GetCursor(window, &m_cursor.m_x, &m_cursor.m_y);
    // Wheel or cursor movement ends a rest; button clicks do not. The fresh position is compared
    // with the clamped one of the last poll, so a pointer held outside the rectangle counts as
    // moving at every poll and brings up no hint.
    const bool moved =
        m_mouse.m_z != 0 || m_cursor.m_x != m_prevCursor.m_x || m_cursor.m_y != m_prevCursor.m_y;

    // The old states are saved first because the next lines overwrite them and ButtonEdges needs
    // both.
    const int32_t leftBefore = m_leftDown;
    const int32_t rightBefore = m_rightDown;
    const int32_t middleBefore = m_middleDown;
    m_leftDown = DownOf(m_mouse.m_buttons[0]);
    m_rightDown = DownOf(m_mouse.m_buttons[1]);
    m_middleDown = DownOf(m_mouse.m_buttons[2]);
    ButtonEdges(leftBefore, m_leftDown, m_leftDoubleClick, &m_leftReleased, &m_leftPressed);
    ButtonEdges(rightBefore, m_rightDown, m_rightDoubleClick, &m_rightReleased, &m_rightPressed);
    ButtonEdges(middleBefore, m_middleDown, m_middleDoubleClick, &m_middleReleased, &m_middlePressed);

    if (m_leftDown)
    {
        // The first wait uses one delay and later ones the other. With a first threshold of 6 the
        // counter passes it on the eighth held poll. The pulse restarts the counter at 1, so a
        // next threshold of 2 gives a pulse on every third poll.
        const int32_t threshold =
            AutoRepeatPolls(m_bAutoRepeat ? gv_MouseAutoRepeatNextDelay : gv_MouseAutoRepeatFirstDelay);
        if (m_autoRepeatPolls > threshold)
        {
            m_bAutoRepeat = 1;
            m_bAutoRepeatPulse = 1;
            m_autoRepeatPolls = 1;
        }
        else
        {
            ++m_autoRepeatPolls;
        }
    }
    else
    {
        // Releasing the button ends the series, so the next hold waits for the first delay again.
        m_bAutoRepeat = 0;
        m_autoRepeatPolls = 0;
        m_bAutoRepeatPulse = 0;
    }

    if (moved)
    {
        m_idlePolls = 0;
        m_bHintFired = m_bHintPulse = 0;
        m_bFastHintFired = m_bFastHintPulse = 0;
        // Integer division drops part steps: 240 gives 2, -120 gives -1, and 60 gives 0 although
        // it still counts as movement.
        m_wheel = m_mouse.m_z / WHEEL_STEP;
        if (m_cursor.m_x < m_clipMin.m_x)
            m_cursor.m_x = m_clipMin.m_x;
        if (m_cursor.m_y < m_clipMin.m_y)
            m_cursor.m_y = m_clipMin.m_y;
        if (m_cursor.m_x > m_clipMax.m_x)
            m_cursor.m_x = m_clipMax.m_x;
        if (m_cursor.m_y > m_clipMax.m_y)
            m_cursor.m_y = m_clipMax.m_y;
        // Clamping is needed only on this path: an unmoved cursor equals the position the last
        // poll already clamped.
        return;
    }
    ++m_idlePolls;
    // The fired flag allows one pulse per rest: with a delay of 18 polls it comes on the 18th
    // resting poll, and not again until the mouse moves. The fast hint keeps its own flag and
    // delay but shares the idle count.
    if (!m_bHintFired && m_idlePolls >= HintPolls(gv_OnHintDelay))
        m_bHintFired = m_bHintPulse = 1;
    if (!m_bFastHintFired && m_idlePolls >= HintPolls(gv_OnFastHintDelay))
        m_bFastHintFired = m_bFastHintPulse = 1;
}
