// The person tests' fakes of the host's person and magic data, the skill names and
// the tribes.
#include "PersonFakes.h"

#include "runtime/api/RoleWords.h"

#include <cstring>

namespace persontest
{
namespace
{
// The bit of an animation in a resource's mask: the attack animations sit at
// 0x10000 and up, the others at their own number.
uint32_t MaskBit(int n)
{
    // The third attack animation, for example, gets 0x10000 << 2 = 0x40000. Other numbers must
    // stay below 16, or their bit would fall among those of the attacks.
    return n >= PERSON_ANIMATION_ATTACK_0 && n <= PERSON_ANIMATION_ATTACK_3
               ? 0x10000u << (n - PERSON_ANIMATION_ATTACK_0)
               : 1u << n;
}
} // namespace

// The data points into this object's own anims and footprint, so a plain copy would still point
// into the source. CFakePersonData::Add therefore keeps each resource behind a unique_ptr and
// never moves it.
SResource::SResource(const char* name)
{
    data.m_name.Assign(name);
    data.m_refCount = 1;
    // Pointer and mask bit are set together, so the two agree on which animations exist; Drop
    // clears the same pair.
    auto set = [&](int n, uint16_t count, float sx = 0, float sy = 0)
    {
        anims[n].m_frameTime = 100;
        anims[n].m_frameCount = count;
        anims[n].m_speedX = sx;
        anims[n].m_speedY = sy;
        data.m_anims[n] = &anims[n];
        data.m_animMask |= MaskBit(n);
    };
    for (int n : {PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY})
        set(n, 4);
    for (int n : {PERSON_ANIMATION_RT_FUN, PERSON_ANIMATION_TB_FUN, PERSON_ANIMATION_START_ATTACK,
                  PERSON_ANIMATION_STOP_ATTACK, PERSON_ANIMATION_SUFFER})
        set(n, 3);
    set(PERSON_ANIMATION_TB_GO, 8, 4.0f, 3.0f);
    set(PERSON_ANIMATION_RT_GO, 8, 4.0f, 3.0f);
    set(PERSON_ANIMATION_RT_RUN, 8, 8.0f, 6.0f);
    set(PERSON_ANIMATION_CAST, 5);
    set(PERSON_ANIMATION_DIE, 4);
    for (int n = PERSON_ANIMATION_ATTACK_0; n <= PERSON_ANIMATION_ATTACK_3; ++n)
        set(n, 6);
    // Hit frames lie inside their animations: 3 of the 6 attack frames, and below it 2 of the 5
    // cast frames.
    for (int32_t& frame : data.m_attackHitFrame)
        frame = 3;
    data.m_castHitFrame = 2;
    data.m_distanceAttack = 1;
    data.m_footprintCount = 1;
    data.m_pFootprint = footprint;
    // Every sound starts as -1, for none, so this loop has to come before the single sounds are
    // set.
    for (int32_t& sound : data.m_sounds)
        sound = -1;
    for (int i = 0; i < 4; ++i)
        data.m_sounds[SOUND_ATTACK_0 + i] = 200 + i;
    data.m_sounds[SOUND_DIE] = 300;
    data.m_sounds[SOUND_TB_FUN] = 310;
}

void SResource::Drop(int n)
{
    data.m_anims[n] = nullptr;
    data.m_animMask &= ~MaskBit(n);
}

SResource& CFakePersonData::Add(const std::string& name, int32_t id)
{
    auto& slot = m_resources[name];
    // Adding a name again frees its earlier resource, and pointers handed out for that one end
    // with it. The count in m_held carries on.
    slot = std::make_unique<SResource>(name.c_str());
    m_ids[name] = id;
    return *slot;
}

const char* CFakePersonData::GetTechName(int32_t id)
{
    // The map runs in name order, so of two names with one id the alphabetically first is
    // returned.
    for (const auto& [name, known] : m_ids)
        if (known == id)
            return name.c_str();
    return "";
}

SPersonData* CFakePersonData::AcquireHero(SWearDesc*, uint32_t* key)
{
    // The first key is 1000, the next 1001. The number advances only when a key is asked for,
    // while the hold is counted either way.
    if (key != nullptr)
        *key = static_cast<uint32_t>(1000 + m_heroes++);
    ++m_held["hero"];
    return &m_hero.data;
}

SPersonData* CFakePersonData::AcquirePerson(const char* name, int32_t* id)
{
    auto found = m_resources.find(name != nullptr ? name : "");
    // An unknown name reports -1 and returns null below, without counting a hold.
    if (id != nullptr)
        *id = found != m_resources.end() ? m_ids[found->first] : -1;
    if (found == m_resources.end())
        return nullptr;
    ++m_held[found->first];
    return &found->second->data;
}

SPersonData* CFakePersonData::AcquirePersonById(int32_t id)
{
    // The id -1 marks names without a tech name, possibly several, so it finds nothing here.
    for (const auto& [name, known] : m_ids)
        if (known == id && id != -1)
            return AcquirePerson(name.c_str(), nullptr);
    return nullptr;
}

void CFakePersonData::ReleasePersonById(int32_t id)
{
    // Ids from 1000 up are taken as hero keys, so the ids given to Add must stay below 1000.
    if (id >= 1000)
    {
        --m_held["hero"];
        return;
    }
    for (const auto& [name, known] : m_ids)
        if (known == id && id != -1)
            --m_held[name];
}

void CFakePersonData::ReleasePerson(const char* name)
{
    if (name != nullptr && m_resources.count(name) != 0)
        --m_held[name];
}

int32_t CFakePersonData::Held(const std::string& name) const
{
    auto found = m_held.find(name);
    // A name never acquired counts 0; a negative result means more releases than acquisitions.
    return found != m_held.end() ? found->second : 0;
}

CNameTable* CSkillNames::Make()
{
    m_table = std::make_unique<CNameTable>(8);
    // A skill's id is its index in kSkillNames.
    for (uint32_t id = 0; id < SKILL_COUNT; ++id)
        m_table->Add(kSkillNames[id], id);
    return m_table.get();
}

SMagicRecord& CFakeMagicData::Add(const std::string& name, int32_t school, int32_t index, uint32_t typeFlags)
{
    auto& slot = m_spells[name];
    slot = std::make_unique<SMagicRecord>();
    slot->m_name.Assign(name.c_str());
    slot->m_school = school;
    slot->m_schoolIndex = index;
    slot->m_typeFlags = typeFlags;
    return *slot;
}

SMagicRecord* CFakeMagicData::FindMagic(const char* name)
{
    // A std::string can't be built from null, so a null name is looked up as the empty one.
    auto found = m_spells.find(name != nullptr ? name : "");
    return found != m_spells.end() ? found->second.get() : nullptr;
}

SGameTime Time(int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    return SGameTime{1124, 5, day, 0, hour, minute, second, 0};
}
} // namespace persontest
