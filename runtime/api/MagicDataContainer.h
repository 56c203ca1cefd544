// The definitions of every magic (engine word 39): the records Server and the client
// library read directly and CMagicDataContainer, whose nine operations they
// call in this order. The bitmaps and the sound of a magic are loaded only while
// something holds a reference to it.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>

class CSprite;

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

// The interface the libraries call; the host's object is CMagicData
// (gamedata/MagicData.h). Texts of slots 4, 7 and 8 live in static buffers until
// the next call of the same operation; a text that does not fit gives null.
class CMagicDataContainer
{
  public:
    static constexpr uint32_t NAME_BUFFER = 260;
    static constexpr uint32_t DESCRIPTION_BUFFER = 8192;

    // clang-format off
    virtual const char* FindBySchool(int32_t school, int32_t index) = 0;    // 0
    virtual SMagicRecord* GetMagic(const char* techName) = 0;               // 1
    virtual SMagicRecord* AcquireMagic(int32_t magicId) = 0;                // 2
    virtual void ReleaseMagic(const char* techName) = 0;                    // 3
    virtual const char* GetTechName(int32_t id) = 0;                        // 4
    virtual const char* GetVisibilityName(const char* techName) = 0;        // 5
    virtual SMagicRecord* FindMagic(const char* techName) = 0;              // 6
    virtual const char* GetLitName(const char* techName) = 0;               // 7
    virtual const char* GetDescription(const char* techName) = 0;           // 8
    // clang-format on

  protected:
    // The host deletes its object as the class it is, never through this interface.
    ~CMagicDataContainer() = default;
};
