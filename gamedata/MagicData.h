// CMagicData: the host's magic definitions behind CMagicDataContainer, loaded once
// at start-up from "scripts\magic.scr", the .mdf phase files and the school lists,
// with each magic's media while it is referenced.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/StrHash.h"
#include "runtime/api/MagicDataContainer.h"

#include <cstdint>

class CScript;
class CByteReader;
class CItemSpecials;

class CMagicData final : public CMagicDataContainer
{
  public:
    CMagicData();
    ~CMagicData();
    CMagicData(const CMagicData&) = delete;
    CMagicData& operator=(const CMagicData&) = delete;

    const char* FindBySchool(int32_t school, int32_t index) override;
    SMagicRecord* GetMagic(const char* techName) override;
    SMagicRecord* AcquireMagic(int32_t magicId) override;
    void ReleaseMagic(const char* techName) override;
    const char* GetTechName(int32_t id) override;
    const char* GetVisibilityName(const char* techName) override;
    SMagicRecord* FindMagic(const char* techName) override;
    const char* GetLitName(const char* techName) override;
    const char* GetDescription(const char* techName) override;

    // The name tables, "scripts\magic.scr" with the .mdf files, then the school
    // lists. Throws CException for a missing script or .mdf file and for special or
    // flag names the specials do not know.
    void Init(CItemSpecials* specials);
    // Frees every record (and the media still loaded); the map is left empty.
    void UnloadAll();

    uint32_t Count() const { return m_magic.Count(); }

  private:
    void LoadMagic(CItemSpecials* specials);
    void ReadMagicSection(CScript& script, SMagicRecord& record, CItemSpecials* specials);
    void ReadSpecial(CScript& script, SMagicSpecial& special, CItemSpecials* specials);
    uint32_t ParseSpecialFlags(const char* text, CItemSpecials* specials);
    void ReadPhase(CByteReader& reader, SMagicPhase& phase);
    int32_t TechIdByName(const char* techName);
    void LoadSchools();
    void LoadMedia(SMagicRecord& record);
    void UnloadMedia(SMagicRecord& record);

    CNameTable m_techNames;
    CNameTable m_litNames;
    CNameTable m_descriptions;
    CStrHash m_magic; // tech name -> SMagicRecord*
};

// The FMT_ bits of a "type_flags" line; tokens beginning with '|' are skipped.
uint32_t ParseMagicTypeFlags(const char* text);
// GOD 0 .. DARK 5; any other word 0.
int32_t MagicSchoolFromName(const char* name);
