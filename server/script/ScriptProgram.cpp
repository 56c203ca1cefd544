// The node graph of a compiled script: the operations the compiler grows it with
// and the depth-first walk that numbers its nodes for the image.
#include "server/script/ScriptProgram.h"

#include "runtime/Allocation.h"
#include "runtime/Exception.h"

#include <new>

SScriptNode::~SScriptNode()
{
    SysFree(m_pText);
}

CScriptProgram::CScriptProgram()
{
    m_pFirst = NewNode();
    m_pFirst->m_kind = SN_JUMP;
    m_pCursor = m_pFirst;
}

CScriptProgram::~CScriptProgram()
{
    FreeNodes();
}

void CScriptProgram::FreeNodes()
{
    for (SScriptNode* node : m_owned)
        node->~SScriptNode();
    m_owned.clear();
    for (void* block : m_blocks)
        SysFree(block);
    m_blocks.clear();
    m_blockUsed = NODE_BLOCK;
}

SScriptNode* CScriptProgram::NewNode()
{
    if (m_blockUsed == NODE_BLOCK)
    {
        void* block = SysAlloc(sizeof(SScriptNode) * NODE_BLOCK);
        if (block == nullptr)
            throw CException("Out of memory: can't create a script node");
        m_blocks.push_back(block);
        m_blockUsed = 0;
    }
    void* place = static_cast<SScriptNode*>(m_blocks.back()) + m_blockUsed++;
    auto* node = new (place) SScriptNode;
    m_owned.push_back(node);
    return node;
}

void CScriptProgram::FreeFlat()
{
    if (m_flat.empty())
        return;
    m_flat.clear();
    ++m_collection;
}

SScriptNode* CScriptProgram::Advance(bool nonZero)
{
    SScriptNode* next = nonZero ? m_pCursor->m_pNonZero : m_pCursor->m_pZero;
    if (next != nullptr)
        m_pCursor = next;
    return m_pCursor;
}

void CScriptProgram::AppendNode()
{
    FreeFlat();
    SScriptNode* node = m_pCursor;
    while (node->m_pNonZero != nullptr && node->m_pNonZero == node->m_pZero)
        node = node->m_pNonZero;
    if (node->m_pNonZero != nullptr)
        return; // a node whose links differ gets nothing
    SScriptNode* added = NewNode();
    node->m_pNonZero = added;
    node->m_pZero = added;
}

void CScriptProgram::SetNode(SScriptNode* node, int32_t kind, const char* text, double value)
{
    FreeFlat();
    node->m_kind = kind;
    switch (kind)
    {
    case SN_BITNOT:
    case SN_NOT:
        node->m_pRight = NewNode();
        node->m_pLeft = nullptr;
        break;
    case SN_REAL:
    case SN_INTEGER:
    case SN_CALL:
        node->m_value = value;
        node->m_pLeft = node->m_pRight = nullptr;
        break;
    case SN_STRING:
    case SN_VARIABLE:
    {
        char* copy = SysCopyText(text != nullptr ? text : "");
        SysFree(node->m_pText);
        node->m_pText = copy;
        node->m_pLeft = node->m_pRight = nullptr;
        break;
    }
    case SN_JUMP:
        node->m_pLeft = node->m_pRight = nullptr;
        break;
    default:
        // The operators, the assignment and every kind without a meaning.
        node->m_pRight = NewNode();
        node->m_pLeft = NewNode();
        break;
    }
}

void CScriptProgram::NewNonZeroBranch(SScriptNode* node)
{
    FreeFlat();
    node->m_pNonZero = NewNode();
}

void CScriptProgram::NewZeroBranch(SScriptNode* node)
{
    FreeFlat();
    node->m_pZero = NewNode();
}

