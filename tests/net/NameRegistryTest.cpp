/*
 * Tests the registry that maps sound names to device handles and keeps the list of synced
 * variables. A new sound name is loaded through the client's sound device, stored in an entry and,
 * in the server context, passed to a sink as a ready message; a known name only gains a reference.
 * Synced variables go to a sink of their own. The fixture puts a fake device in place of the
 * client's and records what the sinks receive as hex text.
 */
#include "NetFixture.h"

#include "runtime/api/ClientApi.h"
#include "runtime/ExecContext.h"
#include "net/NameRegistry.h"
#include "runtime/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nettest::Hex;

namespace
{
// A sound device that numbers sounds from 100, takes forced handles and refuses
// the name "broken".
class CFakeSound final : public IClientSound
{
  public:
    int32_t LoadSound(const char* name, int32_t forced) override
    {
        // Recorded before the refusal below, so m_loads counts attempts, including failed ones.
        m_loads.emplace_back(name);
        if (std::string(name) == "broken")
            return -1;
        // A negative forced value means the device may choose; anything else is used as the handle
        // without advancing m_next.
        return forced >= 0 ? forced : m_next++;
    }
    void ReleaseAll() override {}
    int32_t LoadSoundEx(const char* name, int32_t, int32_t, int32_t, int32_t) override
    {
        return LoadSound(name, -1);
    }
    void Release(int32_t*) override {}

    std::vector<std::string> m_loads;
    int32_t m_next = 100;
};

std::vector<std::string> s_broadcasts;
void RecordBroadcast(const CMsgBuffer& message)
{
    // Stored as text, so the record does not depend on the message after the sink returns.
    s_broadcasts.push_back(Hex(message));
}

class NameRegistryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedSound = nettest::TestClient().m_pSound;
        nettest::TestClient().m_pSound = &m_sound;
        // The device pointer and the execution context are shared by the whole process, so both
        // are saved here and put back in TearDown. Otherwise later tests would use a fake device
        // that no longer exists.
        m_savedContext = GetExecContext();
        s_broadcasts.clear();
        m_registry = std::make_unique<CNameRegistry>();
    }
    void TearDown() override
    {
        nettest::TestClient().m_pSound = m_savedSound;
        SetExecContext(m_savedContext);
    }
    // Returns the exception's text, or an empty string when the registration succeeds. A null
    // forced pointer means no handle is asked for.
    std::string ErrorOf(const char* name, const int* forced)
    {
        try
        {
            m_registry->RegisterSound(SText260(name), forced);
        }
        catch (const CException& e)
        {
            return e.GetMessage();
        }
        return "";
    }

    CFakeSound m_sound;
    IClientSound* m_savedSound = nullptr;
    int32_t m_savedContext = 0;
    std::unique_ptr<CNameRegistry> m_registry;
};
} // namespace

TEST_F(NameRegistryTest, AKnownNameKeepsItsEntryAndHandle)
{
    EXPECT_EQ(m_registry->RegisterSound(SText260("step"), nullptr), 100);
    EXPECT_EQ(m_registry->RegisterSound(SText260("step"), nullptr), 100);
    EXPECT_EQ(m_registry->GetSoundEntry(0).m_references, 2);
    // This is the index of the highest entry in use, not a count: one sound gives 0 here and 1
    // from GetSoundCount.
    EXPECT_EQ(m_registry->GetHighestUsed(), 0);
    EXPECT_EQ(m_registry->GetSoundCount(), 1);
    // The second registration did not reach the device; it only raised the reference count to 2.
    EXPECT_EQ(m_sound.m_loads.size(), 1u);

    int same = 100, other = 5;
    // Forcing a handle on a known name is accepted only if it equals the stored one. The name is
    // never moved to another handle.
    EXPECT_EQ(m_registry->RegisterSound(SText260("step"), &same), 100);
    EXPECT_EQ(ErrorOf("step", &other), "Forced index 5 does not match index 100 for sound step");
    EXPECT_EQ(ErrorOf("broken", nullptr), "Can't register sound broken");
    // A forced handle chooses the device's handle, not the entry.
    int forced = 7;
    EXPECT_EQ(m_registry->RegisterSound(SText260("door"), &forced), 7);
    // The door takes entry 1, directly after "step", so the refused "broken" did not use up an
    // entry.
    EXPECT_EQ(m_registry->GetSoundEntry(1).m_handle, 7);
}

