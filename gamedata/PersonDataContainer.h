// CPersonDataContainer: the host's cache of person resources (animations with their
// sprites and shadows, footprint, .prs properties, sounds), shared by name with a
// reference count, and the hero's resource composed per outfit and cached under the
// text of its wear key.
#pragma once

#include "gamedata/PersonDataLoader.h"
#include "runtime/api/IPersonData.h"

#include <cstdint>

class CNameTable;
class CWearManager;
class CScript;

class CPersonDataContainer final : public IPersonData, public CPersonDataLoader
{
  public:
    static constexpr uint32_t NAME_SIZE = 260;

    // nameBuffer: NAME_SIZE bytes that hold the name being loaded. Loads the
    // person tech names at once.
    explicit CPersonDataContainer(char* nameBuffer);
    ~CPersonDataContainer() override;

    void LoadSoundShader(SPersonData* record) override;
    void MarkAllForReload() override;
    const char* GetTechName(int32_t id) override;
    SPersonData* AcquireHero(SWearDesc* desc, uint32_t* key) override;
    SPersonData* AcquirePerson(const char* name, int32_t* id) override;
    SPersonData* AcquirePersonById(int32_t id) override;
    void ReleasePersonById(int32_t id) override;
    void ReleasePerson(const char* name) override;
    void ReleaseAll() override;

    int InitContainer(const char* name, SPersonData** out) override;
    int FreeContainer(SPersonData** record) override;

    // The hero is composed by the wear manager, which the host creates later.
    void SetWearManager(CWearManager* manager) { m_pWearManager = manager; }
    CNameTable* GetTechNames() const { return m_pTechNames; }
    // The cached record of a name, without touching its count; null when absent.
    SPersonData* FindCached(const char* name) const;

    // Sets the person type and body-part defaults, then reads the top level of the
    // .prs script at path into the record. Throws 'Can't open script "%s"'.
    static void ParsePersonRes(const char* path, SPersonData* record);
    // A new record as the loaders start it: every slot empty, sounds -1, the sound
    // shader to be read; null when refused.
    static SPersonData* NewRecord(const char* name);
    // An animation with its two data blocks and sprites.
    static void FreeAnimation(SPersonAnim* anim);

  private:
    SPersonData* AcquireByName(const char* name);
    // The .pad part of a person's record; throws on a missing or broken file.
    void LoadPad(SPersonData* record);
    // 1 when the slot was filled from the entry of the bit.
    int LoadStateAnimation(SPersonData* record, uint32_t bit, int slot, const char* state);
    static void ReadSoundShader(CScript& script, SPersonData* record);

    CNameTable* m_pTechNames = nullptr;
    // Work fields of one load.
    SPersonAnim* m_pAnim = nullptr;
    const uint8_t* m_pBody = nullptr;
    uint32_t m_bodySize = 0;
    uint32_t m_footprintOffset = 0;
    char* m_pName;
    SWearDesc* m_pWearDesc = nullptr;
    CWearManager* m_pWearManager = nullptr;
};
