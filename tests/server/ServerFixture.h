// A Server bound to the fake engine for one test, and a world object of the
// tests' own kind that logs what the server does to it.
#pragma once

#include "FakeEngine.h"
#include "runtime/Services.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace servertest
{
// "update 3", "release 3", "destroy 3", "entered 3", "tb 3", "rt 3", "turn 3".
std::vector<std::string>& Log();

class CTestObject : public CServerObject
{
  public:
    explicit CTestObject(int32_t type = OBJECT_ITEM) { m_state.m_type = type; }
    ~CTestObject() override;
    void Update() override;
    void Release() override;
    void OnLevelEntered() override;
    void EnterTBMode() override;
    void EnterRTMode() override;
    void StartTurn() override;

    std::function<void(CTestObject&)> m_onUpdate;

  private:
    void Note(const char* what);
};

class ServerTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new test object registered under a fresh id (or the given one).
    CTestObject* Add(int32_t type = OBJECT_ITEM, int32_t id = -1);
    CGameServer& Server() { return *m_server; }
    // Frames 100 ms apart, each actor's turn ended as soon as it has it, until the
    // round ends; without a request turn-based mode is left in that frame. False
    // when no round ended within 600 frames.
    bool FinishRound();
    const std::vector<std::pair<std::string, int32_t>>& Lines() { return m_fake.m_commands.m_lines; }

    CFakeEngine m_fake;
    SServerApi m_table{};
    CGameServer* m_server = nullptr;
};
} // namespace servertest
