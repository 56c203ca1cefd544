// The tribes of the world and what each thinks of the others: the tribe names of
// "scripts\tribes.scr" with ids 0, 1, 2 ... in the order of its list, and for every
// ordered pair of tribes the relation of the first toward the second. The persons
// that the computer controls take a relation below NEUTRAL as hostile.
//
// The tribes file (tokens between blanks and line ends, "//" to the end of a line):
//   Tribes: { hero guards bandits }
//   [hero] { bandits "EVIL" }          one section for each tribe, anywhere in the
//   [guards] { }                        file: another tribe's name and a relation
//   [bandits] { hero "VERY_EVIL" }      word in double quotes, any number of pairs
// A relation the file does not name is NEUTRAL, a tribe's own is GOOD.
//
// The payload of the savegame block "BT_TRIBE" (little-endian):
//   u32 n                         tribe count, at most 256
//   n x {u32 id; u32 length; chars}  every tribe of the name table, in its hash order
//   n x n bytes                   the relation rows in id order, row 0 first; byte b
//                                 of row a is tribe a's relation toward tribe b
#pragma once

#include "runtime/NameTable.h"

#include <cstdint>

class CMemStream;

enum ERelation : int32_t
{
    VERY_EVIL = 0,
    EVIL = 1,
    NEUTRAL = 2,
    GOOD = 3,
    VERY_GOOD = 4,
};

class CTribes
{
  public:
    static constexpr int32_t MAX_TRIBES = 256;
    static constexpr const char* FILE_NAME = "scripts\\tribes.scr";

    CTribes();
    ~CTribes();
    CTribes(const CTribes&) = delete;
    CTribes& operator=(const CTribes&) = delete;

    // Reads the tribes file into an empty table. Throws CException when the file
    // cannot be read, lacks the list or a tribe's section, names a tribe outside
    // the list, or lists more than MAX_TRIBES tribes (a table the savegame could
    // not hold). The tribes and rows read before the error stay; a list too long
    // leaves the table empty.
    void Init();
    void Clear();

    // Tribe a's relation toward tribe b; NEUTRAL for an id outside the list.
    ERelation GetRelation(int32_t a, int32_t b) const;
    // 0 when a = b or an id is outside the list; else the relation is set and 1.
    int32_t SetRelation(int32_t a, int32_t b, ERelation value);
    // Tribe a's relation toward every other tribe; 0 for an id outside the list.
    int32_t SetRelationRow(int32_t a, ERelation value);
    // The id of a tribe name. Kept as the game has always answered: a name no tribe
    // has gives 0, the first tribe, so a placement with a misspelt tribe joins it.
    int32_t GetTribeId(const char* name);
    // The name into a buffer of `size` bytes; an empty text for an unknown id.
    void GetTribeName(int32_t id, char* out, uint32_t size);
    int32_t GetCount() const { return m_count; }

    // The "BT_TRIBE" payload at the stream's position.
    void Save(CMemStream* stream);
    // The payload from the stream's position to its end. False, with the table as
    // it was, when the count is above MAX_TRIBES, the entries or the rows do not
    // fit in what is left, or an id is outside the count or comes twice.
    bool Load(CMemStream* stream);

  private:
    CNameTable m_names{8};
    int32_t m_count = 0;
    int8_t** m_ppRows = nullptr;
};

// The tribes read from the tribes script; null while none are made, and then every
// person is of tribe 0 and every relation NEUTRAL.
extern CTribes* g_pTribes;
