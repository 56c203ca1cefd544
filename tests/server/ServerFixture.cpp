// The bound server and the logging world object of the server tests.
#include "ServerFixture.h"

#include "runtime/FormatTemp.h"
#include "server/rules/TurnManager.h"

namespace servertest
{
// Built at first use and shared by all test objects, so the entries of several objects stand in
// the order they happened; SetUp empties it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

CTestObject::~CTestObject()
{
    Note("destroy");
}

void CTestObject::Note(const char* what)
{
    // An entry is the event and the object's id, such as "update 3".
    Log().push_back(std::string(what) + " " + std::to_string(m_state.m_id));
}

void CTestObject::Update()
{
    // Noted before the hook runs, so whatever the hook causes is logged after it.
    Note("update");
    if (m_onUpdate)
        m_onUpdate(*this);
}

void CTestObject::Release()
{
    Note("release");
}

void CTestObject::OnLevelEntered()
{
    Note("entered");
}

void CTestObject::EnterTBMode()
{
    Note("tb");
}

void CTestObject::EnterRTMode()
{
    Note("rt");
}

void CTestObject::StartTurn()
{
    Note("turn");
}

void ServerTest::SetUp()
{
    Log().clear();
    GetServerAPI(&m_fake.m_engine, &m_table);
    m_table.m_pfnInit();
    m_server = g_pGameServer;
    ASSERT_NE(m_server, nullptr);
}

void ServerTest::TearDown()
{
    ShutdownServer(m_table);
}

bool ServerTest::FinishRound()
{
    // At most 600 frames of 100 ms, one minute of game time. False means the limit was reached or
    // the turn manager went away.
    for (int frame = 0; frame < 600 && g_pTurnManager != nullptr; ++frame)
    {
        g_frameTime += 100;
        if (g_pTurnManager->m_currentActor != -1)
            g_pTurnManager->EndTurn(1);
        m_server->Frame();
        if (g_pTurnManager->IsNewRound())
            return true;
    }
    return false;
}

CTestObject* ServerTest::Add(int32_t type, int32_t id)
{
    // A negative id asks for the next free one.
    if (id < 0)
        id = m_server->Objects().AllocId();
    auto* object = new CTestObject(type);
    object->m_state.m_id = id;
    if (!m_server->Objects().Register(id, object))
    {
        // A refused object still belongs to this function; deleting it also logs a "destroy"
        // entry.
        delete object;
        return nullptr;
    }
    return object;
}
} // namespace servertest
