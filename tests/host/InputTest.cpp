// The host's input object against a scripted backend: one device state per poll.
#include "HostFixtures.h"
#include "TestSupport.h"
#include "host/HostCVarManager.h"
#include "host/Console.h"
#include "host/HostCmdSystem.h"
#include "host/HostInput.h"
#include "runtime/Allocation.h"
#include "runtime/StrHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
// What the devices report at the next poll; the test changes it between polls.
class CScriptedBackend final : public plat::IInputBackend
{
  public:
    // Init's result follows this return value, so a test makes the devices fail to open by
    // clearing m_bOpens. The window pointer is kept so that a test can check that Init passed it
    // through unchanged.
    bool Open(void* window) override
    {
        m_window = window;
        ++m_opens;
        return m_bOpens;
    }
    void Close() override { ++m_closes; }
    bool ReadKeyboard(uint8_t out[plat::INPUT_KEY_COUNT]) override
    {
        // A failing read returns before touching the buffer, so the input object gets no key
        // states from that poll.
        if (m_bKeyboardFails)
            return false;
        // The whole table is cleared first, so a key taken out of m_keysDown reads as up at the
        // next poll.
        std::memset(out, 0, plat::INPUT_KEY_COUNT);
        for (int key : m_keysDown)
            out[key] = plat::INPUT_DOWN_BIT;
        return true;
    }
    bool ReadMouse(plat::SMouseState* out) override
    {
        if (m_bMouseFails)
            return false;
        std::memset(out, 0, sizeof(*out));
        // The wheel is handed over in raw units, 120 to a notch, and stays the same at every poll
        // until the test changes it.
        out->m_z = m_wheel;
        out->m_buttons[0] = m_bLeft ? plat::INPUT_DOWN_BIT : 0;
        out->m_buttons[1] = m_bRight ? plat::INPUT_DOWN_BIT : 0;
        out->m_buttons[2] = m_bMiddle ? plat::INPUT_DOWN_BIT : 0;
        return true;
    }
    void AcquireKeyboard() override { ++m_keyboardAcquires; }
    void AcquireMouse() override { ++m_mouseAcquires; }
    // Without a cursor the two outputs are left unwritten, so the caller keeps the position it
    // already had, as on a headless system.
    void GetCursor(void*, int32_t* x, int32_t* y) override
    {
        if (m_bHasCursor)
        {
            *x = m_x;
            *y = m_y;
        }
    }
    // System keys come from their own set and not from m_keysDown, so a test can hold Alt or Tab
    // without a matching entry in the keyboard table.
    bool IsKeyDown(plat::ESystemKey key) override { return m_systemKeys.count(key) != 0; }

    std::set<int> m_keysDown;
    std::set<plat::ESystemKey> m_systemKeys;
    bool m_bLeft = false, m_bRight = false, m_bMiddle = false;
    int32_t m_wheel = 0;
    bool m_bHasCursor = false;
    int32_t m_x = 0, m_y = 0;
    bool m_bKeyboardFails = false, m_bMouseFails = false, m_bOpens = true;
    // These counts run on for the whole test and are not cleared between polls. GoogleTest builds
    // a new fixture for each test, so they start there at zero.
    int m_opens = 0, m_closes = 0, m_keyboardAcquires = 0, m_mouseAcquires = 0;
    void* m_window = nullptr;
};

constexpr int DIK_A = 0x1E;

class InputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The allocator has to exist before the first SYS_NEW below, and the variables have to be
        // registered before cl_GXFps is used.
        CreateDefaultAllocator();
        g_pCVarManager = SYS_NEW CHostCVarManager;
        g_pCmdSystem = SYS_NEW CHostCmdSystem;
        RegisterHostCVars(g_pCVarManager);
        // Rests of the mouse wait a few seconds at the defaults; tests set what
        // they look at.
        cl_GXFps->SetInt(50);
        // Init is left to the tests, because some of them look at the object before it or make it
        // fail.
        m_pInput = SYS_NEW CHostInput(&m_backend);
    }
    void TearDown() override
    {
        delete m_pInput;
        testing_support::DestroyHostConsole();
    }

    CHostInput& Input() { return *m_pInput; }

    CScriptedBackend m_backend;
    CHostInput* m_pInput = nullptr;
    // Just the address matters: it serves as an opaque window handle, and the value is not used.
    int m_window = 0;
};
} // namespace

