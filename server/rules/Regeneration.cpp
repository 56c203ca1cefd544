// A person's role state outside of combat: life and energy regenerate by the
// game time each frame and timed effects run out, a client's whole role data
// replaces the person's, and a client's additions (the points it spent) are
// taken only when they are sound.
//
// Spans of game time are counted in whole days of the calendar, so a jump of the
// clock across months and years counts all of its time.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/api/ItemSpecials.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/RoleRules.h"
#include "server/world/Person.h"

#include <algorithm>
#include <typeinfo>

namespace
{
constexpr int64_t MS_PER_DAY = 86400000;
constexpr int32_t HEALING_WORD = ROLE_SKILLS + int32_t{SKILL_HEALING};
constexpr int32_t MAGIC_USE_WORD = ROLE_SKILLS + int32_t{SKILL_MAGICUSE};
// The rules hold a regeneration time to at least a game minute a point: before
// a minute has passed no point is due, and the formula need not be asked.
constexpr int64_t SHORTEST_PERIOD_S = 60;

// The person of an id. Every frame asks for each person: nearly all are a
// CPerson, known by their exact type without a cast across the hierarchy.
CPerson* PersonOf(int32_t id)
{
    CServerObject* object = g_pGameServer != nullptr ? g_pGameServer->Objects().Get(id) : nullptr;
    if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_PERSON)
        return nullptr;
    return typeid(*object) == typeid(CPerson) ? static_cast<CPerson*>(object) : CPerson::FromObject(object);
}

int64_t MillisecondOfDay(const SGameTime& t)
{
    return ((int64_t{t.m_hour} * 60 + t.m_minute) * 60 + t.m_second) * 1000 + t.m_millisecond;
}

// The time counted from, with its day number taken from the calendar once, and
// only when a stamp lies on another day.
struct SNow
{
    const SGameTime& time;
    int64_t day = -1;

    int64_t DaysSince(const SGameTime& from)
    {
        if (from.m_year == time.m_year && from.m_month == time.m_month && from.m_day == time.m_day)
            return 0;
        if (day < 0)
            day = CGameClock::DayNumber(&time);
        return day - CGameClock::DayNumber(&from);
    }
    // Milliseconds from the stamp to now; 0 when it is not earlier.
    int64_t MsSince(const SGameTime& from)
    {
        const int64_t ms = DaysSince(from) * MS_PER_DAY + MillisecondOfDay(time) - MillisecondOfDay(from);
        return std::max<int64_t>(ms, 0);
    }
};

// A person made since its last frame carries zero stamps: no calendar day is 0.
// Counting from there would span every day since the year 0, regenerating it in
// full and ending each of its effects at once, so its time starts now instead.
void StartIfUnset(SGameTime* stamp, const SGameTime& now)
{
    if (stamp->m_year == 0 && stamp->m_month == 0 && stamp->m_day == 0)
        *stamp = now;
}

// An effect window's half: hours in its low byte, minutes in its high byte.
int64_t WindowMinutes(uint32_t half)
{
    return int64_t{half & 0xff} * 60 + ((half >> 8) & 0xff);
}

// Minutes back into a window's half; a window holds 255 hours at most.
uint32_t PackMinutes(int64_t minutes)
{
    const int64_t hours = minutes / 60;
    if (hours > 255)
        return 255 | (59u << 8);
    return static_cast<uint32_t>(hours) | static_cast<uint32_t>(minutes % 60) << 8;
}

// Points regained since the stamp at the minutes per point the rules give, the
// stamp moved to now when any were.
template <typename F> int32_t Regained(SNow& now, SGameTime* stamp, F minutesPerPoint)
{
    int64_t seconds = now.MsSince(*stamp) / 1000;
    if (seconds == 0 && now.time.m_second != stamp->m_second)
        seconds = 1;
    if (seconds < SHORTEST_PERIOD_S)
        return 0;
    const float periodF = 60.0f * minutesPerPoint();
    const int64_t period = periodF >= 1.0f ? rules::T(periodF) : 1;
    const int64_t points = seconds / period;
    if (points <= 0)
        return 0;
    *stamp = now.time;
    return static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
}

int32_t Raised(int32_t value, int32_t points, int32_t maximum)
{
    return static_cast<int32_t>(std::min<int64_t>(int64_t{value} + points, std::max(value, maximum)));
}
} // namespace

