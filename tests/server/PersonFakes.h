// What the person tests put into the engine table and the server's partner slots:
// person data over resources built in code (engine word 38), the skill names (word
// 30), a magic data of a few spells (word 39), and tribes a test sets up itself.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/Records.h"
#include "server/rules/Tribes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace persontest
{
// A guard-like resource: stands of 4 frames, walks of 8 frames at 4 pixels a frame
// sideways and 3 up or down, a run, a stance, blows, a spell, pain (3 frames) and
// death (4 frames), each frame 100 ms; one body cell. Sounds: attack state i
// 200 + i, death 300, the turn-based idle 310; none else.
struct SResource
{
    SPersonData data{};
    SPersonAnim anims[PERSON_ANIMATION_COUNT]{};
    SCellPoint footprint[1] = {{0, 0}};

    explicit SResource(const char* name = "guard");
    // Animation n is missing.
    void Drop(int n);
};

// Resources by name, each with the id the tech names give it, counting every
// acquisition and release; heroes are composed from one hero resource under the
// key 1000 + n for the n-th outfit.
class CFakePersonData final : public IPersonData
{
  public:
    // A resource of the name under the id (-1: a name the tech names lack).
    SResource& Add(const std::string& name, int32_t id);

    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    const char* GetTechName(int32_t id) override;
    SPersonData* AcquireHero(SWearDesc* desc, uint32_t* key) override;
    SPersonData* AcquirePerson(const char* name, int32_t* id) override;
    SPersonData* AcquirePersonById(int32_t id) override;
    void ReleasePersonById(int32_t id) override;
    void ReleasePerson(const char* name) override;
    void ReleaseAll() override {}

    // References held: acquisitions less releases, by name.
    int32_t Held(const std::string& name) const;

    std::map<std::string, std::unique_ptr<SResource>> m_resources;
    std::map<std::string, int32_t> m_ids;
    std::map<std::string, int32_t> m_held;
    SResource m_hero{"hero"};
    int32_t m_heroes = 0;
};

// The 27 skill names of the game with their ids: a table made and freed while the
// memory manager is bound.
class CSkillNames
{
  public:
    CNameTable* Make();
    void Free() { m_table.reset(); }
    std::unique_ptr<CNameTable> m_table;
};

class CFakeMagicData final : public CMagicDataContainer
{
  public:
    // A spell of the school, its place in the school and its type flags.
    SMagicRecord& Add(const std::string& name, int32_t school, int32_t index, uint32_t typeFlags);

    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char* name) override { return FindMagic(name); }
    SMagicRecord* AcquireMagic(int32_t) override { return nullptr; }
    void ReleaseMagic(const char*) override {}
    // The names a test gives magic ids (a spell book's), else null.
    const char* GetTechName(int32_t id) override
    {
        auto it = m_techNames.find(id);
        return it != m_techNames.end() ? it->second.c_str() : nullptr;
    }
    const char* GetVisibilityName(const char*) override { return nullptr; }
    SMagicRecord* FindMagic(const char* name) override;
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

    std::map<std::string, std::unique_ptr<SMagicRecord>> m_spells;
    std::map<int32_t, std::string> m_techNames;
};

// A date of May 1124.
SGameTime Time(int32_t day, int32_t hour, int32_t minute, int32_t second);
} // namespace persontest