TEST_F(InputTest, KeyNamesCoverTheTableButNotNumberLock)
{
    EXPECT_EQ(CHostInput::KEY_NAME_COUNT, 143);
    std::set<int> codes;
    for (const CHostInput::SKeyName& key : CHostInput::s_keyNames)
        codes.insert(key.m_code);
    // A set drops repeats, so 143 codes from 143 names means that no two names share a code.
    EXPECT_EQ(codes.size(), 143u);
    EXPECT_EQ(codes.count(69), 0u);
    // The lowest code is 1, which leaves 0 free to mean that an action has no key.
    EXPECT_EQ(*codes.begin(), 1);
    EXPECT_EQ(*codes.rbegin(), 237);

    struct Case
    {
        const char* name;
        int32_t result;
        uint8_t code;
    } cases[] = {
        {"DIK_ESCAPE", 1, 1},  {"DIK_A", 1, DIK_A}, {"DIK_F12", 1, 0x58}, {"DIK_MEDIASELECT", 1, 237},
        {"DIK_NUMLOCK", 0, 0}, {"dik_a", 0, 0},     {"", 0, 0},
    };
    // Names are matched exactly, so the lower-case spelling and the empty name are refused and the
    // action's key stays 0.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new object. With a shared one, the refused DIK_NUMLOCK would still show
        // 237 from the case before it.
        CHostInput input(&m_backend);
        EXPECT_EQ(input.BindAction(7, c.name), c.result);
        EXPECT_EQ(input.GetActionKey(7), c.code);
    }
}

TEST_F(InputTest, ActionsOutsideTheMapAreRefusedAndReadAsUp)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    // The variable "bind" reads may be any console variable: d_log_person is -1.
    for (int32_t action : {-1, 256, 1000, INT32_MIN})
    {
        SCOPED_TRACE(action);
        EXPECT_EQ(Input().BindAction(action, "DIK_A"), 0);
        EXPECT_EQ(Input().GetActionKey(action), 0);
    }
    // Code 0 is held down as well: an action outside the map that fell back to "no key" would then
    // read as down, and the checks below would catch it.
    m_backend.m_keysDown = {0, DIK_A};
    Input().Update();
    for (int32_t action : {-1, 256})
    {
        EXPECT_EQ(Input().IsActionDown(action), 0);
        EXPECT_EQ(Input().IsActionPressed(action), 0);
        EXPECT_EQ(Input().IsActionReleased(action), 0);
    }
    // Nothing was written beside the map either: the bound edges stay usable.
    EXPECT_EQ(Input().BindAction(0, "DIK_A"), 1);
    // 255 is the last action in the map and 256 the first one refused above.
    EXPECT_EQ(Input().BindAction(255, "DIK_A"), 1);
    // A held key reads as 128 and not as 1, unlike the pressed and released calls. There is no
    // poll after the binding, so a new binding applies at once to the key states already read.
    EXPECT_EQ(Input().IsActionDown(0), 128);
    EXPECT_EQ(Input().IsActionDown(255), 128);
}

TEST_F(InputTest, AKeyHeldOverSeveralPollsIsPressedOnceAndReleasedOnce)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    ASSERT_EQ(Input().BindAction(38, "DIK_A"), 1);
    ASSERT_EQ(Input().BindAction(39, "DIK_A"), 1); // a key may serve several actions
    // One row per poll. The second row is the change from up to down, so pressed is 1 there; the
    // fifth is the change back, so released is 1 there. The rows between report the key as down
    // without an edge.
    struct Poll
    {
        bool down;
        int32_t isDown, pressed, released, any;
    } polls[] = {
        {false, 0, 0, 0, 0},  {true, 128, 1, 0, 1}, {true, 128, 0, 0, 0},
        {true, 128, 0, 0, 0}, {false, 0, 0, 1, 0},  {false, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Poll& p : polls)
    {
        SCOPED_TRACE(n++);
        m_backend.m_keysDown = p.down ? std::set<int>{DIK_A} : std::set<int>{};
        Input().Update();
        for (int32_t action : {38, 39})
        {
            EXPECT_EQ(Input().IsActionDown(action), p.isDown);
            EXPECT_EQ(Input().IsActionPressed(action), p.pressed);
            EXPECT_EQ(Input().IsActionReleased(action), p.released);
        }
        // AnyKeyPressed follows the press edge and not the held state: it is 1 in the second poll
        // and 0 again in the third, although the key is still down.
        EXPECT_EQ(Input().AnyKeyPressed(), p.any);
        // An action never bound reads code 0, which is never down.
        EXPECT_EQ(Input().IsActionDown(40), 0);
    }
}

