// The host's item services as the item tests and the item fuzz targets see them,
// made in code: item kinds defined by a test in a registry that counts every
// reference, item class specials, a wear manager that records what it is asked and
// magic definitions that name a few spells. ItemWorld puts them into an engine
// table (words 9, 33, 34, 39, 40).
#pragma once

#include "runtime/NameTable.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IItemDataRegistry.h"
#include "runtime/api/IWearManager.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace itemtest
{
// Kinds by tech name. A record exists only while referenced, as the host's does,
// so an item that reads its record after releasing it finds nothing.
class CFakeItemRegistry final : public IItemDataRegistry
{
  public:
    struct SKind
    {
        std::string m_name;
        int32_t m_index = -1;
        SItemRecord m_record;
        std::vector<SRoleState> m_specials;
        std::string m_shotEffect;
    };

    // A kind the tests define; the caller adds the name to the tech names.
    SItemRecord& Define(const std::string& name, int32_t index, int32_t type, uint32_t stackLimit = 1,
                        uint32_t flags = 0)
    {
        SKind& kind = m_kinds[name];
        kind.m_name = name;
        kind.m_index = index;
        m_byIndex[index] = &kind;
        kind.m_record = SItemRecord{};
        kind.m_record.m_type = type;
        kind.m_record.m_flags = flags;
        kind.m_record.m_stackLimit = stackLimit;
        return kind.m_record;
    }
    void SetSpecials(const std::string& name, std::vector<SRoleState> specials)
    {
        SKind& kind = m_kinds.at(name);
        kind.m_specials = std::move(specials);
        kind.m_record.m_specialCount = static_cast<uint32_t>(kind.m_specials.size());
        kind.m_record.m_pSpecials = kind.m_specials.empty() ? nullptr : kind.m_specials.data();
    }
    void SetShotEffect(const std::string& name, const std::string& effect)
    {
        SKind& kind = m_kinds.at(name);
        kind.m_shotEffect = effect;
        kind.m_record.m_shotEffect = kind.m_shotEffect.data();
    }

    int32_t Register(const char* techName, int32_t index) override
    {
        ++m_registers;
        // The index the caller names is tried first, as a lookup by name costs more.
        if (auto known = m_byIndex.find(index);
            known != m_byIndex.end() && known->second->m_index == index && known->second->m_name == techName)
        {
            ++known->second->m_record.m_refCount;
            return index;
        }
        auto it = m_kinds.find(techName);
        if (it == m_kinds.end())
            return index;
        ++it->second.m_record.m_refCount;
        return it->second.m_index;
    }
    void UnregisterByIndex(int32_t index) override
    {
        auto it = m_byIndex.find(index);
        if (it != m_byIndex.end() && it->second->m_index == index)
            Release(*it->second);
    }
    void UnregisterByName(const char* techName) override
    {
        auto it = m_kinds.find(techName);
        if (it != m_kinds.end())
            Release(it->second);
    }
    SItemRecord* FindByIndex(int32_t index) override
    {
        auto it = m_byIndex.find(index);
        const bool live =
            it != m_byIndex.end() && it->second->m_index == index && it->second->m_record.m_refCount > 0;
        return live ? &it->second->m_record : nullptr;
    }

    // References taken and not released, over every kind.
    uint32_t Outstanding() const
    {
        uint32_t total = 0;
        for (const auto& [name, kind] : m_kinds)
            total += kind.m_record.m_refCount;
        return total;
    }
    uint32_t References(const std::string& name) const { return m_kinds.at(name).m_record.m_refCount; }

    int m_registers = 0;
    int m_overReleases = 0;

  private:
    void Release(SKind& kind)
    {
        if (kind.m_record.m_refCount == 0)
            ++m_overReleases;
        else
            --kind.m_record.m_refCount;
    }

    // Kinds are found by name and by index at once, however many a test defines.
    std::unordered_map<std::string, SKind> m_kinds;
    // One kind per index: a later definition of an index takes it over.
    std::unordered_map<int32_t, SKind*> m_byIndex;
};

// The class specials (slots 1 and 2) and the descriptions (slot 7) of the tests.
class CFakeItemSpecials final : public CItemSpecials
{
  public:
    ~CFakeItemSpecials() override = default;

    SItemSpecial* FindSpecial(uint32_t) override { return nullptr; }
    int32_t GetClassSpecial(int32_t type, uint32_t i) override
    {
        auto it = m_classes.find(type);
        return it != m_classes.end() && i < it->second.size() ? static_cast<int32_t>(it->second[i]) : -1;
    }
    uint32_t GetClassSpecialCount(int32_t type) override
    {
        auto it = m_classes.find(type);
        return it != m_classes.end() ? static_cast<uint32_t>(it->second.size()) : 0;
    }
    int LoadInit(const char*) override { return 0; }
    int LoadSpecials(const char*) override { return 0; }
    int SpecialIdByName(const char*, int32_t*) override { return 0; }
    int SpecialFlagByName(const char*, uint32_t*) override { return 0; }
    SSpecialDesc* FindSpecialDesc(uint32_t id) override
    {
        auto it = m_descs.find(id);
        return it != m_descs.end() ? &it->second : nullptr;
    }
    const char* GetQualityText(uint32_t, uint32_t) override { return nullptr; }
    int RemoveClassSpecial(int32_t, uint32_t) override { return 0; }
    void AddClassSpecial(int32_t type, uint32_t id) override { m_classes[type].push_back(id); }

    std::map<int32_t, std::vector<uint32_t>> m_classes;
    std::map<uint32_t, SSpecialDesc> m_descs;
};

// Answers the stance 10 + the weapon's tech-name index, and keeps each description.
class CRecordingWearManager final : public IWearManager
{
  public:
    int32_t GetStance(SWearDesc* desc) override
    {
        m_asked.push_back(*desc);
        return 10 + desc->m_weapon;
    }
    int32_t Differs(SWearDesc*, SWearDesc*) override { return 0; }
    uint32_t PackKey(SWearDesc*) override { return 0; }

    std::vector<SWearDesc> m_asked;
};

// Magic ids 0 to 9 are named "spell_<id>".
class CNamingMagic final : public CMagicDataContainer
{
  public:
    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char*) override { return nullptr; }
    SMagicRecord* AcquireMagic(int32_t) override { return nullptr; }
    void ReleaseMagic(const char*) override {}
    const char* GetTechName(int32_t id) override
    {
        if (id < 0 || id > 9)
            return nullptr;
        std::snprintf(m_name, sizeof(m_name), "spell_%d", id);
        return m_name;
    }
    const char* GetVisibilityName(const char*) override { return nullptr; }
    SMagicRecord* FindMagic(const char*) override { return nullptr; }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

  private:
    char m_name[32] = {};
};

// The four services and the item tech names. The name table takes its blocks from
// the memory manager, so it is made once one is installed.
struct SItemWorld
{
    void Install(SEngineApi& engine)
    {
        m_techNames = std::make_unique<CNameTable>(8);
        engine.m_pItemTechName = m_techNames.get();
        engine.m_pItemSpecials = &m_specials;
        engine.m_pWearManager = &m_wear;
        engine.m_pMagicData = &m_magic;
        engine.m_pItemData = &m_registry;
    }
    // A kind in the registry and its name in the tech names.
    SItemRecord& Define(const std::string& name, int32_t index, int32_t type, uint32_t stackLimit = 1,
                        uint32_t flags = 0)
    {
        m_techNames->Add(name.c_str(), static_cast<uint32_t>(index));
        return m_registry.Define(name, index, type, stackLimit, flags);
    }

    std::unique_ptr<CNameTable> m_techNames;
    CFakeItemRegistry m_registry;
    CFakeItemSpecials m_specials;
    CRecordingWearManager m_wear;
    CNamingMagic m_magic;
};
} // namespace itemtest
