// A server whose levels hold real persons: the fake engine with person data, skill
// names and magic data at their words, person scripts and settings scripts written
// by the data tool's writers into its file system, and frames at chosen times.
#pragma once

#include "PersonFakes.h"
#include "ServerFixture.h"
#include "server/core/GameClock.h"
#include "server/rules/Tribes.h"
#include "server/rules/TurnManager.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PersonWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace persontest
{
// A placement record of the "persons:" section.
SSefEntry Placement(const std::string& name, int32_t x, int32_t y, const std::string& direction = "LEFT",
                    std::vector<std::pair<std::string, std::string>> more = {});

class PersonTest : public servertest::ServerTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

  public:
    // "scripts\persons\<name>.scr".
    void AddScript(const std::string& name, const SPersonScript& script);
    void AddScriptText(const std::string& name, const std::string& text);
    // The settings script of a level with these persons, for both kinds of game.
    void AddLevel(const std::string& level, const std::vector<SSefEntry>& persons);
    // A level "town" of the given persons entered, and its first frame run.
    void EnterTown(const std::vector<SSefEntry>& persons);
    // One server frame, ms after the last one.
    void Frame(uint32_t ms = 100);
    void Frames(int count, uint32_t ms = 100);
    CPerson* Person(int32_t id);
    // A person that the table does not hold, read from a placement record.
    CPerson* Read(const SSefEntry& placement, int32_t id = 0);
    // The turn manager of a turn-based round in which `actor` has its turn.
    void StartRound(int32_t actor);
    // The fixture's tribes of these names (ids in this order, every relation
    // NEUTRAL but a tribe's own), read from a tribes file.
    void UseTribes(const std::vector<std::string>& names);

  protected:
    CFakePersonData m_personData;
    CSkillNames m_skills;
    CFakeMagicData m_magic;
    std::unique_ptr<CTribes> m_tribes;
    // A game clock of the calendar, standing until a test sets its time.
    CGameClock m_clock;
    CTurnManager m_turns;
    std::vector<CPerson*> m_loose;
};
} // namespace persontest
