// The name registry of sounds and replicated server variables.
#include "net/NameRegistry.h"

#include "net/MsgBuffer.h"
#include "net/SvcMessages.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/api/ClientApi.h"

#include <cstdio>
#include <cstring>

// Keeps two fixed tables and reports changes to them through the two sinks, when these are set.
// RegisterSound looks a name up with FindSound and either counts one more reference or takes a
// slot from FindFreeSound, loads the sound through the host's device and, in the server context,
// hands a message to the sound sink. Lookups by name or index stop at m_highestUsed, so that index
// must not lie below a used entry. SetSyncedVar appends or overwrites a value and hands it to its
// own sink.
CNameRegistry* g_pNameRegistry = nullptr;

CNameRegistry::CNameRegistry() : m_soundCount(0), m_highestUsed(-1), m_syncedCount(0)
{
    // The entries have no initial values, and FindFreeSound takes one as free only when its count
    // is 0.
    ClearSounds();
}

CNameRegistry::~CNameRegistry()
{
    ClearSounds();
}

void CNameRegistry::ClearSounds()
{
    for (SSoundEntry& entry : m_sounds)
        entry.m_references = 0;
    m_soundCount = 0;
    m_highestUsed = -1;
}

int CNameRegistry::FindSound(const char* name) const
{
    for (int i = 0; i <= m_highestUsed; ++i)
    {
        if (m_sounds[i].m_references != 0 && std::strcmp(m_sounds[i].m_name, name) == 0)
            return i;
    }
    return -1;
}

int CNameRegistry::FindFreeSound() const
{
    for (int i = 0; i < MAX_SOUNDS; ++i)
    {
        if (m_sounds[i].m_references == 0)
            return i;
    }
    return -1;
}

int CNameRegistry::RegisterSound(SText260 name, const int* forcedHandle)
{
    int found = FindSound(name.c_str());
    if (found >= 0)
    {
        SSoundEntry& entry = m_sounds[found];
        // A forced handle must agree with the one the sound already has; a mismatch throws before
        // the count changes.
        if (forcedHandle != nullptr && *forcedHandle != entry.m_handle)
            throw CException(FormatTemp("Forced index %d does not match index %d for sound %s", *forcedHandle,
                                        entry.m_handle, name.c_str()));
        ++entry.m_references;
        return entry.m_handle;
    }

    int slot = FindFreeSound();
    if (slot < 0)
        throw CException(FormatTemp("Can't register sound (out of freepos) %s", name.c_str()));
    IClientSound* device = HostLinkClient().m_pSound;
    int handle = device != nullptr ? device->LoadSound(name.c_str(), forcedHandle ? *forcedHandle : -1) : -1;
    // A missing device and a failed load both arrive here as -1, before the entry is touched, so a
    // throw leaves the table unchanged.
    if (handle == -1)
        throw CException(FormatTemp("Can't register sound %s", name.c_str()));

    SSoundEntry& entry = m_sounds[slot];
    std::memcpy(entry.m_name, name.c_str(), name.m_length + 1);
    entry.m_handle = handle;
    entry.m_references = 1;
    if (slot > m_highestUsed)
        m_highestUsed = slot;
    ++m_soundCount;

    if (m_pfnSoundSink != nullptr && GetExecContext() == EXEC_SERVER)
    {
        // The count and m_highestUsed are set by now, so the search from slot stops at the new
        // entry itself.
        SText260 text;
        GetSoundText(slot, &text);
        CMsgBuffer message;
        message.Init(CMsgBuffer::MAX_SIZE);
        WriteSvcSoundString(message, text.c_str());
        m_pfnSoundSink(message);
    }
    return handle;
}

int CNameRegistry::GetSoundText(int i, SText260* out) const
{
    // The index may come from a peer; before the table there is nothing.
    if (i < 0 || i > m_highestUsed)
        return 0;
    for (int k = i; k <= m_highestUsed; ++k)
    {
        const SSoundEntry& entry = m_sounds[k];
        if (entry.m_references == 0)
            continue;
        // The longest text fits: 11 characters of handle, 3 of punctuation, 259 of name and the 0
        // byte make 274.
        char text[300];
        std::snprintf(text, sizeof(text), "%d (%s)", entry.m_handle, entry.m_name);
        out->Assign(text);
        return 1;
    }
    return 0;
}

void CNameRegistry::SetSyncedVar(const char* name, const char* value)
{
    // Compared as stored, so that a name longer than the record takes one slot.
    SText260 key(name);
    int index = -1;
    for (int i = 0; i < m_syncedCount; ++i)
    {
        if (std::strcmp(m_syncedNames[i].c_str(), key.c_str()) == 0)
        {
            index = i;
            break;
        }
    }
    if (index < 0)
    {
        // With the table full a new name is dropped without a broadcast, while known names can
        // still change.
        if (m_syncedCount >= MAX_SYNCED)
            return;
        index = m_syncedCount++;
        m_syncedNames[index] = key;
    }
    m_syncedValues[index].Assign(value);

    if (m_pfnSyncedVarSink != nullptr)
    {
        CMsgBuffer message;
        message.Init(CMsgBuffer::MAX_SIZE);
        WriteSvcSyncCVar(message, m_syncedNames[index].c_str(), m_syncedValues[index].c_str());
        m_pfnSyncedVarSink(message);
    }
}

int CNameRegistry::GetSyncedVar(int i, SText260* name, SText260* value) const
{
    if (i < 0 || i >= m_syncedCount)
        return 0;
    *name = m_syncedNames[i];
    *value = m_syncedValues[i];
    return 1;
}