TEST_F(InputTest, SystemCombinationsBlankTheKeysButNotTheButtons)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    ASSERT_EQ(Input().BindAction(1, "DIK_A"), 1);
    using K = plat::ESystemKey;
    // Each combination blanks only when complete: Ctrl and Alt need Delete as well, and Tab alone
    // or Delete with Ctrl leaves the keys as they are.
    struct Case
    {
        std::set<K> held;
        bool blanks;
    } cases[] = {
        {{plat::SYSKEY_TAB, plat::SYSKEY_ALT}, true},
        {{plat::SYSKEY_ESCAPE, plat::SYSKEY_CTRL}, true},
        {{plat::SYSKEY_ESCAPE, plat::SYSKEY_ALT}, true},
        {{plat::SYSKEY_CTRL, plat::SYSKEY_ALT, plat::SYSKEY_DELETE}, true},
        {{plat::SYSKEY_CTRL, plat::SYSKEY_ALT}, false},
        {{plat::SYSKEY_TAB}, false},
        {{plat::SYSKEY_DELETE, plat::SYSKEY_CTRL}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.held.size());
        m_backend.m_keysDown = {};
        m_backend.m_bLeft = false;
        m_backend.m_systemKeys = {};
        // This poll with everything up is needed so that the next one is a press edge for both the
        // key and the button, whatever the case before left held.
        Input().Update();
        m_backend.m_keysDown = {DIK_A};
        m_backend.m_bLeft = true;
        m_backend.m_systemKeys = c.held;
        Input().Update();
        // In a blanked poll the held key reads as up and gives no edge, while the mouse button
        // goes down in the same poll and reports as usual.
        EXPECT_EQ(Input().IsActionDown(1), c.blanks ? 0 : 128);
        EXPECT_EQ(Input().IsActionPressed(1), c.blanks ? 0 : 1);
        EXPECT_EQ(Input().AnyKeyPressed(), c.blanks ? 0 : 1);
        EXPECT_EQ(Input().IsLeftDown(), 128);
        EXPECT_EQ(Input().IsLeftPressed(), 1);
    }
}

TEST_F(InputTest, ADoubleClickMessageHoldsForOnePollAndHidesThatButtonsEdges)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    // The member pointers let one loop run the same steps for all three buttons. The last field
    // points at the backend flag that moves the button of that row.
    struct Case
    {
        uint32_t message;
        int32_t (CHostInput::*doubleClick)();
        int32_t (CHostInput::*pressed)();
        int32_t (CHostInput::*released)();
        bool* button;
    } cases[] = {
        {WM_LBUTTONDBLCLK, &CHostInput::IsLeftDoubleClick, &CHostInput::IsLeftPressed,
         &CHostInput::IsLeftReleased, &m_backend.m_bLeft},
        {WM_RBUTTONDBLCLK, &CHostInput::IsRightDoubleClick, &CHostInput::IsRightPressed,
         &CHostInput::IsRightReleased, &m_backend.m_bRight},
        {WM_MBUTTONDBLCLK, &CHostInput::IsMiddleDoubleClick, &CHostInput::IsMiddlePressed,
         &CHostInput::IsMiddleReleased, &m_backend.m_bMiddle},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        CHostInput& in = Input();
        // The button goes down with the message before the poll.
        EXPECT_EQ(in.OnMouseMessage(c.message, 0, 0), 0);
        *c.button = true;
        in.Update();
        // The button went from up to down in this poll, which would otherwise be a press; the
        // double click is reported in place of that edge.
        EXPECT_EQ((in.*c.doubleClick)(), 1);
        EXPECT_EQ((in.*c.pressed)(), 0);
        // Released in the next poll, with no message: that release reports again.
        *c.button = false;
        in.Update();
        EXPECT_EQ((in.*c.doubleClick)(), 0);
        EXPECT_EQ((in.*c.released)(), 1);
        // A plain press reports as ever.
        *c.button = true;
        in.Update();
        EXPECT_EQ((in.*c.pressed)(), 1);
        *c.button = false;
        // This poll takes in the release, so the button is up before the next case and before the
        // last check.
        in.Update();
    }
    // Other messages change nothing.
    EXPECT_EQ(Input().OnMouseMessage(0x0201, 0, 0), 0);
    Input().Update();
    EXPECT_EQ(Input().IsLeftDoubleClick(), 0);
}

