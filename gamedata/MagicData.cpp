// CMagicData: every magic's definition from "scripts\magic.scr", its phase
// file "magic\%s.mdf" and its place in "scripts\magic_schools.scr"; the bitmaps and
// the sound of a magic while it is referenced.
//
// A .mdf file, little-endian u32 words, no alignment; a text is a u32 length and
// that many bytes without terminator:
//   u32 (ignored), u32 time
//   5 phases: u32 item count, then per item
//     w1..w7, text 1, text 2, u32 segment count, then per segment s1..s10
// Item words go to m_head as w2 w3 w1 w4 w5 w6 w7; segment words to m_value as
// s10 s6 s1 s2 s7 s3 s5 s8 s9 s4. Texts lose their extension; text 2 ending in 'x'
// marks the second sprite as kept run-length coded. The file comes from archives
// and updates: items and segments past five are read and dropped (so the next
// phase stays aligned), texts keep 259 characters, no count reads past the end and
// what was not read stays 0.
#include "gamedata/MagicData.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/Script.h"
#include "runtime/Sprite.h"
#include "runtime/TextCopy.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/ItemSpecials.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kMagicScript = "scripts\\magic.scr";
const char* const kSchoolScript = "scripts\\magic_schools.scr";
constexpr uint32_t COLOUR_KEY = 0xFF00FF;
// GetToken is given no buffer size, so any array passed to it has to be as large as the script's
// own buffer.
constexpr uint32_t TOKEN_SIZE = CScript::BUFFER_SIZE;
constexpr uint32_t LINE_SIZE = 1024;

// The name getters return pointers into these three buffers, which all CMagicData objects share. A
// returned text lasts until the next successful call of the same getter, so a caller that keeps it
// has to copy it.
char s_techName[CMagicData::NAME_BUFFER];
char s_litName[CMagicData::NAME_BUFFER];
char s_description[CMagicData::DESCRIPTION_BUFFER];

// Both arrays are indexed by the school number and have to stay in step: 2 is NATURE here and
// vis_nature below. The spellings differ (SHADOW, vis_shadows), so one cannot be built from the
// other.
const char* const kSchoolNames[] = {"GOD", "LIGHT", "NATURE", "ELEMENTALS", "SHADOW", "DARK"};
const char* const kVisibilityNames[] = {"vis_gods",       "vis_light",   "vis_nature",
                                        "vis_elementals", "vis_shadows", "vis_dark"};

struct SFlagName
{
    const char* name;
    uint32_t bit;
};
// Type flags have their own small table here, while the flags of a special are looked up through
// CItemSpecials.
const SFlagName kTypeFlags[] = {
    {"FMT_TARGET_ENEMY", FMT_TARGET_ENEMY}, {"FMT_TARGET_ALLY", FMT_TARGET_ALLY},
    {"FMT_HEALING", FMT_HEALING},           {"FMT_IS_WEAPON", FMT_IS_WEAPON},
    {"FMT_IS_EFFECT", FMT_IS_EFFECT},
};

// Calls fn(token) for every blank-separated token of the text that does not begin
// with a vertical bar.
template <typename F> void ForEachFlagToken(const char* text, F fn)
{
    char token[TOKEN_SIZE];
    const char* p = text;
    for (;;)
    {
        // Control characters count as blanks too. Without the cast, bytes from 0x80 up would be
        // negative where char is signed and would pass for blanks.
        while (*p != '\0' && static_cast<unsigned char>(*p) <= 32)
            ++p;
        if (*p == '\0')
            return;
        const char* start = p;
        while (*p != '\0' && static_cast<unsigned char>(*p) > 32)
            ++p;
        // The whole token is dropped, not just the bar: "A | B" gives A and B, "A |B" gives A
        // alone, and "A|B" stays one token.
        if (*start == '|')
            continue;
        CopyCut(token, sizeof(token), start, static_cast<std::size_t>(p - start));
        fn(token);
    }
}

// A word, or 0 past the end; a short tail is consumed, so loops over counts end.
uint32_t Word(CByteReader& reader)
{
    uint32_t value = 0;
    // With 3 bytes left ReadU32 fails; skipping them makes AtEnd true. Otherwise a damaged count
    // such as 0xFFFFFFFF would keep the item and segment loops turning on zero words.
    if (!reader.ReadU32(value))
        reader.Skip(reader.Remaining());
    return value;
}

