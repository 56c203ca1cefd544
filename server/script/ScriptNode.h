// One node of a compiled script. Statements form chains through the two links
// (taken when the node's value is 0, or otherwise); expressions hang below their
// statement as trees of operands and call arguments.
#pragma once

#include <cstdint>

// The kinds; 0 to 18 are the two-operand operators in the compiler's precedence
// order, weakest first.
enum EScriptNode : int32_t
{
    SN_OR = 0,
    SN_LXOR = 1,
    SN_AND = 2,
    SN_BITOR = 3,
    SN_BITXOR = 4,
    SN_BITAND = 5,
    SN_NE = 6,
    SN_EQ = 7,
    SN_GE = 8,
    SN_LE = 9,
    SN_GT = 10,
    SN_LT = 11,
    SN_SHL = 12,
    SN_SHR = 13,
    SN_ADD = 14,
    SN_SUB = 15,
    SN_MUL = 16,
    SN_DIV = 17,
    SN_MOD = 18,
    SN_BITNOT = 19,
    SN_NOT = 20,
    SN_REAL = 21,
    SN_STRING = 22,
    SN_VARIABLE = 23,
    SN_INTEGER = 24,
    // 25 to 47 are never given to a node and are worth 0.
    SN_CALL = 48,
    SN_JUMP = 49,
    SN_ASSIGN = 50,
};

constexpr int32_t SCRIPT_MAX_ARGS = 9;

struct SScriptNode
{
    SScriptNode() = default;
    virtual ~SScriptNode();
    SScriptNode(const SScriptNode&) = delete;
    SScriptNode& operator=(const SScriptNode&) = delete;

    SScriptNode* m_pZero = nullptr;
    SScriptNode* m_pNonZero = nullptr;
    SScriptNode* m_pLeft = nullptr;
    SScriptNode* m_pRight = nullptr;
    SScriptNode* m_pArgs[SCRIPT_MAX_ARGS] = {};
    int32_t m_kind = 0;
    double m_value = 0.0;    // a literal's number, a call's built-in id
    char* m_pText = nullptr; // a variable's name or a string's characters; owned

    // The node's place in its program's flat array, good while m_collectMark is
    // the program's current collection.
    uint32_t m_collectMark = 0;
    int32_t m_flatIndex = -1;

    // A variable node keeps the record it found last, with the table and the
    // table's generation it was found in (see CScriptVariables::GetGeneration).
    const void* m_pCacheTable = nullptr;
    uint64_t m_cacheGeneration = 0;
    void* m_pCachedRecord = nullptr;
};
