// The rules object of the server: the 23 operations answered from the server's
// persons and the item manager, the resolution of a blow, the attack kinds and
// the game events, experience and level-ups, the wear of weapons and armour, the
// use-item scripts and summons, the regeneration and role changes of persons, and
// the specials of spells and weapons (MagicEffects.cpp). Persons reach it through
// IRoleBearer.
#pragma once

#include "runtime/api/Records.h"
#include "server/core/ObjectTable.h"
#include "server/rules/Damage.h"
#include "server/rules/RoleSystem.h"

class CInventory;
class CItem;
class CPerson;
class IRoleBearer;

// Not final: a test gives its persons weapons through slots 5 to 12.
class CServerRoleSystem : public CRoleSystem, public IObjectRemovalListener
{
  public:
    CServerRoleSystem() = default;
    virtual ~CServerRoleSystem() = default;

    // clang-format off
    int32_t GetBlowCounter(int32_t id) override;                                // 0
    SRoleData* GetRoleData(int32_t id) override;                                // 1
    void CommitRoleData(int32_t id) override;                                   // 2
    void LoadItemStates() override;                                             // 3
    void AppendPersonStates(CObjectArray<SRoleState>* list) override;           // 4
    int32_t GetWeaponInHand(int32_t id, int32_t hand) override;                 // 5
    int32_t GetOffHandItem(int32_t id, int32_t hand) override;                  // 6
    int32_t GetHelmItem(int32_t id) override;                                   // 7
    int32_t GetArmourItem(int32_t id) override;                                 // 8
    int32_t GetElbarmsItem(int32_t id) override;                                // 9
    const SItemData* GetItemData(int32_t itemId) override;                      // 10
    int32_t GetItemCondition(int32_t itemId) override;                          // 11
    int32_t GetCrosierCharges(int32_t itemId) override;                         // 12
    int32_t GetLife(int32_t id) override;                                       // 13
    int32_t GetEnergy(int32_t id) override;                                     // 14
    int32_t GetCarriedWeight(int32_t id) override;                              // 15
    void SetLife(int32_t id, int32_t value) override;                           // 16
    void SetEnergy(int32_t id, int32_t value) override;                         // 17
    int32_t IsWearingCursedItem(int32_t id) override;                           // 18
    void OnReputationChanged(int32_t id) override;                              // 19
    int32_t GetImpacts(int32_t id, uint32_t* mask, int32_t hand) override;      // 20
    int32_t UseItem(int32_t userId, int32_t itemId, int32_t targetId) override; // 21
    int32_t CanUseItem(int32_t id, int32_t itemId) override;                    // 22
    // clang-format on

    // One weapon blow {attacker, target, requested EImpact mask, 0, extra}: 1 with
    // the record written (landed, missed, blocked or fumbled), 0 when no blow takes
    // place (nothing written, no action points spent). Out may be null.
    int32_t ResolveHit(const int32_t request[5], SDamageRecord* out);
    // Life down to its maximum, energy into 0..maximum.
    void ClampLifeAndEnergy(int32_t id);
    // The attack state (8 to 11) that shows a blow of the EImpact bits 0x1e0 of
    // impact; throws CException with the reason when the person cannot strike so.
    int32_t ChooseAttackState(int32_t id, uint32_t impact);
    // A game event for every client.
    void SendEventToClients(EGameEvent id, const char* text);
    // A special of a weapon or a spell on a target (MagicEffects.cpp): 1 when it
    // was applied, and then *amount may hold the life it takes (some specials
    // leave it as it was: callers set it to 0 first); 0 when it does not apply at
    // once, and the caller may add it to the target as a timed effect.
    int32_t ApplyMagicEffect(int32_t casterId, int32_t targetId, const SRoleState* record, int32_t base,
                             int32_t* amount);
    // A spell against the record's target (the attacker is its caster, or -1):
    // the record's flags and amount are filled, timed states added to the target.
    void ResolveSpellHit(const SMagicRecord* spell, SDamageRecord* record);
    // The wear of the weapon and armour after a blow (ItemWear.cpp): a client's
    // person uses up ammunition, charges and thrown weapons and wears its weapon;
    // a client's person hit wears one of its armour pieces.
    void ApplyItemWear(int32_t attackerId, int32_t targetId, const SDamageRecord* record);

    // Experience (Experience.cpp). AddExperience gives the experience added to the
    // person's word (0 for a non-person), with its events, level-up picks and
    // points; ShareExperience shares a deed's experience among the players'
    // persons or the hero's group.
    int32_t AddExperience(int32_t id, int32_t amount);
    void ShareExperience(int32_t id, int32_t amount);
    // Words of the selected record a level-up raises.
    int32_t* PickLevelUpAttribute(int32_t levels);
    int32_t* PickLevelUpSkill();

    // Other services (RuleServices.cpp). UnequipUnusableItems: 1 when worn items
    // the person may no longer use went into its main inventory.
    int32_t UnequipUnusableItems(int32_t id);
    void RunUseItemScript(int32_t itemId);
    // A summoned creature waits for "add_person" (queued in any case).
    void CreateSummonedPerson(const char* name, int32_t x, int32_t y, int32_t direction,
                              const SGameTime* time);
    int32_t CanKnowSpell(int32_t, int32_t) { return 1; }

    // Regeneration.cpp: life and energy regenerate and timed effects run out, by
    // the game time; a client's whole role data or its additions (typically the
    // points spent at a level-up), the latter refused whole when not sound.
    void UpdateRegeneration(int32_t id, const SGameTime* now);
    void SetRoleData(int32_t id, const SRoleData* data);
    void ApplyRoleChanges(int32_t id, const SRoleData* delta);

    // A removed person's record goes at once: its id may come back as another
    // object, which must be loaded afresh.
    void OnObjectRemoved(int32_t id) override;

    // The person of an object id, null for a free id or another kind of object.
    static IRoleBearer* FindBearer(int32_t id);

  private:
    // The equipment inventory of a person, null for none.
    static CInventory* WornInventory(int32_t id);
    // Whether a hand (0, 1, -1 for the person's current choice) is the second one.
    static bool IsSecondHand(int32_t id, int32_t hand);
    // The first worn item at the place or of the kind, -1.
    static int32_t FindWorn(int32_t id, uint32_t place, int32_t kind);
    // The wear of a blow's weapon (ItemWear.cpp): false when the attacker has none
    // in hand, which ends the blow's wear.
    bool WearWeapon(int32_t attackerId, const SDamageRecord& record);
    void WearArmour(int32_t targetId);

    // The damage specials of ApplyMagicEffect: avoidance, resistance, the amount.
    int32_t ApplyDamage(int32_t casterId, CPerson& target, const SRoleState& record, int32_t base,
                        int32_t* amount);
    // A summoned creature on the free cell nearest the target, for minutes of game time.
    void SummonNear(CPerson& target, const char* name, int32_t minutes);

    // The kinds of item use (RoleItemUse.cpp).
    void UseBook(const CItem& item, int32_t targetId);
    void UseRecipe(const CItem& item, int32_t userId);
    int32_t UsePotion(CItem& item, int32_t targetId);
};

// Made by the server object's Init and destroyed by its Shutdown.
extern CServerRoleSystem* g_pRoleSystem;

// "+<amount> exp" floating over the person for every client.
void SendFloatingExperience(int32_t id, int32_t amount);
