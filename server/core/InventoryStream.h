// An inventory inside the saved record of a world object: persons, followers,
// containers and item piles store theirs with these two.
#pragma once

#include <cstdint>

class CMemStream;

// i32 0 for none (-1 or an id that names no inventory), else i32 1 and the
// inventory's own stream.
void SaveInventory(CMemStream* stream, int32_t inventoryId);
// The id of a new inventory filled from the stream, or -1 for none (also at the
// end of the stream).
int32_t LoadInventory(CMemStream* stream);
