// The loader base of the person cache: the name-to-record table with the build and
// free operations of one record.
#pragma once

#include "runtime/StrHash.h"

struct SPersonData;

class CPersonDataLoader
{
  public:
    CPersonDataLoader() : m_cache(8) {}
    CPersonDataLoader(const CPersonDataLoader&) = delete;
    CPersonDataLoader& operator=(const CPersonDataLoader&) = delete;

    // 1 with a new record in *out; 0 (and *out null) when it cannot be built.
    virtual int InitContainer(const char* name, SPersonData** out) = 0;
    // Frees the record with everything it owns and clears the pointer; 1.
    virtual int FreeContainer(SPersonData** record) = 0;
    virtual ~CPersonDataLoader() = default;

  protected:
    // Resource name (case-sensitive) -> SPersonData*.
    CStrHash m_cache;
};
