// The magic tests' world: the combat tests' two guards and scripted draws, and a
// magic data of spells built in code (engine word 39) that counts what the effects
// take and give back.
#pragma once

#include "CombatFixture.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/world/MagicObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace magictest
{
// Spells by name, each under its own id; AcquireMagic and ReleaseMagic are counted.
class CMagicBook final : public CMagicDataContainer
{
  public:
    // A spell that lasts visualMs: one effect (play mode "SIMPLE") on one target,
    // applied at timeApply, with the specials given.
    SMagicRecord& Add(const std::string& name, int32_t id, int32_t timeApply, int32_t visualMs,
                      std::vector<SMagicSpecial> specials = {});

    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char* name) override;
    SMagicRecord* AcquireMagic(int32_t id) override;
    void ReleaseMagic(const char* name) override;
    const char* GetTechName(int32_t id) override;
    const char* GetVisibilityName(const char*) override { return nullptr; }
    SMagicRecord* FindMagic(const char* name) override { return GetMagic(name); }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

    int m_acquired = 0;
    int m_released = 0;
    bool m_refuse = false; // AcquireMagic gives nothing

  private:
    struct SEntry
    {
        std::unique_ptr<SMagicRecord> record;
        std::vector<SMagicSpecial> specials;
    };
    std::map<std::string, SEntry> m_spells;
};

// A special of a spell: value base, no factors, no duration, the flags.
SMagicSpecial Special(uint32_t id, int32_t value, uint32_t flags);
// IDSPEC_HEALTH_CURRENT by an absolute value: -5 takes 5 life, +5 heals 5.
SMagicSpecial LifeChange(int32_t value);

class MagicTest : public combattest::CombatTest
{
  protected:
    void SetUp() override;

    // The magic objects of the table, in id order.
    std::vector<CMagicObject*> Effects();
    CMagicObject* Effect(int32_t id);
    // The "id: text" game events of that id.
    std::vector<std::string> EventsOf(int32_t id) const;
    // A guard's pixel point.
    static int32_t PixelX(int32_t cellX) { return 12 * cellX + 6; }
    static int32_t PixelY(int32_t cellY) { return 9 * cellY + 4; }

    CMagicBook m_book;
};
} // namespace magictest
