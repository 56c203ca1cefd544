// A living being of a level: the hero, party members, townsfolk and monsters. The
// animated object is its body; the person adds its rules data (role data, life,
// mana, action points, effects), its tribe, party links, spells, route, senses and
// memory, the talk partner, inventories, and the order queue everyone drives it by.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"
#include "runtime/api/RoleWords.h"
#include "server/rules/Damage.h"
#include "server/rules/IRoleBearer.h"
#include "server/world/AnimObject.h"
#include "server/world/PersonActions.h"
#include "server/world/PersonRecords.h"

#include <cstdint>

// The resource's animation mask: suffering, and attack animation n at this bit
// shifted by n.
constexpr uint32_t SUFFER_ANIMATION_BIT = 0x80;
constexpr uint32_t ATTACK_ANIMATION_BIT = 0x10000;

struct SCellGroup;
struct SPendingPerson;
struct SWearDesc;

class CPerson final : public CAnimObject, public IRoleBearer
{
  public:
    static constexpr int32_t MAX_EFFECTS = 50;
    static constexpr int32_t MONSTER_STATS_SIZE = 1536;
    // Special ids of the effects the person tests itself.
    static constexpr int32_t IDSPEC_MAX_HEALTH = 22;
    static constexpr int32_t IDSPEC_SILENCE = 73;

    CPerson();
    ~CPerson() override;

    // Slots 0 to 9 and 11 to 13. The records of slots 0 and 1 are in
    // PersonRecords.cpp, the switches of turn-based mode in PersonModes.cpp.
    void Save(CMemStream* stream) override;
    void Load(CMemStream* stream, int32_t id) override;
    void UseObject(CServerObject* target) override;
    void OnLevelEntered() override;
    void Update() override;
    void Release() override;
    void ReadFromLevel(CScript* script, int32_t id) override;
    void EnterTBMode() override;
    void EnterRTMode() override;
    void StartTurn() override;
    void OnDied() override;
    void DoHit() override;
    int32_t SetState(int32_t state, int32_t a, int32_t b) override;

    // The rules object's view of the person.
    SRoleData* GetRoleData() override { return &m_role; }
    int32_t GetOwnStateCount() const override { return m_effectCount; }
    const SRoleState* GetOwnStates() const override { return m_effects; }

    void UpdatePlayer();
    void UpdateAI();
    void UpdateNetState();
    // 0 when the walk's cost ended the turn, else 1.
    int32_t SpendWalkAP();
    void EndTurn();
    void StopActions(bool keepPartner);
    void ReleaseTalkPartner();
    const char* GetDisplayName();
    void LearnSpell(const char* techName);
    void AddEffect(const SRoleState* record);
    void RemoveEffect(int32_t index);
    void SetInjured(bool on);
    int32_t IsSilenced() const;
    void OnTimePassed(const SGameTime* now);
    void SetHP(int32_t hp);
    void RestoreVitals();
    void SetAppearance(SWearDesc* first, SWearDesc* second);
    int32_t GetTradeServices() const;
    void SetLifeRegenTime(const SGameTime* t) { m_lifeRegenTime = *t; }
    void SetEnergyRegenTime(const SGameTime* t) { m_energyRegenTime = *t; }
    void SetEffectClockTime(const SGameTime* t) { m_effectClockTime = *t; }
    void SetTurnEffectTime(const SGameTime* t) { m_turnEffectTime = *t; }
    int32_t IsFriendOf(const CPerson* other) const;

    // Combat (PersonCombat.cpp): a record applied to this person, its tribe turned
    // against the attacker's, and the rows and columns of the attack-apply sounds.
    void ReceiveDamage(const SDamageRecord* record);
    void BecomeEnemyOf(const CPerson* attacker);
    int32_t GetWeaponSoundClass();
    int32_t GetArmourSoundClass();

    // Orders.
    void QueueGoTo(int32_t x, int32_t y, bool run);
    void QueueFacePoint(int32_t px, int32_t py);
    void QueueFaceDirection(int32_t fineDirection);
    int32_t ApproachStep(int32_t x, int32_t y);
    void QueueApproachTarget(const CPerson* target, int32_t reach);
    void QueueMeleeAttack(const CPerson* target);
    void QueueRangedAttack(const CPerson* target);
    void QueueCast(const CPerson* target);

