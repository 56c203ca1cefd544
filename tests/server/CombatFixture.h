// The combat tests' world: persons of a level, a rules object whose weapon, off-hand
// and armour slots answer from tables a test fills (the rest is the server's), and
// the random draws a blow takes, chosen by the outcome each roll is to have.
#pragma once

#include "PersonFixture.h"
#include "server/rules/ServerRoleSystem.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace combattest
{
// The server's rules with the worn items of a table: item ids are keys of m_items.
class CArmedRules final : public CServerRoleSystem
{
  public:
    int32_t GetWeaponInHand(int32_t id, int32_t) override { return Find(m_weapon, id); }
    int32_t GetOffHandItem(int32_t id, int32_t) override { return Find(m_offHand, id); }
    int32_t GetArmourItem(int32_t id) override { return Find(m_armour, id); }
    const SItemData* GetItemData(int32_t itemId) override
    {
        auto it = m_items.find(itemId);
        return it != m_items.end() ? &it->second : nullptr;
    }
    int32_t GetCrosierCharges(int32_t itemId) override
    {
        auto it = m_charges.find(itemId);
        return it != m_charges.end() ? it->second : 0;
    }

    std::map<int32_t, int32_t> m_weapon;
    std::map<int32_t, int32_t> m_offHand;
    std::map<int32_t, int32_t> m_armour;
    std::map<int32_t, SItemData> m_items;
    std::map<int32_t, int32_t> m_charges;

  private:
    static int32_t Find(const std::map<int32_t, int32_t>& table, int32_t id)
    {
        auto it = table.find(id);
        return it != table.end() ? it->second : -1;
    }
};

// A draw that must give the outcome a roll is to have.
using Draw = std::function<bool(int)>;

// The draws of a RandomChance(p) that is to succeed or fail: none when the chance
// decides without drawing (the outcome must then be the forced one).
void Chance(std::vector<Draw>& draws, float p, bool success);
// The draws of a RandomRange(lo, hi) that is to give value.
void Range(std::vector<Draw>& draws, int32_t lo, int32_t hi, int32_t value);

// An item of the kind with the damage pairs (minimum, maximum).
SItemData Weapon(int32_t kind, uint32_t flags = 0, uint32_t crushing = 0, uint32_t hacking = 0,
                 uint32_t pricking = 0);

class CombatTest : public persontest::PersonTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A level of two guards entered: the attacker 0 at (2, 2) and the target 1 at
    // (5, 2), each with 50 action points.
    void TwoGuards();
    CPerson& Attacker() { return *Person(0); }
    CPerson& Target() { return *Person(1); }
    // The generator seeded so that its next draws pass the given ones in order;
    // Consumed() then tells whether exactly those were taken.
    void Script(const std::vector<Draw>& draws);
    bool Consumed();
    // The game events queued so far, as "id: text".
    std::vector<std::string> Events() const;
    // The floating texts queued so far, as "person: text".
    std::vector<std::string> Texts() const;
    // The person's role word set, the rules' cache dropped.
    void SetWord(CPerson& person, int32_t word, int32_t value);
    void AddEffect(CPerson& person, int32_t special, int32_t value);

    CArmedRules m_rules;

  private:
    CServerRoleSystem* m_serverRules = nullptr;
    int m_next = -1;
};
} // namespace combattest