void CServerRoleSystem::UpdateRegeneration(int32_t id, const SGameTime* now)
{
    CPerson* person = PersonOf(id);
    if (person == nullptr || now == nullptr || person->m_hp < 1)
        return;
    if (g_pGameClock != nullptr)
        SetDaylight(g_pGameClock->GetDaylight());
    SNow at{*now};
    StartIfUnset(&person->m_lifeRegenTime, *now);
    StartIfUnset(&person->m_energyRegenTime, *now);
    SGameTime counted = person->m_effectClockTime;
    StartIfUnset(&counted, *now);
    person->SetEffectClockTime(now);
    // Held to the maxima as the rules' points are, and written straight into the
    // person: an immortal's life above its maximum comes down too.
    const int32_t maxLife = GetMaxLife(id);
    const int32_t maxEnergy = GetMaxEnergy(id);
    person->m_hp = ClampInt(person->m_hp, 0, maxLife);
    person->m_mana = ClampInt(person->m_mana, 0, maxEnergy);

    // Without the skill, or while no whole point is due, the stamp stays and the
    // time goes on counting.
    if (GetSkill(id, SKILL_HEALING) != 0)
    {
        if (const int32_t points =
                Regained(at, &person->m_lifeRegenTime, [this, id] { return GetLifeRegenTime(id); }))
            person->SetHP(Raised(person->m_hp, points, maxLife));
    }
    if (GetSkill(id, SKILL_MAGICUSE) != 0)
    {
        if (const int32_t points =
                Regained(at, &person->m_energyRegenTime, [this, id] { return GetEnergyRegenTime(id); }))
            person->m_mana = Raised(person->m_mana, points, maxEnergy);
    }

    int64_t minutes = at.MsSince(counted) / 60000;
    if (minutes == 0)
    {
        if (now->m_minute == counted.m_minute)
            return;
        minutes = 1;
    }
    bool changed = false;
    for (int32_t i = 0; i < person->m_effectCount;)
    {
        SRoleState& effect = person->m_effects[i];
        uint32_t window = static_cast<uint32_t>(effect.m_window);
        if (effect.m_flags & SPECF_TIME_IMMEDIATE)
        {
            const int64_t left = WindowMinutes(window & 0xffff);
            if (minutes >= left)
            {
                // The next effect moves into this place and is counted next.
                person->RemoveEffect(i);
                changed = true;
                continue;
            }
            window = (window & 0xffff0000u) | PackMinutes(left - minutes);
        }
        if (effect.m_flags & SPECF_TIME_DELAYED)
        {
            const int64_t first = WindowMinutes(window & 0xffff);
            if (first != 0)
            {
                // The first period ends; what is left of the minutes is not
                // carried into the second.
                window = (window & 0xffff0000u) | (minutes < first ? PackMinutes(first - minutes) : 0);
                changed |= minutes >= first;
            }
            else
            {
                const int64_t second = WindowMinutes(window >> 16);
                if (minutes >= second)
                {
                    person->RemoveEffect(i);
                    changed = true;
                    continue;
                }
                window = (window & 0xffffu) | PackMinutes(second - minutes) << 16;
            }
        }
        effect.m_window = static_cast<int32_t>(window);
        ++i;
    }
    // An effect gone or come into force changes what the rules compute.
    if (changed)
        SelectPerson(id);
}

void CServerRoleSystem::SetRoleData(int32_t id, const SRoleData* data)
{
    CPerson* person = CPerson::FindById(id);
    if (person == nullptr || data == nullptr)
        return;
    // The equipment inventory is the server's: a client never moves it.
    const int32_t equipment = person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    person->m_role = *data;
    person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = equipment;
    SelectPerson(id);
}

void CServerRoleSystem::ApplyRoleChanges(int32_t id, const SRoleData* delta)
{
    CPerson* person = CPerson::FindById(id);
    if (person == nullptr || delta == nullptr)
        return;
    SRoleData& role = person->m_role;
    const int32_t* d = delta->m_words;
    // A client only spends: attributes and skills go up within their limits, the
    // two pools go down and not below 0, and nothing is raised from a pool that
    // spent nothing. Anything else is dropped whole.
    const char* refusal = nullptr;
    bool attributesRaised = false;
    bool skillsRaised = false;
    for (int32_t w = ROLE_STRENGTH; w <= ROLE_LUCK && refusal == nullptr; ++w)
    {
        if (d[w] < 0)
            refusal = "an attribute goes down";
        else if (d[w] > 0 && int64_t{role.m_words[w]} + d[w] > rules::MaxPrimaryValue())
            refusal = "an attribute goes above its limit";
        attributesRaised |= d[w] > 0;
    }
    for (int32_t s = 0; s < ROLE_SKILL_COUNT && refusal == nullptr; ++s)
    {
        const int32_t w = ROLE_SKILLS + s;
        if (d[w] < 0)
            refusal = "a skill goes down";
        else if (d[w] > 0 && int64_t{role.m_words[w]} + d[w] > rules::MaxSkillValue())
            refusal = "a skill goes above its limit";
        skillsRaised |= d[w] > 0;
    }
    for (int32_t w : {ROLE_SKILL_POINTS, ROLE_ATTRIBUTE_POINTS})
    {
        if (refusal != nullptr)
            break;
        if (d[w] > 0)
            refusal = "points are added";
        else if (d[w] < 0 && int64_t{role.m_words[w]} + d[w] < 0)
            refusal = "more points are spent than there are";
    }
    if (refusal == nullptr &&
        ((attributesRaised && d[ROLE_ATTRIBUTE_POINTS] == 0) || (skillsRaised && d[ROLE_SKILL_POINTS] == 0)))
        refusal = "a raise spends no points";
    if (refusal != nullptr)
    {
        ClientPrint("Role changes for person %d refused: %s", id, refusal);
        SelectPerson(id);
        return;
    }
    const int32_t healing = role.m_words[HEALING_WORD];
    const int32_t magicUse = role.m_words[MAGIC_USE_WORD];
    for (int32_t w = ROLE_STRENGTH; w <= ROLE_LUCK; ++w)
        role.m_words[w] += d[w];
    role.m_words[ROLE_SKILL_POINTS] += d[ROLE_SKILL_POINTS];
    role.m_words[ROLE_ATTRIBUTE_POINTS] += d[ROLE_ATTRIBUTE_POINTS];
    for (int32_t s = 0; s < ROLE_SKILL_COUNT; ++s)
        role.m_words[ROLE_SKILLS + s] += d[ROLE_SKILLS + s];
    std::copy(d + ROLE_CLIENT_WORDS, d + ROLE_CLIENT_WORDS + ROLE_CLIENT_WORD_COUNT,
              role.m_words + ROLE_CLIENT_WORDS);
    // Regeneration counts from the moment the skill is learned.
    SGameTime now = m_gameTime;
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&now);
    if (healing == 0 && role.m_words[HEALING_WORD] > 0)
        person->SetLifeRegenTime(&now);
    if (magicUse == 0 && role.m_words[MAGIC_USE_WORD] > 0)
        person->SetEnergyRegenTime(&now);
    SelectPerson(id);
}