TEST_F(InputTest, AutoRepeatPulsesInPoll27AndThenEveryElevenPolls)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    m_backend.m_bLeft = true;
    std::vector<int> pulses;
    for (int poll = 1; poll <= 60; ++poll)
    {
        Input().Update();
        if (Input().IsAutoRepeatPulse())
            pulses.push_back(poll);
    }
    // The first pulse needs 27 polls of holding and later ones 11 more: 27 + 11 = 38, then 49,
    // then 60, which is the last poll of the loop.
    EXPECT_EQ(pulses, (std::vector<int>{27, 38, 49, 60}));
    // Letting go stops it; holding again starts from the first delay.
    m_backend.m_bLeft = false;
    // One poll with the button up is what resets the count; without it the input object would
    // never see the button let go.
    Input().Update();
    EXPECT_EQ(Input().IsAutoRepeatPulse(), 0);
    m_backend.m_bLeft = true;
    pulses.clear();
    // Thirty polls are enough to tell: a count carried over from the first hold would pulse within
    // 11 polls, and the second pulse of a new hold would come at 38.
    for (int poll = 1; poll <= 30; ++poll)
    {
        Input().Update();
        if (Input().IsAutoRepeatPulse())
            pulses.push_back(poll);
    }
    EXPECT_EQ(pulses, std::vector<int>{27});
}

TEST_F(InputTest, HintsFireOncePerRest)
{
    struct Case
    {
        int fps;
        int firstHint;     // the slow hint's poll within a rest
        int firstFastHint; // the fast hint's
    } cases[] = {
        // 0 frames per second: both thresholds are one poll.
        {0, 1, 1},
        // 50: 1100 ms is 55 polls, 50 ms 2.5, truncated to 2.
        {50, 55, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fps);
        // The rate is set before the object is made and initialised, so the thresholds are worked
        // out from this case's rate.
        cl_GXFps->SetInt(c.fps);
        CHostInput input(&m_backend);
        ASSERT_EQ(input.Init(&m_window), 1);
        m_backend.m_bHasCursor = true;
        for (int rest = 0; rest < 2; ++rest)
        {
            // A movement re-arms both hints.
            m_backend.m_x += 5;
            input.Update();
            // The poll that sees the movement gives no hint itself. Counting starts with the next
            // one, which is why a threshold of one poll fires at poll 1 below.
            EXPECT_EQ(input.IsHintPulse(), 0);
            std::vector<int> hints, fast;
            // Eighty polls go well past the slow hint's 55, so a hint that fired again at once, or
            // in every later poll, would add entries to the lists.
            for (int poll = 1; poll <= 80; ++poll)
            {
                input.Update();
                if (input.IsHintPulse())
                    hints.push_back(poll);
                if (input.IsFastHintPulse())
                    fast.push_back(poll);
            }
            EXPECT_EQ(hints, std::vector<int>{c.firstHint});
            EXPECT_EQ(fast, std::vector<int>{c.firstFastHint});
        }
    }
}

