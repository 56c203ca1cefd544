// The rules object: a cache of the selected person's role data and active effects,
// and every formula of the game rules over it (attributes, skills, derived values,
// costs, setters, perks). The 23 operations are the only way the formulas reach the
// world; CServerRoleSystem answers them from the server's persons and items.
#pragma once

#include "runtime/ObjectArray.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/Records.h"
#include "runtime/api/RoleWords.h"
#include "server/rules/ItemData.h"

#include <cstdint>
#include <vector>

struct SMagicRecord;

// lo when value <= lo, hi when value >= hi, else value.
inline int32_t ClampInt(int32_t value, int32_t lo, int32_t hi)
{
    return value <= lo ? lo : (value >= hi ? hi : value);
}
inline float ClampFloat(float value, float lo, float hi)
{
    return value <= lo ? lo : (value >= hi ? hi : value);
}

class CRoleSystem
{
  public:
    CRoleSystem();
    CRoleSystem(const CRoleSystem&) = delete;
    CRoleSystem& operator=(const CRoleSystem&) = delete;

    // clang-format off
    virtual int32_t GetBlowCounter(int32_t id) = 0;                                // 0
    virtual SRoleData* GetRoleData(int32_t id) = 0;                                // 1: null for a non-person
    virtual void CommitRoleData(int32_t id) = 0;                                   // 2
    virtual void LoadItemStates() = 0;                                             // 3
    virtual void AppendPersonStates(CObjectArray<SRoleState>* list) = 0;           // 4
    virtual int32_t GetWeaponInHand(int32_t id, int32_t hand) = 0;                 // 5: item id, -1
    virtual int32_t GetOffHandItem(int32_t id, int32_t hand) = 0;                  // 6
    virtual int32_t GetHelmItem(int32_t id) = 0;                                   // 7
    virtual int32_t GetArmourItem(int32_t id) = 0;                                 // 8
    virtual int32_t GetElbarmsItem(int32_t id) = 0;                                // 9
    virtual const SItemData* GetItemData(int32_t itemId) = 0;                      // 10: null
    virtual int32_t GetItemCondition(int32_t itemId) = 0;                          // 11: 100 without item
    virtual int32_t GetCrosierCharges(int32_t itemId) = 0;                         // 12
    virtual int32_t GetLife(int32_t id) = 0;                                       // 13
    virtual int32_t GetEnergy(int32_t id) = 0;                                     // 14
    virtual int32_t GetCarriedWeight(int32_t id) = 0;                              // 15
    virtual void SetLife(int32_t id, int32_t value) = 0;                           // 16
    virtual void SetEnergy(int32_t id, int32_t value) = 0;                         // 17
    virtual int32_t IsWearingCursedItem(int32_t id) = 0;                           // 18
    virtual void OnReputationChanged(int32_t id) = 0;                              // 19
    virtual int32_t GetImpacts(int32_t id, uint32_t* mask, int32_t hand) = 0;      // 20
    virtual int32_t UseItem(int32_t userId, int32_t itemId, int32_t targetId) = 0; // 21
    virtual int32_t CanUseItem(int32_t id, int32_t itemId) = 0;                    // 22
    // clang-format on

    // The cache.
    void SelectPerson(int32_t id);
    void Refresh(int32_t id) { SelectPerson(id); }
    void Reset();
    double ApplyStates(float base, int32_t idspec);
    double ApplyOneState(float base, const SRoleState* record);
    int32_t IsStateActive(const SRoleState* record) const;
    // One record into the lowest free place of a list, which grows by 10 places
    // when full.
    static void AppendState(CObjectArray<SRoleState>* list, const SRoleState& record)
    {
        AppendStates(list, &record, 1, 0);
    }
    // A run of records, each into the lowest free place as AppendState would put
    // it, where every place below from is known to be used. Answers the place
    // after the last one taken, where the next run of the same load may start.
    static uint32_t AppendStates(CObjectArray<SRoleState>* list, const SRoleState* records, uint32_t count,
                                 uint32_t from);

    // What the server frame and the regeneration copy in.
    void SetGameTime(const SGameTime& time) { m_gameTime = time; }
    void SetDaylight(float daylight) { m_daylight = daylight; }
    int32_t GetSelectedId() const { return m_selectedId; }
    const SRoleData& GetSelectedRecord() const { return m_selected; }
    const SRoleData& GetPendingRecord() const { return m_pending; }
    const CObjectArray<SRoleState>& GetStates() const { return m_states; }
    int32_t GetReputationMin() const { return m_reputationMin; }
    int32_t GetReputationMax() const { return m_reputationMax; }