    // Routes (PersonRoutes.cpp): a route step when the queue is empty, the wait
    // between moves, and the free cells a wander or a follower walks to.
    void UpdateRoute();
    int32_t WaitOnRoute(); // 1 while waiting
    SCellPoint FindFreeCellNear(int32_t x, int32_t y);
    int32_t IsCellFree(int32_t x, int32_t y) const;
    void SetRouteType(int32_t type);
    // 1 when a follower far from its leader set out toward it.
    int32_t FollowLeader();
    // 1 when a person shot at from afar set out toward the shooter.
    int32_t ApproachShooter();

    // The senses (PersonSenses.cpp): every frame the persons around it are seen
    // or heard, remembered for ten seconds of running clock, and the one to seek
    // is picked from the memory.
    void UpdateSenses();
    void RememberPerson(const SSeenPerson& entry);
    void ForgetPersons();
    void PickRememberedTarget();
    // Degrees at which the sight sector of the debug drawing starts.
    float GetFacingAngle() const;
    // The decisions (PersonDecisions.cpp), when it may act: attack or flee by its
    // life, then fight, heal, seek, approach, follow, keep away or walk its route.
    // Each is a few orders in the queue; 1 from a step that queued.
    void Think();
    void UpdateMood();
    int32_t SeekRemembered();
    int32_t AvoidPlayers();
    CPerson* ChooseTarget();
    void Fight(CPerson* target);
    void Flee();
    int32_t HealSelf();
    // The index of a battle spell it may cast at the target now, with its costs;
    // -1 when none.
    int32_t ChooseBattleSpell(const CPerson* target, int32_t* energy, int32_t* actionPoints);
    SCellPoint FindThreatCell() const;

    // The party, on its leader (PersonParty.cpp): the free places left, -1 when
    // the party is full or no such person exists.
    int32_t AddToParty(int32_t memberId);
    int32_t RemoveFromParty(int32_t memberId);
    void SyncParty();
    CPerson* FindPartyMember(const char* techName) const;
    void ClearParty();
    // A wrong done by the attacker (a theft): its tribe gets the relation given.
    void OnAttackedBy(int32_t attackerId, int32_t relation);

    // The person script, the level's placement record and a pending-person record.
    void ReadScript(const char* techName, SText260* resourceName);
    void CreateFromRecord(const SPendingPerson* record);
    // The saved records (PersonRecords.cpp). A loaded record whose cell lies off
    // the level's grid is refused: the person is read to the record's end and
    // never stands, and its reader drops it.
    bool IsRefused() const { return m_refused; }
    // The hero's travelling state in a savegame. LoadHeroState reads it and places
    // the hero for its player; a load that takes nothing over before every block
    // has read uses the two halves: ReadHeroState, false when the record runs past
    // the stream or its cell is off the grid, and PlaceAsHero.
    void SaveHeroState(CMemStream* stream);
    void LoadHeroState(CMemStream* stream, int32_t id);
    bool ReadHeroState(CMemStream* stream);
    void PlaceAsHero(int32_t id);
    // The follower count and each follower's person record, in the party's order.
    void SaveFollowers(CMemStream* stream);
    // The four times and the effects; false when the block runs past the stream.
    void SaveTimesAndEffects(CMemStream* stream);
    bool LoadTimesAndEffects(CMemStream* stream);

    // The person of an object, null for any other kind.
    static CPerson* FromObject(CServerObject* object);
    static CPerson* FindById(int32_t id);

