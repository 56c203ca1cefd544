// The mailbox for starting play in an area: the client library fills it (area,
// time, random persons, hostility, a global-map transition) and Server reads it
// every frame for a pending start. The host makes the one object and hands it over
// as engine word 43; the libraries call these operations, so their order is fixed.
#pragma once

#include <cstdint>

struct SGameTime;

// clang-format off
class CGameStartInfo
{
  public:
    static constexpr int MAX_NAMED_COUNTS = 16;
    static constexpr int AREA_NAME_SIZE = 260;
    static constexpr int PERSON_NAME_SIZE = 128;

    // The valid flag; the time is copied to out when out is given.
    virtual int32_t GetTime(SGameTime* out) = 0;                          // 0
    virtual void ClearValid() = 0;                                        // 1
    virtual void GetTransitionTarget(int32_t out[2]) = 0;                 // 2
    virtual void SetTransitionTarget(const int32_t target[2]) = 0;        // 3
    virtual void SetHostile(int32_t hostile) = 0;                         // 4
    virtual void SetRandomArea(int32_t random) = 0;                       // 5
    // At most 259 characters are kept.
    virtual void SetAreaName(const char* name) = 0;                       // 6
    // Adds to the count of a name already there, else files a new entry (the name
    // cut to 127 characters); with 16 entries in use nothing changes at all.
    virtual void AddNamedCount(const char* name, int32_t count) = 0;      // 7
    // Marks a start as pending; a null time keeps the stored one.
    virtual void SetTime(const SGameTime* time) = 0;                      // 8
    virtual const char* GetAreaName() = 0;                                // 9
    virtual int32_t GetNamedCountCount() = 0;                             // 10
    // 0 for an index outside the entries in use.
    virtual int32_t GetNamedCountValue(int32_t index) = 0;                // 11
    virtual int32_t IsHostile() = 0;                                      // 12
    virtual int32_t IsRandomArea() = 0;                                   // 13
    // Null for an index outside the entries in use.
    virtual const char* GetNamedCountName(int32_t index) = 0;             // 14
    // Hostile, not pending, no area, no entries, time zero; the random-area flag
    // and the transition target stay.
    virtual void Reset() = 0;                                             // 15
    virtual ~CGameStartInfo() = default;                                  // 16
};
// clang-format on