    // Attributes and skills.
    int32_t GetStrength(int32_t id) { return GetAttribute(id, ATTR_STRENGTH); }
    int32_t GetConstitution(int32_t id) { return GetAttribute(id, ATTR_CONSTITUTION); }
    int32_t GetDexterity(int32_t id) { return GetAttribute(id, ATTR_DEXTERITY); }
    int32_t GetPerception(int32_t id) { return GetAttribute(id, ATTR_PERCEPTION); }
    int32_t GetIntelligence(int32_t id) { return GetAttribute(id, ATTR_INTELLIGENCE); }
    int32_t GetWisdom(int32_t id) { return GetAttribute(id, ATTR_WISDOM); }
    int32_t GetLuck(int32_t id) { return GetAttribute(id, ATTR_LUCK); }
    int32_t GetAttribute(int32_t id, EAttribute attribute);
    int32_t GetSkill(int32_t id, int32_t skill);
    int32_t GetLevel(int32_t id);
    int32_t GetExperience(int32_t id);
    static int32_t GetExperienceForLevel(int32_t n);
    int32_t GetReputation(int32_t id);
    int32_t GetPerks(int32_t id);

    // Setters: only the pending-change record changes.
    int32_t SetStrength(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_STRENGTH, value, direct);
    }
    int32_t SetConstitution(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_CONSTITUTION, value, direct);
    }
    int32_t SetDexterity(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_DEXTERITY, value, direct);
    }
    int32_t SetPerception(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_PERCEPTION, value, direct);
    }
    int32_t SetIntelligence(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_INTELLIGENCE, value, direct);
    }
    int32_t SetWisdom(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_WISDOM, value, direct);
    }
    int32_t SetLuck(int32_t id, int32_t value, int32_t direct)
    {
        return SetAttribute(id, ATTR_LUCK, value, direct);
    }
    int32_t SetAttribute(int32_t id, EAttribute attribute, int32_t value, int32_t direct);

    // Reputation and perks: these commit the selected record to the person.
    int32_t SetReputation(int32_t id, int32_t value);
    void AddPerk(int32_t id, int32_t perk);
    int32_t HasStatus(int32_t id, int32_t indicator);

    // Life, energy, action points, initiative, regeneration, carrying.
    int32_t GetMaxLife(int32_t id);
    int32_t GetMaxEnergy(int32_t id);
    int32_t GetLifePoints(int32_t id, int32_t* current, int32_t* maximum);
    int32_t GetEnergyPoints(int32_t id, int32_t* current, int32_t* maximum);
    int32_t GetMaxActionPoints(int32_t id, int32_t ignoreLoad);
    int32_t GetInitiative(int32_t id);
    int32_t GetInitiativeOf(int32_t id) { return GetInitiative(id); }
    float GetLifeRegenTime(int32_t id);
    float GetEnergyRegenTime(int32_t id);
    int32_t GetLoad(int32_t id, int32_t* current, int32_t* maximum);

    // Resistances and immunities, in percent.
    int32_t GetPoisonResist(int32_t id);
    int32_t GetColdResist(int32_t id);
    int32_t GetFireResist(int32_t id);
    int32_t GetHackingResist(int32_t id);
    int32_t GetCrushingResist(int32_t id);
    int32_t GetPrickingResist(int32_t id);
    // School 0..5 in the order of the effect ids: gods, elements, lightness,
    // darkness, shadows, nature.
    int32_t GetMagicResist(int32_t id, int32_t school);
    int32_t GetMagicImmunity(int32_t id, int32_t school);
    int32_t GetGodsMagicResist(int32_t id) { return GetMagicResist(id, 0); }
    int32_t GetElementsMagicResist(int32_t id) { return GetMagicResist(id, 1); }
    int32_t GetLightnessMagicResist(int32_t id) { return GetMagicResist(id, 2); }
    int32_t GetDarknessMagicResist(int32_t id) { return GetMagicResist(id, 3); }
    int32_t GetShadowsMagicResist(int32_t id) { return GetMagicResist(id, 4); }
    int32_t GetNatureMagicResist(int32_t id) { return GetMagicResist(id, 5); }
    int32_t GetGodsMagicImmunity(int32_t id) { return GetMagicImmunity(id, 0); }
    int32_t GetElementsMagicImmunity(int32_t id) { return GetMagicImmunity(id, 1); }
    int32_t GetLightnessMagicImmunity(int32_t id) { return GetMagicImmunity(id, 2); }
    int32_t GetDarknessMagicImmunity(int32_t id) { return GetMagicImmunity(id, 3); }
    int32_t GetShadowsMagicImmunity(int32_t id) { return GetMagicImmunity(id, 4); }
    int32_t GetNatureMagicImmunity(int32_t id) { return GetMagicImmunity(id, 5); }

    // Chances, damage and armour.
    int32_t GetHitChance(int32_t id, int32_t distance);
    int32_t GetCriticalHitChance(int32_t id);
    int32_t GetCriticalMissChance(int32_t id);
    double GetCriticalHitModifier(int32_t id);
    int32_t GetDialogLevel(int32_t id);
    int32_t GetCrushingDamage(int32_t id, int32_t* minimum, int32_t* maximum);
    int32_t GetHackingDamage(int32_t id, int32_t* minimum, int32_t* maximum);
    int32_t GetPrickingDamage(int32_t id, int32_t* minimum, int32_t* maximum);
    double GetDamageFactor(int32_t id, int32_t itemId);
    double GetWeaponSkillBonus(int32_t id, int32_t itemId);
    int32_t GetArmorClass(int32_t id);

    // Costs.
    int32_t GetActionCost(int32_t id);
    int32_t GetAttackApCost(int32_t id);
    float GetMagicFactor(int32_t id);
    int32_t GetSpellEnergyCost(int32_t id, const SMagicRecord* spell);
    int32_t GetSpellApCost(int32_t id, const SMagicRecord* spell);
    int32_t GetSpellRange(int32_t id);

  protected:
    // Not deleted through the base: each owner destroys its own kind.
    ~CRoleSystem() = default;

    // Every getter starts here: another person than the selected one is loaded.
    void Select(int32_t id)
    {
        if (id != m_selectedId)
            SelectPerson(id);
    }
    // The effect sum as the formulas take it: rounded to a float once, where it
    // comes back into a formula.
    float ApplyStatesToFloat(float base, int32_t idspec)
    {
        return static_cast<float>(ApplyStates(base, idspec));
    }
    // The item data of an item id, null for -1.
    const SItemData* ItemDataOf(int32_t itemId) { return itemId < 0 ? nullptr : GetItemData(itemId); }
    // The condition factor of an item: a worn-out item counts half.
    float ConditionFactor(int32_t itemId);
    // The weapon skill that governs an item (bows, crossbows and guns first, then
    // thrown weapons, then the kind), -1 for kinds without one.
    static int32_t WeaponSkillOf(const SItemData& data);
    // Protection of the worn armour, helm and arm guards against one kind of blow.
    float WornProtection(uint32_t (SItemData::*pair)[2]);
    int32_t GetDamage(int32_t id, int32_t* minimum, int32_t* maximum, uint32_t (SItemData::*pair)[2],
                      int32_t idspec, bool bareHandsStrike);
    // The effect list chained by special id, in list order within each id: a
    // blow asks some twenty values of a person, and each would otherwise walk the
    // whole list. Forgotten and rebuilt by every selection of a person, the only
    // time the list changes.
    void ForgetChains();
    void GroupStates();
    // The first place of an id's chain, -1 for none.
    int32_t FirstOfChain(int32_t idspec) const
    {
        const uint64_t head = m_chainHeads[idspec];
        return head >> 32 == m_chainPass ? static_cast<int32_t>(head) : -1;
    }

    int32_t m_reputationMin;
    int32_t m_reputationMax;
    int32_t m_pendingOn = 0;
    int32_t m_unused = 0; // kept for the record's layout, read by nobody
    int32_t m_selectedId = -1;
    int32_t m_effectsOn = 1;
    SGameTime m_gameTime{};
    float m_daylight = 0.0f;
    CObjectArray<SRoleState> m_states;
    SRoleData m_selected{};
    SRoleData m_pending{};
    // The chains: for each id the pass that set its head (high half) and the
    // first place of its records (low half); for each place, the next one of the
    // same id, -1 at the end. A record of an id outside the known ones is in no
    // chain; a value of such an id walks the list itself.
    uint32_t m_chainPass = 1;
    uint64_t m_chainHeads[SPECIAL_ID_COUNT] = {};
    std::vector<int32_t> m_nextOf;
};