// A text of at most 259 characters (the rest skipped); one running past the end
// of the file reads as empty and ends it.
void ReadText(CByteReader& reader, SText260& out)
{
    out.Assign("");
    uint32_t length = 0;
    if (!reader.ReadU32(length))
        return;
    // The length comes from the file, so it is checked before any byte is touched; strnlen and
    // Skip below rely on it.
    if (length > reader.Remaining())
    {
        reader.Skip(reader.Remaining());
        return;
    }
    char text[SText260::MAX_LENGTH + 1];
    // The bytes have no terminator, so strnlen is bounded by the length. A text of 300 characters
    // keeps 259.
    CopyCut(text, sizeof(text), reinterpret_cast<const char*>(reader.Current()),
            strnlen(reinterpret_cast<const char*>(reader.Current()), length));
    // Skips the stored length, not the kept one, so the next field starts at the right byte even
    // after a cut or an early zero.
    reader.Skip(length);
    out.Assign(text);
}

// Text and stored length have to change together: "fire.spr" becomes "fire" with length 4. A text
// without a dot stays as it is.
void CutExtension(SText260& text)
{
    char* dot = std::strrchr(text.m_text, '.');
    if (dot != nullptr)
    {
        *dot = '\0';
        text.m_length = static_cast<uint32_t>(dot - text.m_text);
    }
}

void ReadSegment(CByteReader& reader, SMagicSegment* segment)
{
    // The ten words are read before the null test, so a dropped segment still uses up its 40 bytes
    // and the next one stays aligned.
    uint32_t s[10];
    for (uint32_t& word : s)
        word = Word(reader);
    if (segment == nullptr)
        return;
    // Entry i names the file word that goes to m_value[i], counted from 0: m_value[0] takes s[9],
    // the tenth word, and m_value[9] takes s[3].
    const int order[10] = {9, 5, 0, 1, 6, 2, 4, 7, 8, 3};
    for (int i = 0; i < 10; ++i)
        segment->m_value[i] = static_cast<int32_t>(s[order[i]]);
}

// A null item means read and drop: words, texts and segments are consumed just the same, but
// nothing is stored.
void ReadItem(CByteReader& reader, SMagicPhaseItem* item)
{
    uint32_t w[7];
    for (uint32_t& word : w)
        word = Word(reader);
    SText260 first;
    SText260 second;
    ReadText(reader, first);
    ReadText(reader, second);
    if (item != nullptr)
    {
        const int order[7] = {1, 2, 0, 3, 4, 5, 6};
        for (int i = 0; i < 7; ++i)
            item->m_head[i] = w[order[i]];
        // Has to come before CutExtension, because the letter tested belongs to the extension:
        // "burn.spx" gives 1, "burn.spr" gives 0. The length test keeps an empty name from
        // indexing before the text.
        item->m_compressed = second.m_length != 0 && second.m_text[second.m_length - 1] == 'x' ? 1 : 0;
        CutExtension(first);
        CutExtension(second);
        item->m_firstSprite = first;
        item->m_secondSprite = second;
    }
    uint32_t count = Word(reader);
    // The count is not trusted as a size: the loop also stops at the end of the data. With a count
    // of 7 and enough data, five segments are stored and two are read past.
    for (uint32_t i = 0; i < count && !reader.AtEnd(); ++i)
    {
        bool kept = item != nullptr && i < MAGIC_ITEM_SEGMENTS;
        ReadSegment(reader, kept ? &item->m_segments[i] : nullptr);
        // Counts what was stored, not what the file announced, so m_segmentCount stays within the
        // array.
        if (kept)
            item->m_segmentCount = static_cast<int32_t>(i + 1);
    }
}

// Flag keys only ever set their bit: a 0 leaves it as it is.
void SetBitIf(uint32_t& flags, bool condition, uint32_t bit)
{
    if (condition)
        flags |= bit;
}