TEST_F(NameRegistryTest, SoundTextsAndClearing)
{
    m_registry->RegisterSound(SText260("a"), nullptr);
    m_registry->RegisterSound(SText260("b"), nullptr);
    SText260 text;
    ASSERT_EQ(m_registry->GetSoundText(1, &text), 1);
    // The text is the handle followed by the name, and the argument is the entry index: entry 1
    // holds handle 101.
    EXPECT_STREQ(text.c_str(), "101 (b)");
    EXPECT_EQ(m_registry->GetSoundText(2, &text), 0);
    EXPECT_EQ(m_registry->GetSoundText(-1, &text), 0); // an index from a peer
    EXPECT_EQ(m_registry->GetSoundText(-1000000, &text), 0);

    m_registry->ClearSounds();
    EXPECT_EQ(m_registry->GetSoundText(0, &text), 0);
    EXPECT_EQ(m_registry->GetSoundCount(), 0);
    // Entry 0 is free again, but the device goes on counting, so the new text starts with 102 and
    // not 100.
    m_registry->RegisterSound(SText260("c"), nullptr);
    ASSERT_EQ(m_registry->GetSoundText(0, &text), 1);
    EXPECT_STREQ(text.c_str(), "102 (c)");
}

TEST_F(NameRegistryTest, The1025thSoundHasNoEntry)
{
    // The names must differ, because a repeated name would only add a reference and the table
    // would never fill.
    for (int i = 0; i < CNameRegistry::MAX_SOUNDS; ++i)
        m_registry->RegisterSound(SText260(("s" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(ErrorOf("one more", nullptr), "Can't register sound (out of freepos) one more");
}

TEST_F(NameRegistryTest, NewSoundsAreBroadcastOnlyFromTheServerContext)
{
    m_registry->SetSoundSink(RecordBroadcast);
    // In the client context the sound is still registered and takes handle 100, which is why the
    // broadcast below carries 101.
    SetExecContext(EXEC_CLIENT);
    m_registry->RegisterSound(SText260("a"), nullptr);
    EXPECT_TRUE(s_broadcasts.empty());
    SetExecContext(EXEC_SERVER);
    m_registry->RegisterSound(SText260("b"), nullptr);
    m_registry->RegisterSound(SText260("b"), nullptr); // known: nothing new
    ASSERT_EQ(s_broadcasts.size(), 1u);
    // One type byte, then the same text that GetSoundText returns, closed by a 0 byte.
    EXPECT_EQ(s_broadcasts[0], "20 31 30 31 20 28 62 29 00"); // SVC_SoundString "101 (b)"
}

TEST_F(NameRegistryTest, SyncedVariablesAreReplacedInPlaceAndBounded)
{
    m_registry->SetSyncedVarSink(RecordBroadcast);
    m_registry->SetSyncedVar("sv_a", "1");
    // Setting a known name overwrites its value in the same slot, but it is broadcast again so
    // that receivers learn the new value.
    m_registry->SetSyncedVar("sv_a", "2");
    EXPECT_EQ(m_registry->GetSyncedCount(), 1);
    SText260 name, value;
    ASSERT_EQ(m_registry->GetSyncedVar(0, &name, &value), 1);
    EXPECT_STREQ(value.c_str(), "2");
    EXPECT_EQ(m_registry->GetSyncedVar(1, &name, &value), 0);
    EXPECT_EQ(m_registry->GetSyncedVar(-1, &name, &value), 0);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    // One type byte, then name and value, each closed by a 0 byte: "sv_a" and "2".
    EXPECT_EQ(s_broadcasts[1], "1F 73 76 5F 61 00 32 00");

    // With "sv_a" in slot 0, name v1 lands in slot 1 and v127 in slot 127. Names that come after
    // the table is full are dropped without an exception, and the existing slots stay as they
    // were.
    for (int i = 1; i < 200; ++i)
        m_registry->SetSyncedVar(("v" + std::to_string(i)).c_str(), "x");
    EXPECT_EQ(m_registry->GetSyncedCount(), CNameRegistry::MAX_SYNCED);
    ASSERT_EQ(m_registry->GetSyncedVar(127, &name, &value), 1);
    EXPECT_STREQ(name.c_str(), "v127");

    // A name longer than a record keeps one slot.
    CNameRegistry fresh;
    std::string longName(300, 'n');
    fresh.SetSyncedVar(longName.c_str(), "1");
    fresh.SetSyncedVar(longName.c_str(), "2");
    // The lookup has to treat the name as cut to the record's size, just as it is stored.
    // Comparing the full 300 characters with the stored text would never match, and each call
    // would take another slot.
    EXPECT_EQ(fresh.GetSyncedCount(), 1);
}