TEST_F(InputTest, TheWheelCountsNotchesForOnePoll)
{
    // Before Init the wheel range is 0 to 0.
    EXPECT_EQ(Input().SetWheel(1), 0);
    // Zero is the one value inside an empty range of 0 to 0, so it is accepted where 1 was
    // refused.
    EXPECT_EQ(Input().SetWheel(0), 1);
    ASSERT_EQ(Input().Init(&m_window), 1);
    m_backend.m_wheel = 3 * 120;
    Input().Update();
    // 360 raw units divided by 120 give 3 notches.
    EXPECT_EQ(Input().GetWheel(), 3);
    gv_disable_scroll->SetInt(1);
    // No poll lies between setting the variable and this call, so the variable is looked at when
    // the wheel is read and not when it is polled.
    EXPECT_EQ(Input().GetWheel(), 0);
    gv_disable_scroll->SetInt(0);
    m_backend.m_wheel = 0;
    Input().Update();
    EXPECT_EQ(Input().GetWheel(), 0);
    // A notch back, and half a notch that truncates away.
    m_backend.m_wheel = -120 - 60;
    Input().Update();
    // -180 / 120 is -1.5, which truncates toward zero to -1; rounding down would give -2.
    EXPECT_EQ(Input().GetWheel(), -1);

    // Init has widened the range to -10 to 10, both ends included. A refused value leaves the last
    // accepted one in place, as the reads after 11 and -11 show.
    EXPECT_EQ(Input().SetWheel(10), 1);
    EXPECT_EQ(Input().SetWheel(11), 0);
    EXPECT_EQ(Input().GetWheel(), 10);
    EXPECT_EQ(Input().SetWheel(-10), 1);
    EXPECT_EQ(Input().SetWheel(-11), 0);
    EXPECT_EQ(Input().GetWheel(), -10);
}

TEST_F(InputTest, TheCursorStartsCentredAndIsClampedToTheScreen)
{
    // The resolution is set before Init, which takes the screen limits from it: 1024 gives x from
    // 0 to 1023 and y from 0 to 767.
    r_resolution->SetInt(1024);
    ASSERT_EQ(Input().Init(&m_window), 1);
    EXPECT_EQ(m_backend.m_window, &m_window);
    SPoint centre;
    Input().GetCursorPoint(&centre);
    EXPECT_EQ(centre.m_x, 511); // (1023 - 0) >> 1
    EXPECT_EQ(centre.m_y, 383); // (767 - 0) >> 1
    // The headless position stays put until the system gives one.
    Input().Update();
    // The backend has no cursor yet and writes nothing, so the centred position survives the poll.
    EXPECT_EQ(Input().GetCursorX(), 511);
    struct Case
    {
        int32_t x, y, wantX, wantY;
    } cases[] = {
        {-5, -7, 0, 0},        {2000, 900, 1023, 767}, {1023, 767, 1023, 767},
        {100, 1000, 100, 767}, {12, 34, 12, 34},
    };
    m_backend.m_bHasCursor = true;
    // The two axes are clamped separately: (100, 1000) keeps its x and has just its y brought back
    // to 767. The limits themselves are valid positions.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        m_backend.m_x = c.x;
        m_backend.m_y = c.y;
        Input().Update();
        SPoint at;
        Input().GetCursor(&at);
        EXPECT_EQ(at.m_x, c.wantX);
        EXPECT_EQ(at.m_y, c.wantY);
        EXPECT_EQ(Input().GetCursorY(), c.wantY);
    }

    // A centre of an odd span rounds toward minus infinity.
    Input().SetClipRect(-3, -3, 0, 0);
    // A new rectangle centres the cursor again; clamping the old x of 12 would have given 0. The
    // centre is (0 + -3) >> 1 = -2, where a division would give -1.
    EXPECT_EQ(Input().GetCursorX(), -2);
}

