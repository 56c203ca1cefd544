// A person in a fight: the hit frame of its blow or spell, a damage record applied
// to it, its tribe turned against an attacker's, and the rows and columns of the
// attack-apply sounds its blows and its armour choose.
#include "server/world/Person.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameServer.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/GameEvents.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/world/MagicObject.h"
#include "server/world/PersonLinks.h"

#include <cstring>

namespace
{
// The sound group of an item (an item word); 0 for an item the manager lacks.
int32_t SoundGroupOf(int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    return item != nullptr ? item->m_soundGroup : 0;
}

constexpr int32_t SOUND_GROUP_WOOD = 14;
constexpr int32_t SOUND_GROUP_STONE = 13;

void LogLine(CLogFile* log, const char* text)
{
    if (log != nullptr)
        log->Printf("%s", text);
}
} // namespace

// --- the hit frame ---

void CPerson::DoHit()
{
    CPerson* target = FindById(m_attackTargetId);
    if (target == nullptr)
        return;
    const int32_t id = m_state.m_id;
    const int32_t targetId = target->m_state.m_id;
    const uint32_t impact = static_cast<uint32_t>(m_impact);
    if (impact == IMPACT_MAGIC)
    {
        // A spell the magic data does not hold launches nothing and tells nobody.
        CMagicDataContainer* magic = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
        const SMagicRecord* spell = magic != nullptr ? magic->FindMagic(m_spellName.c_str()) : nullptr;
        if (spell == nullptr)
            return;
        if (g_pGameServer != nullptr)
            g_pGameServer->CastMagic(m_spellName.c_str(), this, target, 0, 0, 0, 0, 0);
        SendGameEvent(GAME_EVENT_CAST, FormatTemp("%d %d", id, spell->m_techId), -1);
        return;
    }
    if (g_pRoleSystem == nullptr)
        return;
    const int32_t request[5] = {id, targetId, m_impact, 0, 0};
    SDamageRecord record{0, 0, 0, 0, 0};
    if (impact == IMPACT_RANGED)
    {
        g_pRoleSystem->ResolveHit(request, &record);
        ++m_blowCounter;
        const int32_t weapon = g_pRoleSystem->GetWeaponInHand(id, -1);
        const char* shot = GetShotMagicName(weapon);
        if (shot != nullptr && g_pGameServer != nullptr)
        {
            // A projectile flying right shows its mirrored picture, but for the two
            // that look the same both ways.
            SText260 name(shot);
            const SItemData* data = weapon >= 0 ? g_pRoleSystem->GetItemData(weapon) : nullptr;
            const bool crosier = data != nullptr && data->m_kind == T_CROSIER;
            if (!crosier && target->m_cellX > m_cellX && std::strcmp(shot, "wpn_axe") != 0 &&
                std::strcmp(shot, "wpn_dagger") != 0 && name.m_length + 7 < sizeof(name.m_text))
                name.Assign(FormatTemp("%s_mirror", shot));
            // The projectile carries the blow to whoever it reaches; a shot that
            // falls as several effects carries none.
            if (CMagicObject* projectile = g_pGameServer->CastMagic(name.c_str(), this, target, 0, 0, 0, 0, 0))
                projectile->SetBlow(record);
        }
    }
    else
    {
        LogLine(m_pLog, "calc damage\n");
        g_pRoleSystem->ResolveHit(request, &record);
        ++m_blowCounter;
        if ((record.m_flags & HIT_LANDED) && g_pEngine != nullptr && g_pEngine->m_pAttackSounds != nullptr)
            SendSound(g_pEngine->m_pAttackSounds->GetAttackApplySound(target->GetArmourSoundClass(),
                                                                      GetWeaponSoundClass()));
        target->ReceiveDamage(&record);
        LogLine(m_pLog, "damage sended\n");
    }
    g_pRoleSystem->ApplyItemWear(id, targetId, &record);
}

// --- a record applied ---

