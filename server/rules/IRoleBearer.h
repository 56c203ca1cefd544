// What the rules object needs of a person it computes for: the person's own role
// data and its own list of active effects. Persons implement it.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

class IRoleBearer
{
  public:
    // The person's role data, which the rules object reads and commits into.
    virtual SRoleData* GetRoleData() = 0;
    // The person's own effects, in their order (a person keeps at most 50).
    virtual int32_t GetOwnStateCount() const = 0;
    virtual const SRoleState* GetOwnStates() const = 0;

  protected:
    ~IRoleBearer() = default;
};