// Frees the record and its specials but not its sprites or sound, so a record in use needs
// UnloadMedia first. Null is accepted: LoadMagic passes it for a name not yet in the map and
// through its disarmed guard.
void FreeRecord(SMagicRecord* record)
{
    if (record == nullptr)
        return;
    SysFree(record->m_pSpecials);
    delete record;
}

// The whole script text, freed on every way out.
struct SScriptScope
{
    CScript& script;
    ~SScriptScope() { script.Free(); }
};
} // namespace

// Unknown words are passed over silently, whereas ParseSpecialFlags throws for them.
// "FMT_TARGET_ENEMY | FMT_HEALING" gives those two bits ORed together.
uint32_t ParseMagicTypeFlags(const char* text)
{
    uint32_t flags = 0;
    ForEachFlagToken(text,
                     [&](const char* token)
                     {
                         for (const SFlagName& flag : kTypeFlags)
                         {
                             if (std::strcmp(token, flag.name) == 0)
                                 flags |= flag.bit;
                         }
                     });
    return flags;
}

int32_t MagicSchoolFromName(const char* name)
{
    for (int32_t i = 0; i < 6; ++i)
    {
        if (std::strcmp(name, kSchoolNames[i]) == 0)
            return i;
    }
    // An unknown name falls back to this school instead of failing, so a misspelt school in the
    // script shows up as a magic in the wrong school.
    return SCHOOL_GOD;
}

CMagicData::CMagicData() : m_techNames(8), m_litNames(8), m_descriptions(8), m_magic(8) {}

CMagicData::~CMagicData()
{
    // Runs while m_magic still exists; the map holds the records as plain integers, so they have
    // to be freed by hand.
    UnloadAll();
}

// The order matters at the end: LoadSchools writes into records that LoadMagic has entered and
// ignores names it does not find. A missing script or magic file throws; records entered before
// that stay in the map and go with UnloadAll.
void CMagicData::Init(CItemSpecials* specials)
{
    m_techNames.LoadSDB("sdb\\magic\\magictechnames.sdb");
    m_litNames.LoadSDB("sdb\\magic\\magiclitnames.sdb");
    m_descriptions.LoadSDB("sdb\\magic\\magicdescription.sdb");
    LoadMagic(specials);
    LoadSchools();
}

void CMagicData::LoadMagic(CItemSpecials* specials)
{
    CScript script;
    SScriptScope scope{script};
    if (!script.LoadFile(kMagicScript))
        throw CException("Script of magic not found");
    // One turn per magic: the script section first, then the phase file named after it, then the
    // entry in the map.
    while (script.FindToken("magic:", 0, 1))
    {
        SMagicRecord* record = SYS_NEW SMagicRecord{};
        if (record == nullptr)
            throw CException("Out of memory: can't create a magic record");
        // Covers each throw between here and the hand-over to the map, so a half-read record does
        // not leak.
        struct SRecordGuard
        {
            SMagicRecord* record;
            ~SRecordGuard() { FreeRecord(record); }
        } guard{record};
        // 0 is a valid position and may be a valid id, so "not set" has to be -1. LoadSchools and
        // GetMagic fill these in later.
        record->m_techId = -1;
        record->m_schoolIndex = -1;
        record->m_name = script.GetQuotedString('"');
        script.ExpectToken("{");
        ReadMagicSection(script, *record, specials);

        char name[64 + SText260::MAX_LENGTH];
        std::snprintf(name, sizeof(name), "magic\\%s.mdf", record->m_name.c_str());
        uint32_t size = 0;
        char* data = LoadFileToMemory(name, &size);
        if (data == nullptr)
            throw CException(FormatTemp("Can't open file '%s'", record->m_name.c_str()));
        CByteReader reader(data, size);
        // This word is unused but has to be consumed to reach the time behind it.
        Word(reader);
        record->m_visual.m_time = static_cast<int32_t>(Word(reader));
        for (SMagicPhase& phase : record->m_visual.m_phases)
            ReadPhase(reader, phase);
        // The sprite names have been copied into the record by now, so nothing points into the
        // file data any more.
        SysFree(data);

        // No media is loaded yet; the first AcquireMagic sees this 0 and loads it.
        record->m_visual.m_refCount = 0;
        // A repeated name replaces the entry; nothing refers to the old record yet.
        FreeRecord(reinterpret_cast<SMagicRecord*>(m_magic.Get(record->m_name.c_str(), 0)));
        m_magic.Set(record->m_name.c_str(), reinterpret_cast<uintptr_t>(record));
        // Set gives no result here, so a lookup shows whether the entry was made. If not, the
        // guard still owns the record and frees it.
        if (m_magic.FindEntry(record->m_name.c_str()) == nullptr)
            throw CException("Out of memory: can't enter a magic record");
        // From here the map owns the record. Doing this before the check above would leak the
        // record on failure.
        guard.record = nullptr;
    }
}

