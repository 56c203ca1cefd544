// Loading and answering the host's location.
//
// Block file "levels\lvl\<pack>.lvl" (blocks of CBlockStream; u32/i32 little-endian;
// a string is a u32 length and that many bytes):
//   BLK_LVER  u32 version; 0x10003 is the current layout, any other the older one
//   BLK_MPSZ  i32 width, i32 height of the map (100 x 100 without the block)
//   BLK_MHDR  i32 columns, i32 rows, then columns x rows cells of 24 bytes, column
//             by column: four pairs {u32 word, s16 value}, word 0 being the flags
//   BLK_MDSC  count, records {i32 word 0, i32 word 1, i32 x, i32 y}
//   BLK_SDSC  count, records: current {u32 flags, u32 value, i32 x, i32 y, string}
//             older {u32 flags, u32 reserved, u32 value, i32 x, i32 y}
//   BLK_ADSC  count, records: current as BLK_SDSC
//             older {i32 x, i32 y, u32 flags, u32 value, u32 reserved}
//   BLK_TDSC  count, records {u32 reserved, i32 bitmap, i32 x, i32 y, string}
//   BLK_CGRP  (current layout only) count, groups {string, i32 n, n x {s16 x, s16 y}}
//   BLK_SENV  the client library's environment, handed over unread
//   BLK_DOOR  count, records of six strings
// Older records carry no name and are all called "_NOT_DEFINED_". A count of 0 or
// less means no records, and no count is believed beyond what the bytes left in
// its block can hold at the record's least size. A name that repeats maps to the
// later record; records past a table's capacity are read and dropped unnamed.
//
// The location and pack names reach paths, and a remote server names the
// location, so both must be one plain path component short enough that every
// path formed from them fits its 260-byte field.
#include "gamedata/HostLocationMap.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/MemStream.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/Sprite.h"
#include "runtime/api/ClientApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CHostLocationMap* g_pLocation = nullptr;