void CPerson::ReceiveDamage(const SDamageRecord* record)
{
    if (record == nullptr)
        return;
    const int32_t id = m_state.m_id;
    if (PersonType() == PERSON_TYPE_CHILD)
    {
        TurnResume();
        LogLine(m_pLog, "Stop pause\n");
        return;
    }
    // Kept: a body that cannot show pain (a prop, a plant) falls to any record,
    // a miss as well as a blow.
    if ((m_animMask & SUFFER_ANIMATION_BIT) == 0)
    {
        SetHP(0);
        TurnResume();
        return;
    }
    m_lastDamage = *record;
    // Kept: a record whose attacker has left the level is dropped once stored, so
    // that no blow lands without someone who dealt it.
    CPerson* attacker = FindById(record->m_attacker);
    if (attacker == nullptr)
    {
        TurnResume();
        return;
    }
    const int32_t attackerId = attacker->m_state.m_id;
    const uint32_t flags = record->m_flags;
    if ((flags & HIT_LANDED) == 0)
    {
        TurnResume();
        LogLine(m_pLog, "Stop pause\n");
        if (flags & HIT_CRITICAL_MISS)
            SendGameEvent(GAME_EVENT_CRITICAL_MISS, FormatTemp("%d", attackerId), -1);
        else if ((flags & HIT_BLOCKED) == 0)
            SendGameEvent(GAME_EVENT_MISS, FormatTemp("%d", attackerId), -1);
        return;
    }
    if (m_leaderId != -1 && attacker->m_leaderId == m_leaderId)
    {
        TurnResume();
        return;
    }
    const int32_t amount = record->m_amount;
    const bool shield = rules::Addon() && g_pRoleSystem != nullptr &&
                        (static_cast<uint32_t>(g_pRoleSystem->GetPerks(id)) & 0x88) != 0;
    if (shield)
    {
        // Half the blow, rounded down, goes into the mana shield as far as the
        // energy lasts.
        const int32_t half = amount >= 1 ? amount / 2 : 0;
        const int32_t absorbed = half < m_mana ? half : (m_mana > 0 ? m_mana : 0);
        m_mana -= absorbed;
        SetHP(m_hp - (amount - absorbed));
    }
    else
        SetHP(m_hp - amount);
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->ClampLifeAndEnergy(id);
    if (flags & HIT_REMEMBER_ATTACKER)
    {
        m_rangedAttackerId = attackerId;
        m_approachAttacker = 1;
    }
    if (flags & HIT_EFFECT_ONLY)
    {
        if (amount < 0)
            SendFloatingText(id, "+%d", -amount);
        if (flags & HIT_MAKE_HOSTILE)
            BecomeEnemyOf(attacker);
        TurnResume();
        return;
    }
    if (amount >= 0)
    {
        m_actions.Clear();
        m_actions.Push(AC_ANIM_DONE, PERSON_STATE_SUFFER, 0, 0);
        m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    }
    else
        TurnResume();
    if (attackerId == m_leaderId)
    {
        // Its own leader's blows: two warnings, then it leaves the party and the
        // blow counts as any other.
        ++m_leaderHits;
        if (m_leaderHits == 1 || m_leaderHits == 2)
        {
            SendGameEvent(m_leaderHits == 1 ? GAME_EVENT_LEADER_HIT_1 : GAME_EVENT_LEADER_HIT_2,
                          FormatTemp("%d", id), -1);
            return;
        }
        SendGameEvent(GAME_EVENT_LEFT_PARTY, FormatTemp("%d", id), -1);
        PartyRemoveFollower(attacker, this);
    }
    if (amount < 0)
        return;
    BecomeEnemyOf(attacker);
    if (flags & HIT_CRITICAL)
        SendGameEvent(GAME_EVENT_CRITICAL_HIT, FormatTemp("%d", attackerId), -1);
    SendGameEvent(GAME_EVENT_DAMAGE, FormatTemp("%d %d %d", attackerId, id, amount), -1);
    m_wasHurt = 1;
    if (m_hp > 0)
    {
        SendFloatingText(id, "-%d", amount);
        if (m_pResource != nullptr)
            SendSound(m_pResource->m_sounds[SOUND_SUFFER]);
    }
}

void CPerson::BecomeEnemyOf(const CPerson* attacker)
{
    // Children and animals never change what their tribe thinks.
    if (attacker == nullptr || PersonType() != PERSON_TYPE_NORMAL || g_pTribes == nullptr)
        return;
    if (g_pTribes->GetRelation(m_tribe, attacker->m_tribe) != VERY_EVIL)
        g_pTribes->SetRelation(m_tribe, attacker->m_tribe, VERY_EVIL);
}

// --- the attack-apply sounds ---

int32_t CPerson::GetWeaponSoundClass()
{
    if (m_controlMode != 0)
        return m_pResource != nullptr ? m_pResource->m_weaponSound : WEAPON_SOUND_HAND;
    const int32_t weapon = g_pRoleSystem != nullptr ? g_pRoleSystem->GetWeaponInHand(m_state.m_id, -1) : -1;
    const SItemData* data = weapon >= 0 ? g_pRoleSystem->GetItemData(weapon) : nullptr;
    if (data == nullptr)
        return WEAPON_SOUND_HAND;
    switch (data->m_kind)
    {
    case T_HANDGUNS:
        return WEAPON_SOUND_GUN;
    case T_STONE:
        return WEAPON_SOUND_STONE;
    case T_BOW:
    case T_CROSSBOW:
        return WEAPON_SOUND_BOW;
    default:
        break;
    }
    // Each material has a throw, a hack and a crush; every blow that is neither of
    // the last two sounds as a throw.
    int32_t base = WEAPON_SOUND_METAL_THROW;
    const int32_t group = SoundGroupOf(weapon);
    if (group == SOUND_GROUP_WOOD)
        base = WEAPON_SOUND_WOOD_THROW;
    else if (group == SOUND_GROUP_STONE)
        base = WEAPON_SOUND_STONE_THROW;
    const uint32_t impact = static_cast<uint32_t>(m_impact);
    if (impact == IMPACT_CRUSHING)
        return base + 2;
    if (impact == IMPACT_HACKING)
        return base + 1;
    return base;
}

int32_t CPerson::GetArmourSoundClass()
{
    if (m_controlMode != 0)
        return m_pResource != nullptr ? m_pResource->m_materialArmor : MATERIAL_FLESH;
    const int32_t armour = g_pRoleSystem != nullptr ? g_pRoleSystem->GetArmourItem(m_state.m_id) : -1;
    if (armour < 0)
        return MATERIAL_FLESH;
    const int32_t group = SoundGroupOf(armour);
    if (group == SOUND_GROUP_WOOD)
        return MATERIAL_WOOD;
    if (group == SOUND_GROUP_STONE)
        return MATERIAL_STONE;
    return MATERIAL_METAL;
}
