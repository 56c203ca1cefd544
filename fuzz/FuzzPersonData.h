// The person data of the server's fuzz targets: one resource with every
// animation and a body of one cell, for the guard and the hero alike.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/api/CellPoint.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/RoleWords.h"

#include <cstring>

class CFuzzPersonData final : public IPersonData
{
  public:
    CFuzzPersonData()
    {
        for (int n = 0; n < PERSON_ANIMATION_COUNT; ++n)
        {
            m_anims[n].m_frameTime = 100;
            m_anims[n].m_frameCount = 4;
            m_anims[n].m_speedX = 4.0f;
            m_anims[n].m_speedY = 3.0f;
            m_data.m_anims[n] = &m_anims[n];
        }
        m_data.m_animMask = 0xFFFF;
        m_data.m_footprintCount = 1;
        m_data.m_pFootprint = &m_cell;
        for (int32_t& sound : m_data.m_sounds)
            sound = -1;
    }
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    const char* GetTechName(int32_t) override { return "guard"; }
    SPersonData* AcquireHero(SWearDesc*, uint32_t* key) override
    {
        if (key != nullptr)
            *key = 2;
        return &m_data;
    }
    SPersonData* AcquirePerson(const char* name, int32_t* id) override
    {
        const bool guard = name != nullptr && std::strcmp(name, "guard") == 0;
        if (id != nullptr)
            *id = guard ? 1 : -1;
        return guard ? &m_data : nullptr;
    }
    SPersonData* AcquirePersonById(int32_t) override { return &m_data; }
    void ReleasePersonById(int32_t) override {}
    void ReleasePerson(const char*) override {}
    void ReleaseAll() override {}

  private:
    SPersonData m_data{};
    SPersonAnim m_anims[PERSON_ANIMATION_COUNT]{};
    SCellPoint m_cell{0, 0};
};

// The game's skill names under their ids, the table the host gives the server in
// engine word 30; made once the server has started, while its memory manager is
// bound.
inline CNameTable* MakeSkillNames()
{
    auto* skills = new CNameTable(8);
    for (uint32_t id = 0; id < SKILL_COUNT; ++id)
        skills->Add(kSkillNames[id], id);
    return skills;
}
