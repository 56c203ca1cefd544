// The compiled script image (".cs"): the program's graph written and read as a
// list of node records.
//
// Layout, little-endian, no alignment:
//   u32          total size in bytes, this word included (the file's length)
//   records      one per node in the order of the depth-first walk; record 0 is
//                the entry node. Each begins with its u32 kind; node references
//                are i32 record indexes, -1 for none.
//
//   kind         payload after the kind
//   0-20, 50     i32 left, i32 right, i32 non-zero link, i32 zero link
//   49           i32 non-zero link, i32 zero link
//   48           i32 non-zero link, i32 zero link, f64 built-in id, the argument
//                indexes in slot order (at most 9), i32 -1
//   22, 23       the text and its 0 byte
//   21, 24       f64 value
//   25-47        nothing
//
// Records of kinds 21 to 47 keep no links or operands. A reader believes nothing
// of an image: every record must lie inside the size, every index must name a
// record, a call holds at most nine arguments, and kinds above 50 are refused.
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "server/script/ScriptProgram.h"

#include <bit>
#include <cstring>

namespace
{
bool HasOperandsAndLinks(int32_t kind)
{
    return (kind >= SN_OR && kind <= SN_NOT) || kind == SN_ASSIGN;
}

uint32_t RecordSize(const SScriptNode& node)
{
    const int32_t kind = node.m_kind;
    if (HasOperandsAndLinks(kind))
        return 4 + 16;
    if (kind == SN_JUMP)
        return 4 + 8;
    if (kind == SN_CALL)
    {
        uint32_t size = 4 + 8 + 8 + 4;
        for (const SScriptNode* argument : node.m_pArgs)
        {
            if (argument == nullptr)
                break;
            size += 4;
        }
        return size;
    }
    if (kind == SN_STRING || kind == SN_VARIABLE)
        return 4 + static_cast<uint32_t>(node.m_pText != nullptr ? std::strlen(node.m_pText) : 0) + 1;
    if (kind == SN_REAL || kind == SN_INTEGER)
        return 4 + 8;
    return 4;
}

class CImageWriter
{
  public:
    explicit CImageWriter(uint8_t* out) : m_pOut(out) {}
    void U32(uint32_t value)
    {
        StoreU32(m_pOut, value);
        m_pOut += 4;
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F64(double value)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Text(const char* text)
    {
        const std::size_t length = text != nullptr ? std::strlen(text) : 0;
        if (length != 0)
            std::memcpy(m_pOut, text, length);
        m_pOut[length] = 0;
        m_pOut += length + 1;
    }

  private:
    uint8_t* m_pOut;
};

// One record as read, its references still indexes.
struct SImageRecord
{
    int32_t m_kind = 0;
    int32_t m_left = -1;
    int32_t m_right = -1;
    int32_t m_nonZero = -1;
    int32_t m_zero = -1;
    int32_t m_args[SCRIPT_MAX_ARGS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    double m_value = 0.0;
    const char* m_pText = nullptr; // inside the image
};

bool ReadI32(CByteReader& reader, int32_t& out)
{
    uint32_t value = 0;
    if (!reader.ReadU32(value))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ReadF64(CByteReader& reader, double& out)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!reader.ReadU32(low) || !reader.ReadU32(high))
        return false;
    out = std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
    return true;
}

bool ReadRecord(CByteReader& reader, SImageRecord& record)
{
    uint32_t kind = 0;
    if (!reader.ReadU32(kind) || kind > SN_ASSIGN)
        return false;
    record.m_kind = static_cast<int32_t>(kind);
    if (HasOperandsAndLinks(record.m_kind))
        return ReadI32(reader, record.m_left) && ReadI32(reader, record.m_right) &&
               ReadI32(reader, record.m_nonZero) && ReadI32(reader, record.m_zero);
    if (record.m_kind == SN_JUMP)
        return ReadI32(reader, record.m_nonZero) && ReadI32(reader, record.m_zero);
    if (record.m_kind == SN_CALL)
    {
        if (!ReadI32(reader, record.m_nonZero) || !ReadI32(reader, record.m_zero) ||
            !ReadF64(reader, record.m_value))
            return false;
        // Up to nine indexes, then the -1 that ends the list.
        for (int32_t i = 0;; ++i)
        {
            int32_t index = 0;
            if (!ReadI32(reader, index))
                return false;
            if (index == -1)
                return true;
            if (i == SCRIPT_MAX_ARGS)
                return false;
            record.m_args[i] = index;
        }
    }
    if (record.m_kind == SN_STRING || record.m_kind == SN_VARIABLE)
    {
        const void* end = std::memchr(reader.Current(), 0, reader.Remaining());
        if (end == nullptr)
            return false;
        record.m_pText = reinterpret_cast<const char*>(reader.Current());
        return reader.Skip(static_cast<const uint8_t*>(end) - reader.Current() + 1);
    }
    if (record.m_kind == SN_REAL || record.m_kind == SN_INTEGER)
        return ReadF64(reader, record.m_value);
    return true;
}

bool ValidIndex(int32_t index, std::size_t count)
{
    return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < count);
}

bool ValidReferences(const SImageRecord& record, std::size_t count)
{
    bool valid = ValidIndex(record.m_left, count) && ValidIndex(record.m_right, count) &&
                 ValidIndex(record.m_nonZero, count) && ValidIndex(record.m_zero, count);
    for (int32_t argument : record.m_args)
        valid = valid && ValidIndex(argument, count);
    return valid;
}
} // namespace

