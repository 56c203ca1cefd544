// The magic tests' spells and the magic data that counts their references.
#include "MagicFixture.h"

#include "runtime/api/ItemSpecials.h"
#include "server/core/ServerGlobals.h"

namespace magictest
{
// Builds spells in code and serves them to the server in place of the engine's magic data. Add
// files a record under its name, the lookups find it by name or id, and AcquireMagic and
// ReleaseMagic count the references taken and given back. SetUp hangs the book into the fake
// engine, so a test adds its spells, casts, and then reads the outcome through Effects, Effect and
// EventsOf.
SMagicRecord& CMagicBook::Add(const std::string& name, int32_t id, int32_t timeApply, int32_t visualMs,
                              std::vector<SMagicSpecial> specials)
{
    SEntry& entry = m_spells[name];
    // Adding a name again destroys its earlier record, so a reference from the first Add must not
    // be used afterwards.
    entry.record = std::make_unique<SMagicRecord>();
    entry.specials = std::move(specials);
    SMagicRecord& spell = *entry.record;
    spell.m_name.Assign(name.c_str());
    spell.m_techId = id;
    spell.m_timeApply = timeApply;
    spell.m_modeFlags = MAGIC_PLAY_SIMPLE;
    spell.m_typeFlags = FMT_TARGET_ENEMY;
    spell.m_school = SCHOOL_ELEMENTALS;
    spell.m_visual.m_time = visualMs;
    spell.m_schoolIndex = -1;
    // The record points into the entry's own vector. Map nodes do not move, so adding other names
    // leaves this pointer valid.
    spell.m_pSpecials = entry.specials.empty() ? nullptr : entry.specials.data();
    spell.m_specialCount = static_cast<int32_t>(entry.specials.size());
    return spell;
}

SMagicRecord* CMagicBook::GetMagic(const char* name)
{
    // The key is built as a std::string, which must not be made from a null pointer.
    auto it = m_spells.find(name != nullptr ? name : "");
    return it != m_spells.end() ? it->second.record.get() : nullptr;
}

SMagicRecord* CMagicBook::AcquireMagic(int32_t id)
{
    if (m_refuse)
        return nullptr;
    // The walk goes in name order and the first match wins, so two spells under one id would hide
    // the later name.
    for (auto& [name, entry] : m_spells)
        if (entry.record->m_techId == id)
        {
            ++m_acquired;
            return entry.record.get();
        }
    return nullptr;
}

void CMagicBook::ReleaseMagic(const char* name)
{
    // Only a known name counts, so a release under a wrong name shows up as a difference between
    // the two counters.
    if (GetMagic(name) != nullptr)
        ++m_released;
}

const char* CMagicBook::GetTechName(int32_t id)
{
    for (auto& [name, entry] : m_spells)
        if (entry.record->m_techId == id)
            return name.c_str();
    return nullptr;
}

SMagicSpecial Special(uint32_t id, int32_t value, uint32_t flags)
{
    return SMagicSpecial{id, value, 0, 0, 0, flags};
}

SMagicSpecial LifeChange(int32_t value)
{
    return Special(IDSPEC_HEALTH_CURRENT, value, SPECF_VALUE_CHANGE_ABSOLUTE);
}

void MagicTest::SetUp()
{
    CombatTest::SetUp();
    m_fake.m_engine.m_pMagicData = &m_book;
}

std::vector<CMagicObject*> MagicTest::Effects()
{
    std::vector<CMagicObject*> effects;
    Server().Objects().ForEach(
        [&](CServerObject& object)
        {
            if (CMagicObject* effect = CMagicObject::FromObject(&object))
                effects.push_back(effect);
        });
    return effects;
}

CMagicObject* MagicTest::Effect(int32_t id)
{
    return CMagicObject::FromObject(Server().Objects().Get(id));
}

std::vector<std::string> MagicTest::EventsOf(int32_t id) const
{
    std::vector<std::string> events;
    for (const SClientFX& fx : m_fake.m_effects)
        if (fx.m_kind == 2 && fx.m_value == id)
            events.push_back(fx.m_text.c_str());
    return events;
}
} // namespace magictest
