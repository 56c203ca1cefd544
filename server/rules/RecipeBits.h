// The known recipes in a person's role data: the alchemy recipes are 48 bits from
// byte 240 on, the smith recipes 288 bits from byte 246 on (bit n of a book is bit
// n mod 8 of its byte n / 8). Every writer of these bits goes through here, so an
// id from a table or a client never reaches past its book.
#pragma once

#include "runtime/api/Records.h"
#include "runtime/api/RoleWords.h"

#include <cstdint>

enum ERecipeBook : int32_t
{
    RECIPES_ALCHEMY = 0,
    RECIPES_SMITH = 1,
};

constexpr int32_t RECIPE_ALCHEMY_FIRST_BYTE = 240;
constexpr int32_t RECIPE_ALCHEMY_COUNT = 48;
constexpr int32_t RECIPE_SMITH_FIRST_BYTE = 246;
constexpr int32_t RECIPE_SMITH_COUNT = 288;
static_assert(RECIPE_ALCHEMY_FIRST_BYTE == ROLE_RECIPES * 4);
static_assert(RECIPE_SMITH_FIRST_BYTE + RECIPE_SMITH_COUNT / 8 <= ROLE_WORD_COUNT * 4);

// The word and the bit within it of a recipe; false for an id outside its book.
inline bool RecipeBitPlace(ERecipeBook book, int32_t id, int32_t* word, uint32_t* mask)
{
    const int32_t count = book == RECIPES_ALCHEMY ? RECIPE_ALCHEMY_COUNT : RECIPE_SMITH_COUNT;
    if (id < 0 || id >= count)
        return false;
    const int32_t byte =
        (book == RECIPES_ALCHEMY ? RECIPE_ALCHEMY_FIRST_BYTE : RECIPE_SMITH_FIRST_BYTE) + id / 8;
    *word = byte / 4;
    *mask = 1u << ((byte % 4) * 8 + id % 8);
    return true;
}

inline bool HasRecipe(const SRoleData& data, ERecipeBook book, int32_t id)
{
    int32_t word = 0;
    uint32_t mask = 0;
    return RecipeBitPlace(book, id, &word, &mask) && (static_cast<uint32_t>(data.m_words[word]) & mask) != 0;
}

// Sets the recipe's bit: 1 when it was clear, 0 when it was set already, -1 (and
// nothing changed) for an id outside the book.
inline int32_t LearnRecipe(SRoleData& data, ERecipeBook book, int32_t id)
{
    int32_t word = 0;
    uint32_t mask = 0;
    if (!RecipeBitPlace(book, id, &word, &mask))
        return -1;
    const uint32_t before = static_cast<uint32_t>(data.m_words[word]);
    data.m_words[word] = static_cast<int32_t>(before | mask);
    return (before & mask) == 0 ? 1 : 0;
}