// Reads key and value pairs up to the closing brace; the caller has consumed the opening one. An
// unknown key is skipped, and its value is then read as a key as well. Keys not given keep the
// zeros of the new record. Speed and the two heights are stored in hundredths in the script: 150
// becomes 1.5.
void CMagicData::ReadMagicSection(CScript& script, SMagicRecord& record, CItemSpecials* specials)
{
    // Specials are collected on the stack first because their number is known only at the closing
    // brace; the record then gets an array of exactly that size.
    SMagicSpecial gathered[MAGIC_MAX_SPECIALS];
    int32_t count = 0;
    char key[TOKEN_SIZE];
    char line[LINE_SIZE];
    for (;;)
    {
        script.GetToken(key, 0);
        // An empty token alone does not end the section, only one at the end of the script, so an
        // unclosed brace cannot loop forever.
        if (std::strcmp(key, "}") == 0 || (key[0] == '\0' && script.AtEnd()))
            break;
        if (std::strcmp(key, "time_apply") == 0)
            record.m_timeApply = script.GetInt();
        else if (std::strcmp(key, "enclosed_space") == 0)
            SetBitIf(record.m_modeFlags, script.GetInt() != 0, MAGIC_ENCLOSED_SPACE);
        else if (std::strcmp(key, "need_trace") == 0)
            SetBitIf(record.m_modeFlags, script.GetInt() != 0, MAGIC_NEED_TRACE);
        else if (std::strcmp(key, "rt_mode") == 0)
            SetBitIf(record.m_modeFlags, script.GetInt() != 0, MAGIC_RT_MODE);
        else if (std::strcmp(key, "aimed_cast") == 0)
            SetBitIf(record.m_modeFlags, script.GetInt() != 0, MAGIC_AIMED_CAST);
        else if (std::strcmp(key, "play_mode") == 0)
            record.m_modeFlags |= std::strcmp(script.GetQuotedString('"').c_str(), "SIMPLE") == 0
                                      ? MAGIC_PLAY_SIMPLE
                                      : MAGIC_PLAY_OTHER;
        else if (std::strcmp(key, "school") == 0)
            record.m_school = MagicSchoolFromName(script.GetQuotedString('"').c_str());
        else if (std::strcmp(key, "type_flags") == 0)
        {
            script.GetLine(line, sizeof(line));
            // Assigned, not ORed: a second type_flags line replaces the first, unlike the mode
            // flags above, which add up.
            record.m_typeFlags = ParseMagicTypeFlags(line);
        }
        else if (std::strcmp(key, "radius_damage") == 0)
            record.m_radiusDamage = script.GetInt();
        else if (std::strcmp(key, "speed_correcting") == 0)
            record.m_speedCorrecting = static_cast<float>(script.GetInt()) / 100.0f;
        else if (std::strcmp(key, "source_y") == 0)
            record.m_sourceY = static_cast<float>(script.GetInt()) / 100.0f;
        else if (std::strcmp(key, "destination_y") == 0)
            record.m_destinationY = static_cast<float>(script.GetInt()) / 100.0f;
        else if (std::strcmp(key, "base_AP") == 0)
            record.m_baseAP = script.GetInt();
        else if (std::strcmp(key, "k_AP") == 0)
            record.m_kAP = script.GetInt();
        else if (std::strcmp(key, "base_EP") == 0)
            record.m_baseEP = script.GetInt();
        else if (std::strcmp(key, "k_EP") == 0)
            record.m_kEP = script.GetInt();
        else if (std::strcmp(key, "special:") == 0)
        {
            // The record holds fifteen: a sixteenth is read (and checked) and dropped.
            SMagicSpecial special;
            ReadSpecial(script, special, specials);
            if (count < MAGIC_MAX_SPECIALS)
                gathered[count++] = special;
        }
    }
    // A magic without specials keeps the null pointer and the zero count it was created with.
    if (count == 0)
        return;
    record.m_pSpecials =
        static_cast<SMagicSpecial*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(SMagicSpecial)));
    if (record.m_pSpecials == nullptr)
        throw CException("Out of memory: can't store magic specials");
    std::memcpy(record.m_pSpecials, gathered, static_cast<std::size_t>(count) * sizeof(SMagicSpecial));
    // Set after the allocation has succeeded, so a nonzero count implies a valid array.
    record.m_specialCount = count;
}

