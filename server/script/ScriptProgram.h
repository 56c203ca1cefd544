// CScriptProgram: one compiled script, the node graph the compiler grows and the
// interpreter walks, written and read as a compiled script image (".cs").
//
// The program owns every node it ever made, so a node that drops out of the
// graph (an operand replaced, a record of an image that nothing reaches) goes with
// the program all the same.
#pragma once

#include "server/script/ScriptNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CScriptProgram
{
  public:
    // IF statements nest 19 deep: the stack's entry 0 is never used.
    static constexpr int32_t IF_STACK = 20;
    static constexpr int32_t MAX_LABELS = 63;
    static constexpr int32_t MAX_GOTOS = 63;

    CScriptProgram();
    virtual ~CScriptProgram();
    CScriptProgram(const CScriptProgram&) = delete;
    CScriptProgram& operator=(const CScriptProgram&) = delete;

    void Reset() { m_pCursor = m_pFirst; }
    SScriptNode* Advance(bool nonZero);
    void AppendNode();
    void SetNode(SScriptNode* node, int32_t kind, const char* text, double value);
    void BeginIf();
    void BeginThen();
    void BeginElse();
    void EndIf();
    int32_t GetIfDepth() const { return m_ifDepth; }

    // A node of the program's own that is in no graph yet (the compiler builds a
    // statement's expression there first); it goes with the program like every node.
    SScriptNode* NewNode();

    // The label and goto tables: false when the table is full.
    SScriptNode* FindLabel(const char* name) const;
    bool AddLabel(const char* name, SScriptNode* node);
    bool AddGoto(const char* name, SScriptNode* node);
    int32_t GetLabelCount() const { return m_labelCount; }
    int32_t GetGotoCount() const { return m_gotoCount; }
    const char* GetGotoName(int32_t index) const { return m_gotoNames[index].c_str(); }
    SScriptNode* GetGotoNode(int32_t index) const { return m_gotoNodes[index]; }

    // A goto's target; the flat array is built anew after it.
    void LinkZero(SScriptNode* node, SScriptNode* target);

    // The flat array of the graph from the first node, depth first.
    void CollectNodes();
    int32_t NodeIndex(const SScriptNode* node) const
    {
        if (node == nullptr || m_flat.empty() || node->m_collectMark != m_collection)
            return -1;
        return node->m_flatIndex;
    }
    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_flat.size()); }

    // A null buffer gives the image's size; otherwise the buffer, of that size,
    // receives the image and the result is 0.
    uint32_t Serialize(uint8_t* buffer);
    // Replaces the graph by an image of size bytes (its first word is its size).
    // False, with the program as it was, for a damaged image.
    bool Load(const uint8_t* data, std::size_t size);

    SScriptNode* GetCursor() const { return m_pCursor; }
    void SetCursor(SScriptNode* node) { m_pCursor = node; }
    SScriptNode* GetFirst() const { return m_pFirst; }

  private:
    void FreeFlat();
    void NewNonZeroBranch(SScriptNode* node);
    void NewZeroBranch(SScriptNode* node);

    SScriptNode* m_ifConditions[IF_STACK] = {};
    SScriptNode* m_ifThenEnds[IF_STACK] = {};
    int32_t m_ifDepth = 0;

    // Each collection marks the nodes it numbers with a number of its own, so
    // that forgetting the array costs nothing per node.
    std::vector<SScriptNode*> m_flat;
    uint32_t m_collection = 0;

    SScriptNode* m_pCursor = nullptr;
    SScriptNode* m_pFirst = nullptr;

    int32_t m_labelCount = 0;
    std::string m_labelNames[MAX_LABELS];
    SScriptNode* m_labelNodes[MAX_LABELS] = {};
    int32_t m_gotoCount = 0;
    std::string m_gotoNames[MAX_GOTOS];
    SScriptNode* m_gotoNodes[MAX_GOTOS] = {};

    // Nodes are made in blocks of NODE_BLOCK from the memory manager, in the order
    // they are made: a graph's walk then stays close in memory.
    static constexpr uint32_t NODE_BLOCK = 256;
    void FreeNodes();
    std::vector<SScriptNode*> m_owned;
    std::vector<void*> m_blocks;
    uint32_t m_blockUsed = NODE_BLOCK;
};