void CScriptProgram::BeginIf()
{
    AppendNode();
    Advance(false);
    // The compiler refuses a 20th level before it gets here.
    if (m_ifDepth < IF_STACK - 1)
        ++m_ifDepth;
    m_ifConditions[m_ifDepth] = m_pCursor;
    m_ifThenEnds[m_ifDepth] = nullptr;
}

void CScriptProgram::BeginThen()
{
    SScriptNode* last = m_pCursor;
    while (last->m_pNonZero != nullptr)
        last = last->m_pNonZero;
    NewNonZeroBranch(last);
    m_pCursor = last;
    Advance(true);
    SetNode(m_pCursor, SN_JUMP, nullptr, 0.0);
}

void CScriptProgram::BeginElse()
{
    m_ifThenEnds[m_ifDepth] = m_pCursor;
    SScriptNode* last = m_ifConditions[m_ifDepth];
    while (last->m_pZero != nullptr)
        last = last->m_pZero;
    NewZeroBranch(last);
    m_pCursor = last;
    Advance(false);
    SetNode(m_pCursor, SN_JUMP, nullptr, 0.0);
}

void CScriptProgram::EndIf()
{
    AppendNode();
    Advance(false);
    SetNode(m_pCursor, SN_JUMP, nullptr, 0.0);
    if (SScriptNode* thenEnd = m_ifThenEnds[m_ifDepth])
    {
        thenEnd->m_pNonZero = m_pCursor;
        thenEnd->m_pZero = m_pCursor;
    }
    m_ifConditions[m_ifDepth] = nullptr;
    m_ifThenEnds[m_ifDepth] = nullptr;
    if (m_ifDepth > 0)
        --m_ifDepth;
}

SScriptNode* CScriptProgram::FindLabel(const char* name) const
{
    for (int32_t i = 0; i < m_labelCount; ++i)
    {
        if (m_labelNames[i] == name)
            return m_labelNodes[i];
    }
    return nullptr;
}

bool CScriptProgram::AddLabel(const char* name, SScriptNode* node)
{
    if (m_labelCount == MAX_LABELS)
        return false;
    m_labelNames[m_labelCount] = name;
    m_labelNodes[m_labelCount++] = node;
    return true;
}

bool CScriptProgram::AddGoto(const char* name, SScriptNode* node)
{
    if (m_gotoCount == MAX_GOTOS)
        return false;
    m_gotoNames[m_gotoCount] = name;
    m_gotoNodes[m_gotoCount++] = node;
    return true;
}

void CScriptProgram::LinkZero(SScriptNode* node, SScriptNode* target)
{
    FreeFlat();
    node->m_pZero = target;
}

void CScriptProgram::CollectNodes()
{
    m_flat.clear();
    ++m_collection;
    // Depth first, each node once: the node, its left and right operand, its zero
    // link when that differs from the non-zero one, its non-zero link, then a
    // call's arguments. A long chain of statements is as deep as it is long, so
    // the walk keeps its own stack, pushing a node's followers in reverse; a node
    // met again is passed over where it is taken off the stack, which keeps the
    // order of a recursive walk.
    std::vector<SScriptNode*> stack;
    auto push = [this, &stack](SScriptNode* node)
    {
        if (node != nullptr && node->m_collectMark != m_collection)
            stack.push_back(node);
    };
    push(m_pFirst);
    while (!stack.empty())
    {
        SScriptNode* node = stack.back();
        stack.pop_back();
        if (node->m_collectMark == m_collection)
            continue;
        node->m_collectMark = m_collection;
        node->m_flatIndex = static_cast<int32_t>(m_flat.size());
        m_flat.push_back(node);
        if (node->m_kind == SN_CALL)
        {
            for (int32_t i = SCRIPT_MAX_ARGS - 1; i >= 0; --i)
                push(node->m_pArgs[i]);
        }
        push(node->m_pNonZero);
        if (node->m_pZero != node->m_pNonZero)
            push(node->m_pZero);
        push(node->m_pRight);
        push(node->m_pLeft);
    }
}