uint32_t CScriptProgram::Serialize(uint8_t* buffer)
{
    // The size and then the image are asked for in turn: one walk serves both
    // while the graph stays as it was.
    if (m_flat.empty())
        CollectNodes();
    uint32_t size = 4;
    for (const SScriptNode* node : m_flat)
        size += RecordSize(*node);
    if (buffer == nullptr)
        return size;
    CImageWriter out(buffer);
    out.U32(size);
    for (const SScriptNode* node : m_flat)
    {
        const int32_t kind = node->m_kind;
        out.I32(kind);
        if (HasOperandsAndLinks(kind))
        {
            out.I32(NodeIndex(node->m_pLeft));
            out.I32(NodeIndex(node->m_pRight));
        }
        if (HasOperandsAndLinks(kind) || kind == SN_JUMP || kind == SN_CALL)
        {
            out.I32(NodeIndex(node->m_pNonZero));
            out.I32(NodeIndex(node->m_pZero));
        }
        if (kind == SN_CALL)
        {
            out.F64(node->m_value);
            for (const SScriptNode* argument : node->m_pArgs)
            {
                if (argument == nullptr)
                    break;
                out.I32(NodeIndex(argument));
            }
            out.I32(-1);
        }
        else if (kind == SN_STRING || kind == SN_VARIABLE)
            out.Text(node->m_pText);
        else if (kind == SN_REAL || kind == SN_INTEGER)
            out.F64(node->m_value);
    }
    return 0;
}

bool CScriptProgram::Load(const uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < 4 || LoadU32(data) != size)
        return false;
    CByteReader reader(data + 4, size - 4);
    std::vector<SImageRecord> records;
    while (!reader.AtEnd())
    {
        records.emplace_back();
        if (!ReadRecord(reader, records.back()))
            return false;
    }
    if (records.empty())
        return false;
    for (const SImageRecord& record : records)
    {
        if (!ValidReferences(record, records.size()))
            return false;
    }

    // The image is sound: the old graph goes, one node per record comes.
    FreeNodes();
    FreeFlat();
    m_labelCount = m_gotoCount = m_ifDepth = 0;
    std::vector<SScriptNode*> nodes;
    nodes.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        nodes.push_back(NewNode());
    auto at = [&nodes](int32_t index)
    { return index >= 0 ? nodes[static_cast<std::size_t>(index)] : nullptr; };
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const SImageRecord& record = records[i];
        SScriptNode* node = nodes[i];
        node->m_kind = record.m_kind;
        node->m_value = record.m_value;
        if (record.m_pText != nullptr)
            node->m_pText = SysCopyText(record.m_pText);
        node->m_pLeft = at(record.m_left);
        node->m_pRight = at(record.m_right);
        node->m_pNonZero = at(record.m_nonZero);
        node->m_pZero = at(record.m_zero);
        for (int32_t a = 0; a < SCRIPT_MAX_ARGS && record.m_args[a] != -1; ++a)
            node->m_pArgs[a] = at(record.m_args[a]);
    }
    // The program owns every record's node; an image written from it holds what
    // its entry reaches.
    m_pFirst = m_pCursor = nodes[0];
    return true;
}
