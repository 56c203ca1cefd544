// The definitions of every magic (engine word 39): the records Server and the client
// library read directly and CMagicDataContainer, whose nine virtual operations they
// call in this order. The bitmaps and the sound of a magic are loaded only while
// something holds a reference to it.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/StrHash.h"
#include "runtime/Text260.h"

#include <cstdint>

class CSprite;
class CScript;
class CByteReader;
class CItemSpecials;

enum EMagicSchool : int32_t
{
    SCHOOL_GOD = 0,
    SCHOOL_LIGHT = 1,
    SCHOOL_NATURE = 2,
    SCHOOL_ELEMENTALS = 3,
    SCHOOL_SHADOW = 4,
    SCHOOL_DARK = 5,
};

// "type_flags" bits (SMagicRecord::m_typeFlags).
enum EMagicTypeFlag : uint32_t
{
    FMT_TARGET_ENEMY = 0x1,
    FMT_TARGET_ALLY = 0x2,
    FMT_HEALING = 0x4,
    FMT_IS_WEAPON = 0x8,
    FMT_IS_EFFECT = 0x10,
};

// SMagicRecord::m_modeFlags bits.
enum EMagicModeFlag : uint32_t
{
    MAGIC_ENCLOSED_SPACE = 0x1,
    MAGIC_NEED_TRACE = 0x2,
    MAGIC_PLAY_SIMPLE = 0x4,
    MAGIC_PLAY_OTHER = 0x8,
    MAGIC_RT_MODE = 0x10,
    MAGIC_AIMED_CAST = 0x20,
};

constexpr int MAGIC_MAX_SPECIALS = 15;
constexpr int MAGIC_PHASES = 5;
constexpr int MAGIC_PHASE_ITEMS = 5;
constexpr int MAGIC_ITEM_SEGMENTS = 5;

// Ten words as the .mdf file gives them; Server writes the flight time into word 0
// of segment 1 of every item.
struct SMagicSegment
{
    int32_t m_value[10];
};
static_assert(sizeof(SMagicSegment) == 40);

struct SMagicSpecial
{
    uint32_t m_id; // IDSPEC_
    int32_t m_baseValue;
    int32_t m_kValue;
    int32_t m_baseDuration;
    int32_t m_kDuration;
    uint32_t m_flags; // SPECF_ bits
};
static_assert(sizeof(SMagicSpecial) == 24);

// One visual item of a phase. The sprites exist only while the media are loaded.
struct SMagicPhaseItem
{
    uint32_t m_head[7];
    SMagicSegment m_segments[MAGIC_ITEM_SEGMENTS];
    int32_t m_segmentCount;
    uint32_t m_compressed;  // the second sprite keeps run-length rows
    SText260 m_firstSprite; // without extension
    SText260 m_secondSprite;
    CSprite* m_pFirstSprite;
    CSprite* m_pSecondSprite;
};

struct SMagicPhase
{
    SMagicPhaseItem m_items[MAGIC_PHASE_ITEMS];
    int32_t m_itemCount;
};

struct SMagicVisual
{
    int32_t m_refCount;
    int32_t m_time; // ms a magic object lasts; Server writes a flight time here
    int32_t m_hSound;
    SMagicPhase m_phases[MAGIC_PHASES];
};

struct SMagicRecord
{
    SText260 m_name;
    int32_t m_timeApply;
    uint32_t m_modeFlags; // EMagicModeFlag
    uint32_t m_typeFlags; // EMagicTypeFlag
    int32_t m_radiusDamage;
    int32_t m_school; // EMagicSchool
    float m_speedCorrecting;
    float m_sourceY;
    float m_destinationY;
    SMagicVisual m_visual;
    int32_t m_techId; // set by every GetMagic; -1 when absent
    int32_t m_baseAP;
    int32_t m_kAP;
    int32_t m_baseEP;
    int32_t m_kEP;
    int32_t m_schoolIndex; // position in its school list, -1 in none
    SMagicSpecial* m_pSpecials;
    int32_t m_specialCount;
};

class CMagicDataContainer
{
  public:
    static constexpr uint32_t NAME_BUFFER = 260;
    static constexpr uint32_t DESCRIPTION_BUFFER = 8192;

    CMagicDataContainer();
    CMagicDataContainer(const CMagicDataContainer&) = delete;
    CMagicDataContainer& operator=(const CMagicDataContainer&) = delete;

    // Texts of slots 4, 7 and 8 live in static buffers until the next call of the
    // same operation; a text that does not fit gives null.
    // clang-format off
    virtual const char* FindBySchool(int32_t school, int32_t index);    // 0
    virtual SMagicRecord* GetMagic(const char* techName);               // 1
    virtual SMagicRecord* AcquireMagic(int32_t magicId);                // 2
    virtual void ReleaseMagic(const char* techName);                    // 3
    virtual const char* GetTechName(int32_t id);                        // 4
    virtual const char* GetVisibilityName(const char* techName);        // 5
    virtual SMagicRecord* FindMagic(const char* techName);              // 6
    virtual const char* GetLitName(const char* techName);               // 7
    virtual const char* GetDescription(const char* techName);           // 8
    // clang-format on
    // After the nine slots: only the host deletes the object. Virtual, so that the
    // libraries' calls through this header always go through the table.
    virtual ~CMagicDataContainer();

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
