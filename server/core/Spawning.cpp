// A joining client's person: a party member that waited for it, or a new hero made
// from the role data the client sent, on the entrance the next spawn arrives at;
// and the end of a client's person when its connection drops.
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

#include <cstring>

namespace
{
// The statistics last sent to the client: the second of the block's three arrays.
constexpr int32_t SENT_STATISTICS_OFFSET = 128 * 4;
constexpr int32_t SENT_STATISTICS_BYTES = 128 * 4;

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

void SendBaseline(const CServerObject& object)
{
    if (g_pEngine != nullptr && g_pEngine->m_pfnSpawnBaseline != nullptr)
        g_pEngine->m_pfnSpawnBaseline(&object.m_state);
}

// What a client sends is a player's claim: the values stay within what a hero may
// have, and the words its message does not carry keep the defaults of a record
// nobody filled.
void ClampRoleData(SRoleData* data)
{
    const int32_t maxPrimary = ch_max_primary_value != nullptr ? ch_max_primary_value->m_nValue : 30;
    const int32_t maxSkill = ch_max_skill_value != nullptr ? ch_max_skill_value->m_nValue : 15;
    int32_t* words = data->m_words;
    for (int32_t i = ROLE_STRENGTH; i < ROLE_STRENGTH + int32_t{ATTRIBUTE_COUNT}; ++i)
        words[i] = Clamp(words[i], 1, maxPrimary < 1 ? 1 : maxPrimary);
    for (int32_t i = ROLE_SKILLS; i < ROLE_SKILLS + ROLE_SKILL_COUNT; ++i)
        words[i] = Clamp(words[i], 0, maxSkill < 0 ? 0 : maxSkill);
    for (const int32_t i : {ROLE_EXPERIENCE, ROLE_SKILL_POINTS, ROLE_ATTRIBUTE_POINTS})
        words[i] = words[i] < 0 ? 0 : words[i];
    words[ROLE_EQUIPMENT_INVENTORY] = -1;
    for (int32_t i = ROLE_KNOWN_SPELLS; i < ROLE_CLIENT_WORDS; ++i)
        words[i] = 0;
    for (int32_t i = ROLE_PARTY; i < ROLE_PARTY + ROLE_PARTY_COUNT; ++i)
        words[i] = -1;
    for (int32_t i = ROLE_RECIPES; i < ROLE_WORD_COUNT; ++i)
        words[i] = 0;
}
} // namespace

void CGameServer::SpawnClient(int32_t client)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || gv_in_game == nullptr || gv_in_game->m_nValue == 0)
        return;
    const SEntrancePoint entrance = m_clients.GetSpawnEntrancePoint();
    CPerson* person = SpawnPartyMember(client, entrance);
    if (person == nullptr)
    {
        // A new hero arrives where a party member would: in a multiplayer game
        // the second one made at the same entrance stood inside the first.
        const SCellPoint cell = FindSpawnCell(entrance.x, entrance.y);
        const int32_t id = CreatePlayerPerson(cell.x, cell.y, entrance.direction, client);
        person = id != -1 ? CPerson::FromObject(m_objects.Get(id)) : nullptr;
        if (person == nullptr)
            throw CException("Sorry. Can't create player.");
        slot->m_personId = id;
        person->OnLevelEntered();
        slot->m_cameraX = person->m_state.m_x;
        slot->m_cameraY = person->m_state.m_y;
        person->m_clientAddress = slot->m_address;
    }
    slot->m_impactMasks = -1;
    slot->m_impactMasksChanged = 0;
    slot->m_wornWindow = 0;
    slot->m_mainWindow = 0;
    slot->m_tradeWindow = 0;
    slot->QueueActivization(ACT_WEAPON_IMPACT,
                            (person->m_currentWeapon & 0xffff) | (person->m_currentImpactChoice << 16));
    slot->m_currentWeapon = person->m_currentWeapon;
    slot->m_currentImpact = person->m_currentImpactChoice;
    if (person->m_pMonsterStats != nullptr)
        std::memset(person->m_pMonsterStats + SENT_STATISTICS_OFFSET, 0, SENT_STATISTICS_BYTES);
    ClientPrint("Client \"%s\" was spawned.", slot->m_name.c_str());
    if (gv_pause != nullptr && gv_pause->m_nValue != 0)
        ExecuteServerLine("gv_pause 0", 1);
    m_level.SetPeriodicScripts(1);
}

CPerson* CGameServer::SpawnPartyMember(int32_t client, const SEntrancePoint& entrance)
{
    SClientSlot* slot = m_clients.Get(client);
    const int32_t index = m_party.Count() > 0 ? FindPartyMemberOfClient(slot) : -1;
    CPerson* member = index >= 0 ? m_party.Get(index) : nullptr;
    if (member == nullptr)
        return nullptr;
    // A member another player already plays stays theirs, whatever address asks.
    for (int32_t other = m_clients.First(); other >= 0; other = m_clients.Next(other))
        if (other != client && m_clients.Get(other)->m_personId == member->m_state.m_id &&
            m_objects.Get(member->m_state.m_id) == member)
            return nullptr;
    // A member still standing in this level (its client came back before its body
    // left) is not placed a second time: the table would hold it under two ids
    // and free it under one. A living one is the client's again where it stands.
    const int32_t oldId = member->m_state.m_id;
    if (m_objects.Get(oldId) == member)
    {
        member->m_clientIndex = client;
        slot->m_cameraX = member->m_state.m_x;
        slot->m_cameraY = member->m_state.m_y;
        slot->m_personId = oldId;
        return member;
    }
    if (member->m_awaitingPlayer != 0)
        member->m_clientAddress = slot->m_address;
    const SCellPoint cell = FindSpawnCell(entrance.x, entrance.y);
    if (PlacePartyMember(member, cell.x, cell.y, entrance.direction) < 0)
        return nullptr;
    SendBaseline(*member);
    PlaceFollowers(member, oldId, cell.x, cell.y, entrance.direction);
    member->m_clientIndex = client;
    slot->m_cameraX = member->m_state.m_x;
    slot->m_cameraY = member->m_state.m_y;
    slot->m_personId = member->m_state.m_id;
    return member;
}

int32_t CGameServer::CreatePlayerPerson(int32_t x, int32_t y, int32_t direction, int32_t client)
{
    if (SClientSlot* slot = m_clients.Get(client))
        ClampRoleData(&slot->m_roleDataIn);
    const int32_t id = m_objects.AllocId();
    if (id < 0)
        return -1;
    SPendingPerson record;
    record.m_objectId = id;
    record.m_client = client;
    record.m_controlMode = 0;
    record.m_cellX = x;
    record.m_cellY = y;
    record.m_direction = direction;
    CServerObject* object = CreateServerObject(OBJECT_PERSON);
    CPerson* person = CPerson::FromObject(object);
    if (person == nullptr)
    {
        if (object != nullptr)
            m_objects.Discard(object, id, false);
        return -1;
    }
    person->CreateFromRecord(&record);
    if (!m_objects.Register(id, person))
    {
        m_objects.Discard(person, id, false);
        return -1;
    }
    person->RestoreVitals();
    SendBaseline(*person);
    return id;
}

void CGameServer::ClientDisconnect(int32_t client)
{
    const SClientSlot* slot = m_clients.Get(client);
    if (CPerson* person = CPerson::FromObject(slot != nullptr ? m_objects.Get(slot->m_personId) : nullptr))
        person->SetHP(0);
}
