// The base of everything that lives in a level on the server: its network state,
// its display name and technical name, and the removal bookkeeping. Each kind
// (person, magic effect, item on the ground, trigger zone, door) derives from it.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"

#include <cstdint>
#include <functional>

class CMemStream;
class CScript;

class CServerObject
{
  public:
    CServerObject();

    // The operations in their fixed order; the base's do nothing where a kind may
    // leave them out, and every kind defines Update and Release.
    virtual void Save(CMemStream* stream);                   // 0
    virtual void Load(CMemStream* stream, int32_t id);       // 1
    virtual void UseObject(CServerObject* target);           // 2
    virtual void OnLevelEntered();                           // 3
    virtual void Update() = 0;                               // 4
    virtual void Release() = 0;                              // 5
    virtual void ReadFromLevel(CScript* script, int32_t id); // 6
    virtual void EnterTBMode();                              // 7
    virtual void EnterRTMode();                              // 8
    virtual void StartTurn();                                // 9
    virtual ~CServerObject();                                // 10

    // One client effect for every client: the object's id and the value (flags 6,
    // kind 0, empty text), through the host's queue of engine word 49.
    void SendClientFx(int32_t value);

    bool IsPerson() const { return (m_state.m_type & 2) != 0; }

  protected:
    // A level entry's body, `"<technical name>" { <key> <value>... }`: the name
    // becomes the technical name, and each key up to the closing brace (or the
    // script's end) goes to readKey, which reads its value.
    void ReadLevelEntry(CScript* script, const std::function<void(const char* key)>& readKey);

  public:
    SObjectState m_state;
    int32_t m_nameId = -1;
    int32_t m_nameKind = -1; // 0 level file, 1 pending-person record, 2 dynamic tech names
    SText260 m_techName;
    int32_t m_isZombie = 0;
    uint32_t m_removeTime = 0; // frame time at which a finished object is removed
};
