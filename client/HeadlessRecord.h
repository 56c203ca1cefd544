// What the headless client library was told, for tests that load it in-process
// (export "GetHeadlessRecord"). The same events are printed on the terminal.
#pragma once

#include "runtime/api/EngineApi.h"
#include "runtime/api/Records.h"

#include <array>
#include <climits>
#include <deque>

#include <string>
#include <vector>

constexpr std::size_t MAX_RECORDED_EVENTS = 8192;
// An end of a queued transfer that names the own person's main inventory, which
// is looked up when the transfer goes out.
constexpr int32_t HEADLESS_HERO_INVENTORY = INT32_MIN;

struct SHeadlessRecord
{
    int m_entryCalls = 0;
    int m_initCalls = 0;
    int m_shutdownCalls = 0;
    int m_frames = 0;
    uint32_t m_lastFrameTime = 0;
    int m_inputInits = 0;               // CInput::Init with the main window, at init
    int m_inputInitResult = -1;         // what the last of them gave
    int m_inputUpdates = 0;             // CInput::Update, one a frame
    std::vector<std::string> m_printed; // console lines, Windows-1251 as received
    std::vector<std::string> m_events;  // calls on the client objects, in order (the latest ones)
    std::size_t m_eventsDropped = 0;    // the oldest calls no longer in m_events
    std::vector<std::string> m_sounds;  // names by handle
    SEngineApi* m_pEngine = nullptr;
    int m_joinedClient = -1; // the client number of the first frame after a game status

    // Requests a test queues for the host to collect, one per ask.
    std::deque<SInputEvent> m_inputEvents;
    std::deque<std::array<int32_t, 3>> m_transfers; // first, second, flag
    std::deque<std::vector<uint8_t>> m_itemTransactions;
    std::deque<std::vector<uint8_t>> m_itemUses;
    std::deque<SRoleData> m_roleChanges;
    // Answers of the list chooser instead of the terminal: an index, or -1.
    std::deque<int32_t> m_choices;
    std::vector<std::string> m_chooserEntries; // the last list shown
};

using PFN_GetHeadlessRecord = SHeadlessRecord* (*)();
