// Makes the object of a type: one maker per kind (person, magic effect, item on
// the ground, trigger zone, door), each filled in by the kind's own code.
#pragma once

#include <cstdint>

class CServerObject;

using PFN_ObjectMaker = CServerObject* (*)();

// The new object with m_type set, no id yet; null for a type outside the five
// kinds, for a kind that has no maker (reported once per kind on the console) and
// when the allocation fails.
CServerObject* CreateServerObject(int32_t type);

// Replaces the maker of a kind (2, 4, 8, 0x10 or 0x20) and returns the old one;
// tests put in kinds of their own. False for any other type.
bool SetObjectMaker(int32_t type, PFN_ObjectMaker maker, PFN_ObjectMaker* previous = nullptr);
// Forgets which missing kinds were reported, so that the next request reports again.
void ResetObjectFactoryReports();