TEST_F(InputTest, FailingReadsReacquireTheDevice)
{
    ASSERT_EQ(Input().Init(&m_window), 1);
    ASSERT_EQ(Input().BindAction(1, "DIK_A"), 1);
    m_backend.m_keysDown = {DIK_A};
    m_backend.m_bLeft = true;
    m_backend.m_bHasCursor = true;
    m_backend.m_x = 40;
    m_backend.m_y = 50;
    // A good poll comes first, so that there is a held key, a held button and a cursor position to
    // keep or lose when the reads fail.
    Input().Update();
    ASSERT_EQ(Input().IsActionDown(1), 128);

    // A lost keyboard: no key down, pressed or released in that poll.
    m_backend.m_bKeyboardFails = true;
    // The cursor and the wheel change in the same poll as the failure, so the checks below can
    // tell a value that was kept from one that was read.
    m_backend.m_bMouseFails = true;
    m_backend.m_x = 60;
    m_backend.m_wheel = 240;
    Input().Update();
    EXPECT_EQ(m_backend.m_keyboardAcquires, 1);
    EXPECT_EQ(m_backend.m_mouseAcquires, 1);
    EXPECT_EQ(Input().IsActionDown(1), 0);
    // The key was down in the last poll and reads as up now, yet the loss of the device is not
    // reported as a release.
    EXPECT_EQ(Input().IsActionReleased(1), 0);
    EXPECT_EQ(Input().AnyKeyPressed(), 0);
    // A lost mouse keeps the buttons and the cursor, and clears the wheel.
    EXPECT_EQ(Input().IsLeftDown(), 128);
    EXPECT_EQ(Input().GetCursorX(), 40);
    EXPECT_EQ(Input().GetWheel(), 0);

    // Back again: the held key reads as a new press.
    m_backend.m_bKeyboardFails = false;
    m_backend.m_bMouseFails = false;
    Input().Update();
    EXPECT_EQ(Input().IsActionPressed(1), 1);
    // The move to 60 made during the failure is picked up by the first poll that reads the mouse
    // again.
    EXPECT_EQ(Input().GetCursorX(), 60);
}

TEST_F(InputTest, InitReportsDevicesThatDoNotOpenAndTheDestructorClosesThem)
{
    m_backend.m_bOpens = false;
    EXPECT_EQ(Input().Init(&m_window), 0);
    m_backend.m_bOpens = true;
    {
        // The inner scope ends this object's life before the last check, while the fixture's own
        // input object is still alive and has closed nothing.
        CHostInput input(&m_backend);
        EXPECT_EQ(input.Init(&m_window), 1);
        // Neither the failed Init above nor the successful one closes the devices.
        EXPECT_EQ(m_backend.m_closes, 0);
    }
    EXPECT_EQ(m_backend.m_closes, 1);
}

TEST_F(InputTest, LayoutNamesComeFromTheHeaderTwoFoldersUp)
{
    // Absent: the table stays empty.
    EXPECT_EQ(Input().GetLayoutNames()->Count(), 0u);

    testing_support::CTempDir dir;
    dir.Write("Sources/_Shared/RunTime/idx_kbdlayout",
              "// layouts\n#define LAYOUT_US 1\n#define LAYOUT_RU 2\n");
    // The game folder lies two levels down, so two folders up from it is the temporary folder that
    // holds Sources.
    dir.Write("games/game/tarvenhold.ini", "");
    testing_support::CGameFolder folder;
    // A fatal failure inside Enter would leave just that helper; this macro ends the test as well,
    // before it goes on in the wrong folder.
    ASSERT_NO_FATAL_FAILURE(folder.Enter(dir.File("games/game")));
    {
        // The fixture's input object was made before the folder was entered, so a new one is made
        // here to find the header.
        CHostInput input(&m_backend);
        const CStrHash* names = input.GetLayoutNames();
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->Count(), 2u);
        EXPECT_EQ(names->Get("LAYOUT_RU", 0), 2u);
    }
    folder.Leave();
}

TEST_F(InputTest, TheBindCommandBindsAKeyToTheActionOfAVariable)
{
    RegisterHostCommands();
    // The command works on the global input object, so the global has to point at the fixture's
    // object before the line is run.
    g_pInput = m_pInput;
    g_pCmdSystem->ExecuteCmd("bind DIK_A vk_quick_save", 0);
    // The second argument names a variable, and the action is that variable's value, here 38.
    EXPECT_EQ(Input().GetActionKey(38), DIK_A);
    // With one argument nothing happens.
    g_pCmdSystem->ExecuteCmd("bind DIK_B", 0);
    // The short line neither fell back to action 0 nor disturbed the binding made before it.
    EXPECT_EQ(Input().GetActionKey(0), 0);
    EXPECT_EQ(Input().GetActionKey(38), DIK_A);
    // TearDown deletes the object, so the global is cleared first and does not dangle into the
    // next test.
    g_pInput = nullptr;
}
