// The person tests' server: engine words, files and frames.
#include "PersonFixture.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Script.h"
#include "server/core/GameClock.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"

namespace persontest
{
// Position (10, 20) becomes the value 10 20, unquoted, while the direction is put in quotes here.
// Values in more are stored as given, so a caller adds any quotes they need. Those keys follow the
// first two in their order.
SSefEntry Placement(const std::string& name, int32_t x, int32_t y, const std::string& direction,
                    std::vector<std::pair<std::string, std::string>> more)
{
    SSefEntry entry{
        name,
        {{"position", std::to_string(x) + " " + std::to_string(y)}, {"direction", "\"" + direction + "\""}}};
    for (auto& key : more)
        entry.keys.push_back(std::move(key));
    return entry;
}

void PersonTest::SetUp()
{
    // The base comes first because the skill table made below needs the memory manager bound.
    ServerTest::SetUp();
    // The person tests run on a clock, a turn manager and tribes of their own, or
    // on none.
    delete g_pGameClock;
    g_pGameClock = nullptr;
    delete g_pTurnManager;
    g_pTurnManager = nullptr;
    delete g_pTribes;
    g_pTribes = nullptr;
    // The engine words point at members of the fixture, which keeps ownership of them.
    m_fake.m_engine.m_pPersonData = &m_personData;
    m_fake.m_engine.m_pSkillNames = m_skills.Make();
    m_fake.m_engine.m_pMagicData = &m_magic;
    m_personData.Add("guard", 1);
    AddScript("guard", GuardPersonScript());
    g_frameTime = 1000;
}

void PersonTest::TearDown()
{
    // Persons made by Read belong to the fixture and go first, while the person data, the skill
    // names and the server still exist.
    for (CPerson* person : m_loose)
    {
        person->Release();
        delete person;
    }
    // The global only borrows what m_tribes owns, so it is cleared before the tribes are freed.
    // The turn manager set by StartRound is a member too, and is cleared without a delete.
    g_pTribes = nullptr;
    m_tribes.reset();
    g_pGameClock = nullptr;
    g_pTurnManager = nullptr;
    // Turn-based mode leaves the shared animation globals of real time behind.
    g_walkAnimation = 5;
    g_stayState = 0;
    g_stayAnimation = 0;
    m_fake.m_engine.m_pSkillNames = nullptr;
    // The table has to be freed before the base teardown, while the memory manager is still bound.
    m_skills.Free();
    ServerTest::TearDown();
    g_frameTime = 0;
}

void PersonTest::AddScript(const std::string& name, const SPersonScript& script)
{
    AddScriptText(name, BuildPersonScript(script));
}

void PersonTest::AddScriptText(const std::string& name, const std::string& text)
{
    m_fake.m_files.Add("scripts\\persons\\" + name + ".scr", text);
}

void PersonTest::AddLevel(const std::string& level, const std::vector<SSefEntry>& persons)
{
    SSefFile sef;
    sef.pack = level;
    sef.persons = persons;
    // The same text is stored under both kinds, so town is found as levels\single\town\town.sef
    // and under multiplayer alike.
    for (const char* kind : {"multiplayer", "single"})
        m_fake.m_files.Add(std::string("levels\\") + kind + "\\" + level + "\\" + level + ".sef",
                           BuildSef(sef));
}

void PersonTest::EnterTown(const std::vector<SSefEntry>& persons)
{
    // The level's files must be in place before the server enters it.
    AddLevel("town", persons);
    Server().EnterLevel("town", 0);
    Frame();
}

void PersonTest::Frame(uint32_t ms)
{
    // Time moves before the server runs, so the first Frame(100) after SetUp sees 1100.
    g_frameTime += ms;
    Server().Frame();
}

void PersonTest::Frames(int count, uint32_t ms)
{
    for (int i = 0; i < count; ++i)
        Frame(ms);
}

CPerson* PersonTest::Person(int32_t id)
{
    return CPerson::FromObject(Server().Objects().Get(id));
}

// Reads one person without entering a level: the placement is written as a level text, and the
// script is moved to its name key before the person reads on. The fixture deletes the result in
// TearDown, so a test must not.
CPerson* PersonTest::Read(const SSefEntry& placement, int32_t id)
{
    SSefFile sef;
    sef.pack = "x";
    sef.persons = {placement};
    const std::string text = BuildSef(sef);
    CScript script;
    script.SetMemory(text.c_str(), static_cast<uint32_t>(text.size()));
    script.FindToken("name:", 1, 1);
    auto* person = new CPerson;
    m_loose.push_back(person);
    person->m_state.m_id = id;
    person->ReadFromLevel(&script, id);
    return person;
}

void PersonTest::StartRound(int32_t actor)
{
    // The manager is in place before the mode switch, and its fields are set after it, so the
    // values given here are the ones that stand.
    g_pTurnManager = &m_turns;
    Server().SetTurnBased(1);
    // The round is under way: no choice of an actor waits.
    m_turns.m_choicePending = 0;
    m_turns.m_currentActor = actor;
    m_turns.m_suspendedActor = -1;
}

void PersonTest::UseTribes(const std::vector<std::string>& names)
{
    // Names a and b give the list { a b }, then an empty section for each. The file must be added
    // before Init reads it.
    std::string text = "Tribes: {";
    for (const std::string& name : names)
        text += " " + name;
    text += " }\n";
    for (const std::string& name : names)
        text += "[" + name + "] { }\n";
    m_fake.m_files.Add(CTribes::FILE_NAME, text);
    // Its name table comes from the memory manager the server is bound to.
    m_tribes = std::make_unique<CTribes>();
    m_tribes->Init();
    g_pTribes = m_tribes.get();
}
} // namespace persontest
