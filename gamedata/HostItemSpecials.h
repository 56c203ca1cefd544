// CHostItemSpecials: the host's item class specials behind CItemSpecials, loaded at
// start-up from "specials.scr" (the specials each item type may carry and their
// random descriptions) and "init.scr" (their texts and the quality grades).
#pragma once

#include "runtime/NameTable.h"
#include "runtime/PairArray.h"
#include "runtime/api/ItemSpecials.h"

#include <cstdint>

// The specials allowed for one item type, in script order, no id twice.
struct SSpecialList
{
    uint32_t m_count;
    uint32_t* m_pIds;
};

class CHostItemSpecials final : public CItemSpecials
{
  public:
    static constexpr uint32_t QUALITY_GRADES = 11;
    static constexpr uint32_t QUALITY_TEXTS = 4;

    CHostItemSpecials();
    ~CHostItemSpecials() override;
    CHostItemSpecials(const CHostItemSpecials&) = delete;
    CHostItemSpecials& operator=(const CHostItemSpecials&) = delete;

    SItemSpecial* FindSpecial(uint32_t id) override;
    int32_t GetClassSpecial(int32_t itemType, uint32_t i) override;
    uint32_t GetClassSpecialCount(int32_t itemType) override;
    int LoadInit(const char* resourceName) override;
    int LoadSpecials(const char* resourceName) override;
    int SpecialIdByName(const char* name, int32_t* id) override;
    int SpecialFlagByName(const char* name, uint32_t* flag) override;
    SSpecialDesc* FindSpecialDesc(uint32_t id) override;
    const char* GetQualityText(uint32_t quality, uint32_t i) override;
    int RemoveClassSpecial(int32_t itemType, uint32_t id) override;
    void AddClassSpecial(int32_t itemType, uint32_t id) override;

    // The EItemType of a T_ name (exact case), or -1. Not a slot: host code only.
    int32_t ItemTypeByName(const char* name);

    uint32_t GetSpecialCount() const { return m_specialCount; }
    uint32_t GetDescCount() const { return m_descCount; }

  private:
    SSpecialList* FindList(int32_t itemType) const;
    void AppendSpecial(const SItemSpecial& special);
    void AppendDesc(const SSpecialDesc& desc);

    CPairArray m_classSpecials; // item type -> SSpecialList*, keys ascending
    char* m_qualityTexts[QUALITY_GRADES][QUALITY_TEXTS];
    SItemSpecial* m_pSpecials;
    uint32_t m_specialCount;
    SSpecialDesc* m_pDescs;
    uint32_t m_descCount;
    CNameTable m_specialNames;
    CNameTable m_specialFlagNames;
    CNameTable m_itemTypeNames;
};

// Fill a table with the rows of one vocabulary, in list order.
void RegisterSpecialNames(CNameTable& table);
void RegisterSpecialFlagNames(CNameTable& table);
void RegisterItemTypeNames(CNameTable& table);
