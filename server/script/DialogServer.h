// CBDialogServer: the one conversation of the world at a time. It opens the
// listener's compiled dialog, runs it once per step against the world's script
// variables and publishes each step in an SDialogState for the speaker's client;
// it also compiles dialog sources into compiled dialogs.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

class CDialogScript;

class CBDialogServer
{
  public:
    // One phrase and 40 answers a step, 40 placeholder pairs of at most 259
    // characters, 255 bytes of packed pairs, phrase texts scanned this far.
    static constexpr uint32_t MAX_ANSWERS = 40;
    static constexpr uint32_t MAX_PAIRS = 40;
    static constexpr uint32_t MAX_TEXT = 259;
    static constexpr uint32_t MAX_PAIR_BYTES = 255;
    static constexpr uint32_t MAX_PHRASE_SCAN = 8447;

    CBDialogServer();
    virtual ~CBDialogServer();
    CBDialogServer(const CBDialogServer&) = delete;
    CBDialogServer& operator=(const CBDialogServer&) = delete;

    // Opens the listener's dialog and runs its first step: 1, or 0 when the
    // speaker cannot talk, a dialog is open or the compiled dialog is missing.
    // Throws CException when the compiled dialog is empty or damaged.
    int32_t OpenDialog(int32_t speakerId, int32_t listenerId, const char* dialogName);
    // OpenDialog with the dialog of the object when it is a person; 0 otherwise.
    int32_t StartDialog(int32_t speakerId, int32_t objectId);
    // One step with the chosen answer; 0 when the script closed the dialog.
    int32_t Step(uint32_t answerId);
    // A player's answer: only an answer the published step offers runs a step;
    // any other changes nothing. The dialog's open flag.
    int32_t Answer(uint32_t answerId);
    void Say(uint32_t phraseId);
    void AddAnswer(uint32_t answerId);
    void PlaySound(const char* name);
    void RequestClose() { m_closeRequest = 1; }
    void CloseDialog();
    void AbortDialog();
    void CloseAll();
    void GetState(SDialogState* out) const;
    // The acknowledgement of the published record's change marker.
    void Acknowledge() { m_state.m_changed = 0; }
    // Compiles "scripts\dialogs\<name>.scr" into "scripts\dialogs\<name>.cs" in
    // the game folder; nothing for a name that would leave its folder or a source
    // that does not read. 1 when the compiled form was written.
    int32_t CompileDialog(const char* dialogName, uint8_t* phraseMarks, char* phraseFiles);

    bool IsOpen() const { return m_open != 0; }
    int32_t GetSpeakerId() const { return m_speakerId; }
    int32_t GetListenerId() const { return m_listenerId; }
    // The speaker of the dialog the published record belongs to; it stays after
    // the dialog ends, so that the closing record can be acknowledged.
    int32_t GetRecordSpeakerId() const { return m_recordSpeakerId; }
    const char* GetSourcePath() const { return m_sourcePath; }
    const SDialogState& State() const { return m_state; }

    int32_t m_open = 0;
    int32_t m_speakerId = -1;
    int32_t m_listenerId = -1;
    int32_t m_closeRequest = 0;

  private:
    void RunScript();
    void CollectPlaceholders(uint32_t phraseId);
    void PackPlaceholders();
    void ClearRecord();
    void FreeEntries() { m_entryCount = 0; }
    uint32_t CountEntries() const { return m_entryCount; }
    // What the server asks of the persons (DialogPersons.cpp).
    static bool CanSpeak(int32_t speakerId);
    static const char* DialogNameOf(int32_t objectId);
    static const char* TechNameOfPerson(int32_t objectId);
    static void StopSpeaker(int32_t speakerId);
    static void ReleaseTalkPartner(int32_t speakerId);
    static int32_t TradeServicesOf(int32_t listenerId);

    SDialogState m_state;
    int32_t m_changeCounter = 0;
    // The phrase first, then the answers.
    uint32_t m_entries[1 + MAX_ANSWERS] = {};
    uint32_t m_entryCount = 0;
    CDialogScript* m_pScript = nullptr;
    int32_t m_recordSpeakerId = -1;
    uint32_t m_placeholderCount = 0;
    char m_placeholderNames[MAX_PAIRS][MAX_TEXT + 1];
    char m_placeholderValues[MAX_PAIRS][MAX_TEXT + 1];
    char m_sourcePath[260] = {};
};

extern CBDialogServer* g_pDialogServer;

// Whether a dialog name may stand in a resource path: every part between
// backslashes is one plain path component.
bool IsDialogName(const char* name);