// Reads the special's name and its braced block. The name is checked even for a special the caller
// will drop, so a wrong name stops the loading wherever it stands.
void CMagicData::ReadSpecial(CScript& script, SMagicSpecial& special, CItemSpecials* specials)
{
    special = {};
    char token[TOKEN_SIZE];
    char line[LINE_SIZE];
    script.GetToken(token, 0);
    int32_t id = 0;
    // The exception text is the unknown name itself. Without a CItemSpecials no name can be
    // resolved, so any special throws.
    if (specials == nullptr || !specials->SpecialIdByName(token, &id))
        throw CException(token);
    special.m_id = static_cast<uint32_t>(id);
    script.ExpectToken("{");
    for (;;)
    {
        script.GetToken(token, 0);
        if (std::strcmp(token, "}") == 0 || (token[0] == '\0' && script.AtEnd()))
            break;
        if (std::strcmp(token, "base_value") == 0)
            special.m_baseValue = script.GetInt();
        else if (std::strcmp(token, "k_value") == 0)
            special.m_kValue = script.GetInt();
        else if (std::strcmp(token, "base_duration") == 0)
            special.m_baseDuration = script.GetInt();
        else if (std::strcmp(token, "k_duration") == 0)
            special.m_kDuration = script.GetInt();
        else if (std::strcmp(token, "flags") == 0)
        {
            // Flags are a list of words with bars between them, so the rest of the line is taken
            // at once instead of token by token.
            script.GetLine(line, sizeof(line));
            special.m_flags = ParseSpecialFlags(line, specials);
        }
    }
}

// With the names of ItemNames.cpp, "SPECF_TIME_PERMANENT | SPECF_VALUE_REPLACE" gives 0x1 | 0x100
// = 0x101.
uint32_t CMagicData::ParseSpecialFlags(const char* text, CItemSpecials* specials)
{
    uint32_t flags = 0;
    ForEachFlagToken(text,
                     [&](const char* token)
                     {
                         uint32_t flag = 0;
                         // A wrong flag is an error here, because a special without it would
                         // quietly act differently.
                         if (specials == nullptr || !specials->SpecialFlagByName(token, &flag))
                             throw CException(token);
                         flags |= flag;
                     });
    return flags;
}

void CMagicData::ReadPhase(CByteReader& reader, SMagicPhase& phase)
{
    uint32_t count = Word(reader);
    for (uint32_t i = 0; i < count && !reader.AtEnd(); ++i)
    {
        // Surplus items go through ReadItem with a null target, because their length varies with
        // texts and segments and can be found only by reading them.
        bool kept = i < MAGIC_PHASE_ITEMS;
        ReadItem(reader, kept ? &phase.m_items[i] : nullptr);
        if (kept)
            phase.m_itemCount = static_cast<int32_t>(i + 1);
    }
}

