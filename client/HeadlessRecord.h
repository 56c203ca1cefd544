// What the headless client library was told, for tests that load it in-process
// (export "GetHeadlessRecord"). The same events are printed on the terminal.
#pragma once

#include "runtime/api/EngineApi.h"

#include <string>
#include <vector>

struct SHeadlessRecord
{
    int m_entryCalls = 0;
    int m_initCalls = 0;
    int m_shutdownCalls = 0;
    int m_frames = 0;
    uint32_t m_lastFrameTime = 0;
    int m_inputInits = 0;       // CInput::Init with the main window, at init
    int m_inputInitResult = -1; // what the last of them gave
    int m_inputUpdates = 0;     // CInput::Update, one a frame
    std::vector<std::string> m_printed;   // console lines, Windows-1251 as received
    std::vector<std::string> m_events;    // calls on the client objects, in order
    std::vector<std::string> m_sounds;    // names by handle
    SEngineApi* m_pEngine = nullptr;
};

using PFN_GetHeadlessRecord = SHeadlessRecord* (*)();