    // The fields, in their order.
    int32_t m_hasExpiry = 0;
    SGameTime m_expiryTime{};
    uint32_t m_weaponImpacts = 0;
    int32_t m_meleeImpacts[4] = {};
    int32_t m_meleeImpactCount = 0;
    int32_t m_meleeImpactCapacity = 4;
    int32_t m_blowCounter = 0;
    int32_t m_castThisTurn = 0;
    SDamageRecord m_lastDamage;
    int32_t m_hSprite2 = -1;
    float m_battleMagicUse = 50.0f;
    int32_t m_escapeHP = 0;
    int32_t m_healHP = 0;
    int32_t m_lifeEscape = 5;
    int32_t m_lifeHealing = 20;
    int32_t m_allyCommand = 1;
    int32_t m_fleeing = 1;
    int32_t m_rangedAttackerId = -1;
    int32_t m_approachAttacker = 0;
    int32_t m_wasHurt = 0;
    int32_t m_seeking = 0;
    SRememberedPerson m_memory[99] = {};
    int32_t m_memoryCount = 0;
    int32_t m_memoryCapacity = 99;
    SText260 m_spellName;
    SBattleSpell m_battleSpells[20] = {};
    int32_t m_battleSpellCount = 0;
    int32_t m_battleSpellCapacity = 20;
    const SMagicRecord* m_otherSpells[20] = {};
    int32_t m_otherSpellCount = 0;
    int32_t m_otherSpellCapacity = 20;
    int32_t m_leaderId = -1;
    int32_t m_leaderHits = 0;
    int32_t m_followers[4] = {-1, -1, -1, -1};
    int32_t m_followerCount = 0;
    int32_t m_maxFollowers = 4;
    int32_t m_reputationDelta = 0;
    int32_t m_impact = 0;
    int32_t m_immortal = 0;
    SGameTime m_lifeRegenTime{};
    SGameTime m_energyRegenTime{};
    SGameTime m_effectClockTime{};
    SGameTime m_turnEffectTime{};
    int32_t m_tradePanel[5] = {}; // change, repair, charging, identification, take_off_curse
    SRoleData m_role{};
    SRoleState m_effects[MAX_EFFECTS] = {};
    int32_t m_effectCount = 0;
    int32_t m_effectCapacity = MAX_EFFECTS;
    int32_t m_hp = 0;
    int32_t m_mana = 0;
    int32_t m_ap = 0;
    int32_t m_tribe = 0;
    uint8_t* m_pMonsterStats = nullptr; // the hero's only
    int32_t m_clientIndex = -1;
    int32_t m_routeType = 0; // ERouteType
    int32_t m_routeRadius = 0;
    SText260 m_routeName;
    SCellGroup* m_pRoute = nullptr;
    int32_t m_routeIndex = 0;
    uint32_t m_routeWaitUntil = 0;
    int32_t m_routeWaiting = 0;
    int32_t m_seekTargetId = -1;
    int32_t m_radiusSee = 0;
    int32_t m_radiusHear = 0;
    SSeenPerson m_seen[256] = {};
    int32_t m_seenCount = 0;
    int32_t m_seenCapacity = 256;
    int32_t m_attackTargetId = -1;
    int32_t m_approachReach = 0;
    int32_t m_delayMin = 4000;
    int32_t m_delayMax = 18000;
    int32_t m_partnerId = -1;
    int32_t m_busy = 0;
    int32_t m_talking = 0;
    SText260 m_dialogName;
    int32_t m_savedFacing = -1;
    CPersonActions m_actions;
    SText260 m_clientAddress;
    SText260 m_inventoryScript;
    int32_t m_currentWeapon = 0;
    int32_t m_currentImpactChoice = 0;
    int32_t m_tradeMode = 0;
    int32_t m_awaitingPlayer = 0;
    // Set and cleared by scripts (RS_SetUndeadState).
    int32_t m_undead = 0;
    // Set by the console's "distance_attack".
    int32_t m_distanceAttack = 1;

  private:
    void QueueRouteMove(int32_t x, int32_t y);
    // A free cell drawn within r of (x, y); false when none came in 1000 draws.
    bool DrawFreeCell(int32_t x, int32_t y, int32_t r, SCellPoint* out) const;
    void Die();
    // The body's cells that still carry its id leave the occupancy grid.
    void LeaveGrid();
    void OpenLog(const char* techName, int32_t id);
    void AcquireResource(const char* resourceName);
    // The hero's body and its second sprite in the outfit of the worn items, bare
    // when nothing is worn: a hero always has a body to stand in.
    void AcquireHeroOutfit();
    void SendSound(int32_t sound);
    int32_t PersonType() const;

    // The resource was acquired by name without an id, and is released by name.
    SText260 m_resourceByName;
    bool m_refused = false;
};