namespace
{
constexpr uint32_t CURRENT_VERSION = 0x10003;
constexpr uint32_t CELL_RECORD_SIZE = 24;
constexpr uint32_t TRIGGER_COLOUR_KEY = 0xFF00FF;
const char* const NOT_DEFINED_NAME = "_NOT_DEFINED_";

// The script's text goes in every case, also when the tokenizer throws.
struct SScriptText
{
    CScript& script;
    ~SScriptText() { script.Free(); }
};

// Every path and folder goes into its 260-byte field; the names are bounded so
// that none is cut.
__attribute__((format(printf, 3, 4))) void FormatField(char* out, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

[[noreturn]] void ThrowMissingBlock(const char* tag)
{
    throw CException(FormatTemp("Block '%s' not found", tag));
}

[[noreturn]] void ThrowOutOfMemory(const char* what)
{
    throw CException(FormatTemp("Out of memory: can't load %s", what));
}

// The first block of the tag, with the end of its payload; false when missing.
bool FindBlockEnd(CBlockStream& stream, const char* tag, uint32_t& end)
{
    if (!stream.FindBlock(tag))
        return false;
    uint32_t payload = stream.GetPosition();
    end = payload + LoadU32(stream.GetData() + payload - 4);
    return true;
}

// The count read at the position, cut to the records of minSize bytes that the
// rest of the block can hold.
int32_t ReadCount(CBlockStream& stream, uint32_t end, uint32_t minSize)
{
    int32_t count = stream.ReadLong(-1);
    if (count <= 0)
        return 0;
    uint32_t position = stream.GetPosition();
    uint32_t left = position < end ? end - position : 0;
    uint32_t fits = left / minSize;
    return static_cast<uint32_t>(count) < fits ? count : static_cast<int32_t>(fits);
}

void ReadText(CBlockStream& stream, SText260& text)
{
    stream.ReadString(text.m_text, sizeof(text.m_text));
    text.m_length = static_cast<uint32_t>(std::strlen(text.m_text));
}

uint32_t ReadU32(CBlockStream& stream)
{
    return static_cast<uint32_t>(stream.ReadLong(-1));
}
} // namespace

CHostLocationMap::CHostLocationMap()
    : m_triggerNames(8), m_doorNames(8), m_sdscNames(8), m_adscNames(8), m_groupNames(8)
{
    m_name[0] = '\0';
    m_pack[0] = '\0';
    m_folder[0] = '\0';
    std::memset(m_mdsc, 0, sizeof(m_mdsc));
}

CHostLocationMap::~CHostLocationMap()
{
    Clear();
}

int32_t CHostLocationMap::Find(const CStrHash& names, const char* name)
{
    uintptr_t index = 0;
    if (name == nullptr || !names.Lookup(name, &index))
        return -1;
    return static_cast<int32_t>(index);
}

void CHostLocationMap::SetMapSize(int32_t width, int32_t height)
{
    m_mapWidth = width;
    m_mapHeight = height;
}

uint32_t CHostLocationMap::TestCellFlags(int32_t x, int32_t y, uint32_t kinds)
{
    return TestSubCellFlags(m_ppColumns, {m_subColumns, m_subRows}, x, y, kinds);
}

void CHostLocationMap::SetCellFlags(int32_t x, int32_t y, uint32_t kinds)
{
    SetSubCellFlags(m_ppColumns, {m_subColumns, m_subRows}, x, y, kinds);
}

void CHostLocationMap::ClearCellFlags(int32_t x, int32_t y, uint32_t kinds)
{
    ClearSubCellFlags(m_ppColumns, {m_subColumns, m_subRows}, x, y, kinds);
}

int32_t CHostLocationMap::IsInside(int32_t x, int32_t y)
{
    return x >= 1 && x < m_subColumns && y >= 1 && y < m_subRows ? 1 : 0;
}

void CHostLocationMap::ApplyToGroup(int32_t group, uint32_t kinds, bool set)
{
    if (group < 0 || group >= m_groupCount)
        return;
    const SCellGroupDesc& cells = m_groups[group];
    for (int32_t i = 0; i < cells.m_count; ++i)
    {
        const SCellPoint& cell = cells.m_pCells[i];
        // The cells come from the file; sub-column and sub-row 0 are grid memory, so
        // only cells off the grid are left out.
        if (cell.x < 0 || cell.x >= m_subColumns || cell.y < 0 || cell.y >= m_subRows)
            continue;
        if (set)
            SetCellFlags(cell.x, cell.y, kinds);
        else
            ClearCellFlags(cell.x, cell.y, kinds);
    }
}

void CHostLocationMap::ClearGroupFlags(int32_t group, uint32_t kinds)
{
    ApplyToGroup(group, kinds, false);
}

void CHostLocationMap::SetGroupFlags(int32_t group, uint32_t kinds)
{
    ApplyToGroup(group, kinds, true);
}

void CHostLocationMap::SetAnimObjectVisibility(const char* name, int on)
{
    int32_t index = Find(m_adscNames, name);
    if (index < 0)
        return;
    if (on)
        m_adsc[index].m_flags |= ADSC_VISIBLE;
    else
        m_adsc[index].m_flags &= ~ADSC_VISIBLE;
}

void CHostLocationMap::Clear()
{
    if (m_ppColumns != nullptr)
    {
        for (int32_t x = 0; x < m_columns; ++x)
            SysFree(m_ppColumns[x]);
        SysFree(m_ppColumns);
        m_ppColumns = nullptr;
    }
    m_columns = m_rows = m_subColumns = m_subRows = 0;
    delete[] m_pTriggerBitmaps;
    m_pTriggerBitmaps = nullptr;
    m_triggerBitmapCount = 0;
    for (int32_t i = 0; i < m_groupCount; ++i)
    {
        delete[] m_groups[i].m_pCells;
        m_groups[i] = SCellGroupDesc{};
    }
    m_groupCount = 0;
    m_mdscCount = m_sdscCount = m_adscCount = m_triggerCount = m_doorCount = 0;
    m_triggerNames.Clear();
    m_doorNames.Clear();
    m_sdscNames.Clear();
    m_adscNames.Clear();
    m_groupNames.Clear();
    m_texts.Clear();
    // The destructor runs after the client library is gone; its object then too.
    if (IClientEnvironment* environment = HostLinkClient().m_pEnvironment)
        environment->Clear();
}

std::string CHostLocationMap::LevelFolder(const char* name)
{
    const bool multiplayer = gv_is_multiplayer == nullptr || gv_is_multiplayer->m_nValue != 0;
    return FormatTemp(multiplayer ? "levels\\multiplayer\\%s" : "levels\\single\\%s", name);
}

std::string CHostLocationMap::BlockFile(const char* pack)
{
    return FormatTemp("levels\\lvl\\%s.lvl", pack);
}

void CHostLocationMap::Load(const char* name)
{
    Clear();
    if (name == nullptr)
        name = "";
    // Refused before any path is formed from it.
    if (!IsPlainPathComponent(name, MAX_NAME_LENGTH))
    {
        m_name[0] = '\0';
        throw CException(FormatTemp("Can't open file '%s'", name));
    }
    FormatField(m_name, sizeof(m_name), "%s", name);
    FormatField(m_folder, sizeof(m_folder), "%s", LevelFolder(m_name).c_str());
    char path[260];
    FormatField(path, sizeof(path), "%s\\%s.sef", m_folder, m_name);
    try
    {
        LoadSettings(path);
        FormatField(path, sizeof(path), "%s\\%s.sdb", m_folder, m_name);
        m_texts.Load(path);

        CBlockStream stream;
        FormatField(path, sizeof(path), "%s", BlockFile(m_pack).c_str());
        if (!stream.LoadFromFile(path, 0))
            throw CException(FormatTemp("Location '%s' not found", m_pack));
        if (!stream.FindBlock("BLK_LVER"))
            throw CException(FormatTemp("%s.lvl: Не найдена секция %s. Версия файла. Слишком старый %s.lvl?",
                                        m_pack, "BLK_LVER", m_pack));
        m_version = ReadU32(stream);
        m_mapWidth = 100;
        m_mapHeight = 100;
        if (stream.FindBlock("BLK_MPSZ"))
        {
            m_mapWidth = stream.ReadLong(-1);
            m_mapHeight = stream.ReadLong(-1);
        }
        if (IClientGame* game = HostLinkClient().m_pGame)
            game->SetMapHeight(m_mapHeight / 193);
        LoadGrid(stream);
        LoadMdsc(stream);
        LoadObjectDescs(stream, "BLK_SDSC", false);
        LoadObjectDescs(stream, "BLK_ADSC", true);
        LoadTdsc(stream);
        if (m_version == CURRENT_VERSION)
            LoadGroups(stream);
        if (stream.FindBlock("BLK_SENV"))
        {
            if (IClientEnvironment* environment = HostLinkClient().m_pEnvironment)
                environment->Load(&stream);
        }
        LoadDoors(stream);
        LoadTriggerBitmaps();
    }
    catch (...)
    {
        Clear();
        throw;
    }
}

void CHostLocationMap::LoadSettings(const char* path)
{
    CScript script;
    if (!script.LoadFile(path))
        throw CException(FormatTemp("Can't open file '%s'", path));
    SScriptText owned{script};
    // "version:" and "pack:" are read behind their key, or from wherever the
    // script stands when the key is missing.
    char word[260];
    script.FindToken("version:", 1, 1);
    script.GetWord(word);
    script.FindToken("pack:", 1, 1);
    script.GetDelimited(m_pack, '"');
    m_flags = 0;
    if (script.FindToken("internal_location:", 1, 1) && script.GetInt() != 0)
        m_flags |= LOCATION_INTERNAL;
    if (script.FindToken("exit_to_globalmap:", 1, 1) && script.GetInt() != 0)
        m_flags |= LOCATION_EXIT_TO_GLOBALMAP;
    m_weather = 0;
    if (script.FindToken("weather:", 1, 1))
    {
        int weather = script.GetInt();
        m_weather = weather == 1 ? 0x10001 : weather == 2 ? 0x10002 : 0;
    }
    // The pack names the block file and the mask folder.
    if (!IsPlainPathComponent(m_pack, MAX_PACK_LENGTH))
    {
        char refused[260];
        FormatField(refused, sizeof(refused), "%s", m_pack);
        m_pack[0] = '\0';
        throw CException(FormatTemp("Location '%s' not found", refused));
    }
}

void CHostLocationMap::LoadGrid(CBlockStream& stream)
{
    uint32_t end = 0;
    if (!FindBlockEnd(stream, "BLK_MHDR", end))
        ThrowMissingBlock("BLK_MHDR");
    uint32_t payload = stream.GetPosition();
    CByteReader reader(stream.GetData() + payload, end - payload);
    uint32_t columns = 0;
    uint32_t rows = 0;
    if (!reader.ReadU32(columns) || !reader.ReadU32(rows))
        ThrowMissingBlock("BLK_MHDR");
    const int32_t c = static_cast<int32_t>(columns);
    const int32_t r = static_cast<int32_t>(rows);
    if (c <= 0 || r <= 0 || c >= MAX_GRID_SIDE || r >= MAX_GRID_SIDE ||
        uint64_t(columns) * rows * CELL_RECORD_SIZE + 8 > end - payload)
        ThrowMissingBlock("BLK_MHDR");

    m_ppColumns = static_cast<SMapCell**>(SysAlloc(sizeof(SMapCell*) * columns));
    if (m_ppColumns == nullptr)
        ThrowOutOfMemory("the cell grid");
    std::memset(m_ppColumns, 0, sizeof(SMapCell*) * columns);
    // Counted as each column arrives, so Clear frees what a refusal left.
    m_columns = 0;
    m_rows = r;
    for (int32_t x = 0; x < c; ++x)
    {
        SMapCell* column = static_cast<SMapCell*>(SysAlloc(sizeof(SMapCell) * rows));
        if (column == nullptr)
            ThrowOutOfMemory("the cell grid");
        m_ppColumns[x] = column;
        m_columns = x + 1;
        for (int32_t y = 0; y < r; ++y)
        {
            SMapCell& cell = column[y];
            for (int k = 0; k < 4; ++k)
            {
                uint32_t word = 0;
                uint16_t value = 0;
                reader.ReadU32(word);
                reader.ReadU16(value);
                if (k == 0)
                    cell.m_flags = word;
                else
                    cell.m_words[k - 1] = word;
                cell.m_values[k] = static_cast<int16_t>(value);
            }
            cell.m_extra[0] = cell.m_extra[1] = 0;
        }
    }
    m_subColumns = 2 * m_columns;
    m_subRows = 2 * m_rows;
}

void CHostLocationMap::LoadMdsc(CBlockStream& stream)
{
    uint32_t end = 0;
    if (!FindBlockEnd(stream, "BLK_MDSC", end))
        return;
    int32_t count = ReadCount(stream, end, 16);
    for (int32_t i = 0; i < count; ++i)
    {
        SMdscRecord record;
        record.m_word0 = stream.ReadLong(-1);
        record.m_word1 = stream.ReadLong(-1);
        record.m_x = stream.ReadLong(-1);
        record.m_y = stream.ReadLong(-1);
        if (m_mdscCount < m_mdscCapacity)
            m_mdsc[m_mdscCount++] = record;
    }
}

void CHostLocationMap::LoadObjectDescs(CBlockStream& stream, const char* tag, bool animated)
{
    uint32_t end = 0;
    if (!FindBlockEnd(stream, tag, end))
        return;
    SObjectDesc* table = animated ? m_adsc : m_sdsc;
    int32_t& used = animated ? m_adscCount : m_sdscCount;
    const int32_t capacity = animated ? m_adscCapacity : m_sdscCapacity;
    CStrHash& names = animated ? m_adscNames : m_sdscNames;
    const bool current = m_version == CURRENT_VERSION;
    int32_t count = ReadCount(stream, end, 20);
    for (int32_t i = 0; i < count; ++i)
    {
        SObjectDesc record;
        if (current)
        {
            record.m_flags = ReadU32(stream);
            record.m_value = ReadU32(stream);
            record.m_x = stream.ReadLong(-1);
            record.m_y = stream.ReadLong(-1);
            ReadText(stream, record.m_name);
        }
        else if (!animated)
        {
            record.m_flags = ReadU32(stream);
            ReadU32(stream);
            record.m_value = ReadU32(stream);
            record.m_x = stream.ReadLong(-1);
            record.m_y = stream.ReadLong(-1);
            record.m_name.Assign(NOT_DEFINED_NAME);
        }
        else
        {
            record.m_x = stream.ReadLong(-1);
            record.m_y = stream.ReadLong(-1);
            record.m_flags = ReadU32(stream);
            record.m_value = ReadU32(stream);
            ReadU32(stream);
            record.m_name.Assign(NOT_DEFINED_NAME);
        }
        if (used >= capacity)
            continue;
        table[used] = record;
        names.Set(record.m_name.c_str(), static_cast<uintptr_t>(used));
        ++used;
    }
}

void CHostLocationMap::LoadTdsc(CBlockStream& stream)
{
    m_triggerBitmapCount = 0;
    uint32_t end = 0;
    if (!FindBlockEnd(stream, "BLK_TDSC", end))
        return;
    int32_t count = ReadCount(stream, end, 20);
    for (int32_t i = 0; i < count; ++i)
    {
        STriggerDesc record;
        ReadU32(stream);
        record.m_bitmap = stream.ReadLong(-1);
        record.m_x = stream.ReadLong(-1);
        record.m_y = stream.ReadLong(-1);
        ReadText(stream, record.m_name);
        // Every kept trigger has its sprite, and no number asks for a huge array.
        if (record.m_bitmap < 0 || record.m_bitmap >= MAX_TRIGGER_BITMAP)
            continue;
        if (m_triggerBitmapCount < record.m_bitmap + 1)
            m_triggerBitmapCount = record.m_bitmap + 1;
        if (m_triggerCount >= m_triggerCapacity)
            continue;
        m_triggers[m_triggerCount] = record;
        m_triggerNames.Set(record.m_name.c_str(), static_cast<uintptr_t>(m_triggerCount));
        ++m_triggerCount;
    }
}

void CHostLocationMap::LoadGroups(CBlockStream& stream)
{
    uint32_t end = 0;
    if (!FindBlockEnd(stream, "BLK_CGRP", end))
        return;
    int32_t count = ReadCount(stream, end, 8);
    for (int32_t i = 0; i < count; ++i)
    {
        SText260 name;
        ReadText(stream, name);
        int32_t n = ReadCount(stream, end, 4);
        const bool kept = m_groupCount < m_groupCapacity;
        SCellPoint* cells = nullptr;
        if (kept && n > 0)
        {
            cells = SYS_NEW SCellPoint[static_cast<uint32_t>(n)];
            if (cells == nullptr)
                ThrowOutOfMemory("a cell group");
        }
        for (int32_t k = 0; k < n; ++k)
        {
            int32_t x = stream.ReadShort(-1);
            int32_t y = stream.ReadShort(-1);
            if (cells != nullptr)
                cells[k] = {x, y};
        }
        if (!kept)
            continue;
        m_groups[m_groupCount] = {n, cells};
        m_groupNames.Set(name.c_str(), static_cast<uintptr_t>(m_groupCount));
        ++m_groupCount;
    }
}

void CHostLocationMap::LoadDoors(CBlockStream& stream)
{
    uint32_t end = 0;
    if (!FindBlockEnd(stream, "BLK_DOOR", end))
        return;
    // File texts 1 to 6 go to these elements.
    static const int ORDER[6] = {0, 2, 1, 3, 4, 5};
    int32_t count = ReadCount(stream, end, 24);
    for (int32_t i = 0; i < count; ++i)
    {
        SDoorRecord record;
        for (int text = 0; text < 6; ++text)
            ReadText(stream, record.m_texts[ORDER[text]]);
        if (m_doorCount >= m_doorCapacity)
            continue;
        m_doors[m_doorCount] = record;
        m_doorNames.Set(record.m_texts[0].c_str(), static_cast<uintptr_t>(m_doorCount));
        ++m_doorCount;
    }
}

void CHostLocationMap::LoadTriggerBitmaps()
{
    if (m_triggerBitmapCount <= 0)
        return;
    m_pTriggerBitmaps = SYS_NEW CSprite[static_cast<uint32_t>(m_triggerBitmapCount)];
    if (m_pTriggerBitmaps == nullptr)
    {
        m_triggerBitmapCount = 0;
        ThrowOutOfMemory("the trigger masks");
    }
    for (int32_t n = 0; n < m_triggerBitmapCount; ++n)
    {
        char path[260];
        FormatField(path, sizeof(path), "levels\\pack\\%s\\bitmaps\\triggers\\trigger_%d", m_pack, n);
        // A mask that does not load stays an empty sprite.
        m_pTriggerBitmaps[n].Load(path, GetHostLink().pPixelFormat, TRIGGER_COLOUR_KEY, 1);
    }
}
