// The registry of what every client of a game must share with its server: the
// sounds registered so far (each under the handle the client's sound device uses,
// which is also its number on the wire) and the replicated server variables.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>

class CMsgBuffer;

struct SSoundEntry
{
    char m_name[260];
    int32_t m_handle;
    int32_t m_references; // 0: the entry is free
};

class CNameRegistry
{
  public:
    static constexpr int MAX_SOUNDS = 1024;
    static constexpr int MAX_SYNCED = 128;

    // The network server hears of each new sound and synced variable through this
    // (it sends the message reliably to its clients); null while there is none.
    using PFN_Broadcast = void (*)(const CMsgBuffer& message);

    CNameRegistry();
    ~CNameRegistry();
    CNameRegistry(const CNameRegistry&) = delete;
    CNameRegistry& operator=(const CNameRegistry&) = delete;

    void ClearSounds();
    // The sound's handle; raises CException when it cannot be registered.
    int RegisterSound(SText260 name, const int* forcedHandle);
    // "%d (%s)" of the first used entry at or after i; 0 past the last one and for
    // a negative i.
    int GetSoundText(int i, SText260* out) const;
    int FindSound(const char* name) const;
    int FindFreeSound() const;

    // A 129th name is not kept: the lists have room for 128.
    void SetSyncedVar(const char* name, const char* value);
    int GetSyncedVar(int i, SText260* name, SText260* value) const;

    int GetSoundCount() const { return m_soundCount; }
    int GetHighestUsed() const { return m_highestUsed; }
    int GetSyncedCount() const { return m_syncedCount; }
    const SSoundEntry& GetSoundEntry(int i) const { return m_sounds[i]; }

    // Sounds are broadcast while the caller runs in the server context; synced
    // variables while the server is running (the sink knows that state).
    void SetSoundSink(PFN_Broadcast sink) { m_pfnSoundSink = sink; }
    void SetSyncedVarSink(PFN_Broadcast sink) { m_pfnSyncedVarSink = sink; }

  private:
    SSoundEntry m_sounds[MAX_SOUNDS];
    int32_t m_soundCount;
    int32_t m_highestUsed;
    SText260 m_syncedNames[MAX_SYNCED];
    SText260 m_syncedValues[MAX_SYNCED];
    int32_t m_syncedCount;
    PFN_Broadcast m_pfnSoundSink = nullptr;
    PFN_Broadcast m_pfnSyncedVarSink = nullptr;
};

extern CNameRegistry* g_pNameRegistry;