void CMagicData::LoadSchools()
{
    CScript script;
    SScriptScope scope{script};
    if (!script.LoadFile(kSchoolScript))
        throw CException(FormatTemp("Can't open script \"%s\"", kSchoolScript));
    char token[TOKEN_SIZE];
    while (script.FindToken("school:", 0, 1))
    {
        // The list's own name is read past and not used: which school a magic belongs to comes
        // from its m_school, and this script adds the position only.
        script.GetQuotedString('"');
        script.ExpectToken("{");
        // Positions start at 0 in each list and count unknown names too. If the second of three
        // names has no record, the others still get 0 and 2. A magic listed twice keeps the later
        // position.
        for (int32_t position = 0;; ++position)
        {
            script.GetToken(token, 0);
            if (std::strcmp(token, "}") == 0 || (token[0] == '\0' && script.AtEnd()))
                break;
            auto* record = reinterpret_cast<SMagicRecord*>(m_magic.Get(token, 0));
            if (record != nullptr)
                record->m_schoolIndex = position;
        }
    }
}

int32_t CMagicData::TechIdByName(const char* techName)
{
    int32_t id = -1;
    if (!m_techNames.GetId(techName, &id))
        return -1;
    return id;
}

// Searches through all records, since the map is keyed by name alone. Returns null when no magic
// has this school and position.
const char* CMagicData::FindBySchool(int32_t school, int32_t index)
{
    const char** names = nullptr;
    uintptr_t* values = nullptr;
    uint32_t count = m_magic.GetAll(&names, &values);
    const char* found = nullptr;
    for (uint32_t i = 0; i < count && found == nullptr; ++i)
    {
        auto* record = reinterpret_cast<SMagicRecord*>(values[i]);
        // A magic in no list is never found, not even for an index of -1.
        if (record->m_school == school && record->m_schoolIndex == index && index != -1)
            found = record->m_name.c_str();
    }
    CStrHash::FreeKeyValueArrays(&names, &values, count);
    return found;
}

// Finds the record and refreshes its tech id, which is -1 until the first such lookup. Null in
// gives null out, so AcquireMagic can pass on the result of GetTechName unchecked.
SMagicRecord* CMagicData::GetMagic(const char* techName)
{
    if (techName == nullptr)
        return nullptr;
    auto* record = reinterpret_cast<SMagicRecord*>(m_magic.Get(techName, 0));
    if (record != nullptr)
        record->m_techId = TechIdByName(techName);
    return record;
}

// Takes no reference: the definition can be read, but sprites and sound are there only while
// someone holds the magic through AcquireMagic.
SMagicRecord* CMagicData::FindMagic(const char* techName)
{
    return GetMagic(techName);
}

// Each non-null result has to be paired with one ReleaseMagic for the same magic. An unknown id
// gives null and takes no reference.
SMagicRecord* CMagicData::AcquireMagic(int32_t magicId)
{
    const char* name = GetTechName(magicId);
    SMagicRecord* record = GetMagic(name);
    if (record == nullptr)
        return nullptr;
    // Media is loaded at the step from 0 to 1 and shared by later callers; ReleaseMagic unloads it
    // at the step back to 0.
    if (record->m_visual.m_refCount == 0)
        LoadMedia(*record);
    ++record->m_visual.m_refCount;
    return record;
}

void CMagicData::ReleaseMagic(const char* techName)
{
    if (techName == nullptr)
        return;
    auto* record = reinterpret_cast<SMagicRecord*>(m_magic.Get(techName, 0));
    // A release without a matching acquire is ignored, so the count cannot drop below 0 and media
    // is not unloaded twice.
    if (record == nullptr || record->m_visual.m_refCount == 0)
        return;
    if (--record->m_visual.m_refCount == 0)
        UnloadMedia(*record);
}

