// The host's registry of item kinds as Server and the client library see it (engine
// word 40), and the record of one kind that it hands out. The registry interface is
// the start of the host's object, so the engine word and the host's global are the
// same address.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

class CSprite;

// The static description of one item kind, loaded from its ".itm" file at the first
// registration and freed at the last release. Texts, pictures and specials stay the
// host's. Server's CItem::Init copies the fields one by one, by name, into its item:
// never by counting words or with memcpy, since the pointer fields are as wide as
// this machine's pointers. Every field starts at 0, so a field the file does not
// reach and the type words past the type's group read as 0.
struct SItemRecord
{
    uint32_t m_refCount = 0; // registrations not yet released
    int32_t m_type = 0;      // EItemType
    uint32_t m_flags = 0;    // 0x10: a ranged or thrown weapon
    uint32_t m_param1 = 0;
    uint32_t m_weight = 0;
    uint32_t m_param3 = 0;
    uint32_t m_blowCost = 0;
    uint32_t m_param5 = 0;
    uint32_t m_param6 = 0;
    uint32_t m_armourClass = 0;
    uint32_t m_hitBonus = 0;
    int32_t m_param9 = 0; // -1 for files before version 3
    uint32_t m_stackLimit = 0;
    uint32_t m_reqLevel = 0;
    uint32_t m_reqStrength = 0;
    uint32_t m_reqConstitution = 0;
    uint32_t m_reqWisdom = 0;
    uint32_t m_reqPerception = 0;
    uint32_t m_reqDexterity = 0;
    uint32_t m_reqIntelligence = 0;
    char* m_spriteNameB = nullptr; // picture names without extension
    char* m_spriteNameA = nullptr;
    char* m_animSpriteName = nullptr;
    uint32_t m_animated = 0;
    char* m_text = nullptr;
    char* m_shotEffect = nullptr;  // the magic a ranged weapon launches
    CSprite* m_pSpriteB = nullptr; // shared by name between records
    CSprite* m_pSpriteA = nullptr;
    CSprite* m_pAnimSprite = nullptr;
    uint32_t m_specialCount = 0;
    SRoleState* m_pSpecials = nullptr;
    uint32_t m_typeWords[9] = {}; // as many as the type's group has; the rest 0
};

class IItemDataRegistry
{
  public:
    // clang-format off
    // Takes one reference of the tech name (the first loads its record) and returns
    // its index: the caller's, or the name's number in the item tech names for -1;
    // a name registered before keeps its first index. Throws CException.
    virtual int32_t Register(const char* techName, int32_t index) = 0;   // 0
    // Releases one reference of the name bound to the index.
    virtual void UnregisterByIndex(int32_t index) = 0;                   // 1
    // Releases one reference of the name. Throws CException when it freed the record
    // of a name without an index binding; the registry is sound by then (the record
    // is freed and out of the map). A destructor that calls it must catch
    // CException and print its text, since a throw leaving a destructor ends the
    // program.
    virtual void UnregisterByName(const char* techName) = 0;             // 2
    // The loaded record of the name bound to the index, or null. No reference taken.
    virtual SItemRecord* FindByIndex(int32_t index) = 0;                 // 3
    // clang-format on

  protected:
    // The host deletes its object as the class it is, never through this interface.
    ~IItemDataRegistry() = default;
};
