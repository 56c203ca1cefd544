// Person resources as the host caches them and both libraries read them: the record
// layouts, the numbering of animations, sounds and materials, and the operations of
// engine word 38 in slot order. The records' field order is part of the interface.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/CellPoint.h"

#include <cstdint>

class CSprite;
struct SWearDesc;

enum EPersonAnimation : int32_t
{
    PERSON_ANIMATION_RT_STAY = 0,
    PERSON_ANIMATION_RT_FUN = 1,
    PERSON_ANIMATION_TB_STAY = 2,
    PERSON_ANIMATION_TB_FUN = 3,
    PERSON_ANIMATION_TB_GO = 4,
    PERSON_ANIMATION_RT_GO = 5,
    PERSON_ANIMATION_CAST = 6,
    PERSON_ANIMATION_SUFFER = 7,
    PERSON_ANIMATION_DIE = 8,
    PERSON_ANIMATION_START_ATTACK = 9,
    PERSON_ANIMATION_STOP_ATTACK = 10,
    PERSON_ANIMATION_ATTACK_0 = 11,
    PERSON_ANIMATION_ATTACK_1 = 12,
    PERSON_ANIMATION_ATTACK_2 = 13,
    PERSON_ANIMATION_ATTACK_3 = 14,
    PERSON_ANIMATION_RT_RUN = 15,
    PERSON_ANIMATION_COUNT = 16,
    // Not entries of the resource: turning (it shows the walk animation), and no
    // animation yet.
    PERSON_ANIMATION_SETDIRECTION = 255,
    PERSON_ANIMATION_NONE = 65535,
};

enum EPersonSound : int32_t
{
    SOUND_RT_FUN = 0,
    SOUND_TB_FUN = 1,
    SOUND_SUFFER = 2,
    SOUND_DIE = 3,
    SOUND_ATTACK_0 = 4,
    SOUND_ATTACK_1 = 5,
    SOUND_ATTACK_2 = 6,
    SOUND_ATTACK_3 = 7,
    SOUND_COUNT = 15,
};

// The step sounds' slots of m_sounds.
enum EStepSurface : int32_t
{
    STEP_GROUND = 8,
    STEP_GRASS = 9,
    STEP_SAND = 10,
    STEP_WOOD = 11,
    STEP_STONE = 12,
    STEP_WATER = 13,
    STEP_SNOW = 14,
};

enum EMaterial : int32_t
{
    MATERIAL_FLESH = 0,
    MATERIAL_METAL = 1,
    MATERIAL_STONE = 2,
    MATERIAL_WOOD = 3,
    MATERIAL_COUNT = 4,
};

enum EWeaponSound : int32_t
{
    WEAPON_SOUND_HAND = 0,
    WEAPON_SOUND_GUN = 1,
    WEAPON_SOUND_STONE = 2,
    WEAPON_SOUND_BOW = 3,
    WEAPON_SOUND_METAL_THROW = 4,
    WEAPON_SOUND_METAL_HACK = 5,
    WEAPON_SOUND_METAL_CRUSH = 6,
    WEAPON_SOUND_STONE_THROW = 7,
    WEAPON_SOUND_STONE_HACK = 8,
    WEAPON_SOUND_STONE_CRUSH = 9,
    WEAPON_SOUND_WOOD_THROW = 10,
    WEAPON_SOUND_WOOD_HACK = 11,
    WEAPON_SOUND_WOOD_CRUSH = 12,
    WEAPON_SOUND_COUNT = 13,
};

enum EPersonType : int32_t
{
    PERSON_TYPE_NORMAL = 0,
    PERSON_TYPE_CHILD = 1,
    PERSON_TYPE_ANIMAL = 2,
};

// One animation: frames in columns, directions in rows of both sprites.
struct SPersonAnim
{
    uint16_t m_frameTime;
    uint16_t m_frameCount;
    uint16_t m_frameWidth;
    uint16_t m_frameHeight;
    float m_speedX;
    float m_speedY;
    uint16_t m_extra[2];
    void* m_pFrameData;
    uint16_t m_shadowWidth;
    uint16_t m_shadowHeight;
    uint16_t m_shadowExtra[2];
    void* m_pShadowData;
    CSprite* m_pSprite;
    CSprite* m_pShadow;
};

enum EBodyPart : int32_t
{
    BODY_PART_HEAD = 0,
    BODY_PART_LEFT_HAND = 1,
    BODY_PART_RIGHT_HAND = 2,
    BODY_PART_BODY = 3,
    BODY_PART_LEFT_LEG = 4,
    BODY_PART_RIGHT_LEG = 5,
    BODY_PART_COUNT = 6,
};

struct SPersonData
{
    int32_t m_refCount;
    SText260 m_name;
    char m_resPath[128];
    uint32_t m_animMask;
    SPersonAnim* m_anims[PERSON_ANIMATION_COUNT];
    int32_t m_borrowed[PERSON_ANIMATION_COUNT]; // 1: the slot shows another slot's animation
    int32_t m_footprintCount;
    SCellPoint* m_pFootprint;
    int32_t m_playToTheEnd;
    int32_t m_containerAfterDie;
    int32_t m_height;
    int32_t m_distanceAttack;
    int32_t m_materialArmor; // EMaterial
    int32_t m_weaponSound;   // EWeaponSound
    int32_t m_attackHitFrame[4];
    int32_t m_castHitFrame;
    int32_t m_personType; // EPersonType
    char m_bodyParts[BODY_PART_COUNT][128];
    int32_t m_reloadSounds;
    int32_t m_sounds[SOUND_COUNT]; // -1: none
    int32_t m_stepFrames[2];
    int32_t m_stepFrameCount;
};

// clang-format off
class IPersonData
{
public:
    virtual void LoadSoundShader(SPersonData* record) = 0;                    // 0
    virtual void MarkAllForReload() = 0;                                      // 1
    virtual const char* GetTechName(int32_t id) = 0;                          // 2
    virtual SPersonData* AcquireHero(SWearDesc* desc, uint32_t* key) = 0;     // 3
    virtual SPersonData* AcquirePerson(const char* name, int32_t* id) = 0;    // 4
    virtual SPersonData* AcquirePersonById(int32_t id) = 0;                   // 5
    virtual void ReleasePersonById(int32_t id) = 0;                           // 6
    virtual void ReleasePerson(const char* name) = 0;                         // 7
    virtual void ReleaseAll() = 0;                                            // 8

protected:
    // The host deletes the container through its loader base.
    ~IPersonData() = default;
};
// clang-format on