void CMagicData::LoadMedia(SMagicRecord& record)
{
    // The longest path is 13 characters of folder, 259 of name and a terminator, 273 in all, which
    // fits the 291 bytes.
    char name[32 + SText260::MAX_LENGTH];
    const SPixelFormat* format = GetHostLink().pPixelFormat;
    for (SMagicPhase& phase : record.m_visual.m_phases)
    {
        // Goes through the whole array and not just m_itemCount items, because unused items get a
        // second sprite too. UnloadMedia walks the same range.
        for (SMagicPhaseItem& item : phase.m_items)
        {
            // A sprite that does not load stays empty.
            if (!item.m_firstSprite.empty())
            {
                // The result of Load is not looked at, so a non-null pointer does not prove that
                // there is a picture.
                item.m_pFirstSprite = SYS_NEW CSprite;
                std::snprintf(name, sizeof(name), "magic\\bitmap\\%s", item.m_firstSprite.c_str());
                if (item.m_pFirstSprite != nullptr)
                    item.m_pFirstSprite->Load(name, format, COLOUR_KEY, 0);
            }
            // The second sprite exists for every item, also the phases' unused
            // ones; only a named one is looked for.
            item.m_pSecondSprite = SYS_NEW CSprite;
            if (item.m_pSecondSprite != nullptr && !item.m_secondSprite.empty())
            {
                std::snprintf(name, sizeof(name), "magic\\bitmap\\%s", item.m_secondSprite.c_str());
                // The flag comes from the 'x' at the end of the name's extension, noted by
                // ReadItem before it cut the extension off.
                item.m_pSecondSprite->Load(name, format, COLOUR_KEY, static_cast<int>(item.m_compressed));
            }
        }
    }
    IClientSound* sound = HostLinkClient().m_pSound;
    // Without a sound interface the handle is -1, the same value UnloadMedia leaves in that case.
    record.m_visual.m_hSound =
        sound != nullptr
            ? sound->LoadSoundEx(FormatTemp("sounds\\magic\\%s", record.m_name.c_str()), 0, 1, 0, 1)
            : -1;
}

void CMagicData::UnloadMedia(SMagicRecord& record)
{
    for (SMagicPhase& phase : record.m_visual.m_phases)
    {
        for (SMagicPhaseItem& item : phase.m_items)
        {
            delete item.m_pFirstSprite;
            delete item.m_pSecondSprite;
            // The record outlives its media, so the pointers are cleared; a later LoadMedia leaves
            // the first one alone for an item without a first name.
            item.m_pFirstSprite = nullptr;
            item.m_pSecondSprite = nullptr;
        }
    }
    IClientSound* sound = HostLinkClient().m_pSound;
    if (sound != nullptr)
        sound->Release(&record.m_visual.m_hSound);
    else
        record.m_visual.m_hSound = -1;
}

// Frees the records whatever their reference counts, so pointers from GetMagic or AcquireMagic are
// dead afterwards. A second call finds an empty map and does nothing.
void CMagicData::UnloadAll()
{
    uintptr_t* values = nullptr;
    uint32_t count = m_magic.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* record = reinterpret_cast<SMagicRecord*>(values[i]);
        // A count of 0 means the media was not loaded or is already gone, so there is nothing to
        // unload.
        if (record->m_visual.m_refCount != 0)
            UnloadMedia(*record);
        FreeRecord(record);
    }
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    // Until this line the map still holds the addresses of freed records, so no lookup may come
    // between the loop and here.
    m_magic.Clear();
}

// Returns null for an id without a name. The text lies in the shared buffer and is overwritten by
// the next successful call, including the one inside AcquireMagic.
const char* CMagicData::GetTechName(int32_t id)
{
    if (!m_techNames.GetName(static_cast<uint32_t>(id), s_techName, sizeof(s_techName)))
        return nullptr;
    return s_techName;
}

const char* CMagicData::GetVisibilityName(const char* techName)
{
    SMagicRecord* record = GetMagic(techName);
    // The range test guards the six-entry array below. The result is a constant string, so it
    // stays valid, unlike those of the other name getters.
    if (record == nullptr || record->m_school < 0 || record->m_school > 5)
        return nullptr;
    return kVisibilityNames[record->m_school];
}

const char* CMagicData::GetLitName(const char* techName)
{
    int32_t id = TechIdByName(techName);
    // The tech id is the key shared by the tables: name to id in m_techNames, then id to text
    // here. The -1 is tested first, since the cast would turn it into the key 0xFFFFFFFF.
    if (id == -1 || !m_litNames.GetName(static_cast<uint32_t>(id), s_litName, sizeof(s_litName)))
        return nullptr;
    return s_litName;
}

// Works like GetLitName but writes to its own buffer, so a caller can hold a magic's name and its
// description at the same time.
const char* CMagicData::GetDescription(const char* techName)
{
    int32_t id = TechIdByName(techName);
    if (id == -1 || !m_descriptions.GetName(static_cast<uint32_t>(id), s_description, sizeof(s_description)))
        return nullptr;
    return s_description;
}
