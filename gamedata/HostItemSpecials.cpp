// CHostItemSpecials: the specials each item type may carry, their random descriptions
// ("specials.scr") and their texts with the quality grades ("init.scr").
#include "gamedata/HostItemSpecials.h"
#include "runtime/Allocation.h"
#include "runtime/Script.h"
#include "runtime/TextParser.h"

#include <cstring>
#include <strings.h>

namespace
{
// Keeps three tables filled from script text: the special ids of each item type, one description
// per special, and the display texts of specials and quality grades. LoadSpecials fills the first
// two and LoadInit the third; both turn names into numbers through the name tables that the
// constructor registers. The arrays grow one element at a time into a new block, so a pointer got
// from a lookup is good only until the next append to that array. The object owns the arrays,
// lists and texts, and its destructor frees them.
constexpr uint32_t TOKEN_SIZE = 260;

// Keywords match in either letter case; the braces and the "+" mark are compared exactly.
bool IsKeyword(const char* token, const char* keyword)
{
    return strcasecmp(token, keyword) == 0;
}

// A block one element larger than count, with the old elements moved into it and
// the old block freed; null (and the old block kept) when it cannot be had.
template <typename T> T* GrowByOne(T* array, uint32_t count)
{
    // The added element is uninitialised: callers fill it before raising their count. Elements are
    // moved as raw bytes, so T must be a type that can be copied that way.
    T* grown = static_cast<T*>(SysAlloc((static_cast<std::size_t>(count) + 1) * sizeof(T)));
    if (grown == nullptr)
        return nullptr;
    // With a count of 0 the old array may be null, which memcpy must not be given.
    if (count != 0)
        std::memcpy(grown, array, static_cast<std::size_t>(count) * sizeof(T));
    SysFree(array);
    return grown;
}

// The old text is freed before the new one is copied, so text must not point into field. A null
// text just clears the field.
void ReplaceText(char*& field, const char* text)
{
    SysFree(field);
    field = text != nullptr ? SysCopyText(text) : nullptr;
}

// Flags are compared as whole values, not as bits. The six accepted here match the six time slots
// LoadSpecials passes to ChooseSlot, and IsValueFlag's three match the three value slots; a new
// flag needs a larger array as well.
bool IsTimeFlag(uint32_t flag)
{
    return flag == SPECF_TIME_PERMANENT || flag == SPECF_TIME_DAY || flag == SPECF_TIME_NIGHT ||
           flag == SPECF_TIME_INTERVAL || flag == SPECF_TIME_IMMEDIATE || flag == SPECF_TIME_DELAYED;
}

bool IsValueFlag(uint32_t flag)
{
    return flag == SPECF_VALUE_CHANGE_ABSOLUTE || flag == SPECF_VALUE_CHANGE_RELATIVE ||
           flag == SPECF_VALUE_REPLACE;
}

// The first empty slot, unless a slot before it holds the flag already: null then
// (the row is dropped), and null when every slot is taken.
SSpecialSlot* ChooseSlot(SSpecialSlot* slots, uint32_t count, uint32_t flag)
{
    // A flag of 0 marks an empty slot, and slots fill from the front without gaps. With flags {A,
    // B, 0}, asking for B gives null and asking for C gives the third slot.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (slots[i].m_flag == flag)
            return nullptr;
        if (slots[i].m_flag == 0)
            return &slots[i];
    }
    return nullptr;
}

// A whole script text and a parser over it, freed together.
class CScriptText
{
  public:
    explicit CScriptText(const char* name) : m_pText(LoadFileToMemory(name, nullptr))
    {
        if (m_pText != nullptr)
            m_parser.OpenMemory(m_pText);
    }
    ~CScriptText()
    {
        // The parser was opened over this text, so it is closed while the text still exists.
        m_parser.Close();
        SysFree(m_pText);
    }
    // A copy would free the same text a second time.
    CScriptText(const CScriptText&) = delete;
    CScriptText& operator=(const CScriptText&) = delete;

    bool Loaded() const { return m_pText != nullptr && m_parser.IsOpen(); }
    CTextParser& Parser() { return m_parser; }

  private:
    char* m_pText;
    CTextParser m_parser;
};
} // namespace

CHostItemSpecials::CHostItemSpecials()
    : m_qualityTexts{}, m_pSpecials(nullptr), m_specialCount(0), m_pDescs(nullptr), m_descCount(0),
      m_specialNames(8), m_specialFlagNames(8), m_itemTypeNames(8)
{
    // The names must be registered before either loader runs, as the loaders look up the words of
    // the scripts in these tables.
    RegisterSpecialNames(m_specialNames);
    RegisterSpecialFlagNames(m_specialFlagNames);
    RegisterItemTypeNames(m_itemTypeNames);
}

CHostItemSpecials::~CHostItemSpecials()
{
    SysFree(m_pDescs);
    SPair* pairs = nullptr;
    uint32_t count = m_classSpecials.GetData(&pairs);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The map stores each list as a plain integer, so the lists and their id arrays are freed
        // by hand here.
        auto* list = reinterpret_cast<SSpecialList*>(pairs[i].m_value);
        SysFree(list->m_pIds);
        delete list;
    }
    for (auto& grade : m_qualityTexts)
    {
        for (char* text : grade)
            SysFree(text);
    }
    for (uint32_t i = 0; i < m_specialCount; ++i)
    {
        SysFree(m_pSpecials[i].m_name);
        SysFree(m_pSpecials[i].m_suffix);
        SysFree(m_pSpecials[i].m_desc);
    }
    SysFree(m_pSpecials);
}

// The first match wins. LoadInit appends without looking for an existing id, so a repeated special
// is stored but not found here.
SItemSpecial* CHostItemSpecials::FindSpecial(uint32_t id)
{
    for (uint32_t i = 0; i < m_specialCount; ++i)
    {
        if (m_pSpecials[i].m_id == id)
            return &m_pSpecials[i];
    }
    return nullptr;
}

SSpecialDesc* CHostItemSpecials::FindSpecialDesc(uint32_t id)
{
    for (uint32_t i = 0; i < m_descCount; ++i)
    {
        if (m_pDescs[i].m_id == id)
            return &m_pDescs[i];
    }
    return nullptr;
}

SSpecialList* CHostItemSpecials::FindList(int32_t itemType) const
{
    // The type is used as an unsigned key, here and in AddClassSpecial alike, so a negative type
    // still maps to one fixed key.
    uintptr_t value = 0;
    if (!m_classSpecials.Find(static_cast<uint32_t>(itemType), &value))
        return nullptr;
    return reinterpret_cast<SSpecialList*>(value);
}

// An unknown type and an index past the end both give -1.
int32_t CHostItemSpecials::GetClassSpecial(int32_t itemType, uint32_t i)
{
    SSpecialList* list = FindList(itemType);
    if (list == nullptr || i >= list->m_count)
        return -1;
    return static_cast<int32_t>(list->m_pIds[i]);
}

uint32_t CHostItemSpecials::GetClassSpecialCount(int32_t itemType)
{
    SSpecialList* list = FindList(itemType);
    return list != nullptr ? list->m_count : 0;
}

// The list is made at the first id for a type, and an id already present is left alone, so a list
// holds no duplicates.
void CHostItemSpecials::AddClassSpecial(int32_t itemType, uint32_t id)
{
    SSpecialList* list = FindList(itemType);
    if (list == nullptr)
    {
        list = SYS_NEW SSpecialList{0, nullptr};
        if (list == nullptr)
            return;
        m_classSpecials.InsertSorted(static_cast<uint32_t>(itemType), reinterpret_cast<uintptr_t>(list));
        // Looking the list up again shows whether the map took it; if not, nothing else would own
        // it.
        if (FindList(itemType) != list)
        {
            delete list;
            return;
        }
    }
    for (uint32_t i = 0; i < list->m_count; ++i)
    {
        if (list->m_pIds[i] == id)
            return;
    }
    uint32_t* grown = GrowByOne(list->m_pIds, list->m_count);
    // When memory runs out the old array and count still agree, and the id is simply not added.
    if (grown == nullptr)
        return;
    grown[list->m_count] = id;
    list->m_pIds = grown;
    ++list->m_count;
}

int CHostItemSpecials::RemoveClassSpecial(int32_t itemType, uint32_t id)
{
    SSpecialList* list = FindList(itemType);
    if (list == nullptr || list->m_count == 0)
        return 0;
    // The kept ids are packed in place; kept never passes i, so no unread id is overwritten.
    // Removing 7 from {4, 7, 9} moves 9 to index 1 and leaves a count of 2. The block itself is
    // not shrunk.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list->m_count; ++i)
    {
        if (list->m_pIds[i] != id)
            list->m_pIds[kept++] = list->m_pIds[i];
    }
    if (kept == list->m_count)
        return 0;
    list->m_count = kept;
    // An emptied list stays in the map, without its array.
    if (kept == 0)
    {
        SysFree(list->m_pIds);
        // AddClassSpecial later hands this pointer to GrowByOne, which frees it, so it must not
        // keep the freed address.
        list->m_pIds = nullptr;
    }
    return 1;
}

// The text stays owned by this object, and a later LoadInit may free and replace it.
const char* CHostItemSpecials::GetQualityText(uint32_t quality, uint32_t i)
{
    if (quality >= QUALITY_GRADES || i >= QUALITY_TEXTS)
        return nullptr;
    return m_qualityTexts[quality][i];
}

// Takes over the name, and frees it if the array cannot grow. The caller passes null for the other
// two texts, so there is nothing more to free.
void CHostItemSpecials::AppendSpecial(const SItemSpecial& special)
{
    SItemSpecial* grown = GrowByOne(m_pSpecials, m_specialCount);
    if (grown == nullptr)
    {
        SysFree(special.m_name);
        return;
    }
    grown[m_specialCount] = special;
    m_pSpecials = grown;
    ++m_specialCount;
}

void CHostItemSpecials::AppendDesc(const SSpecialDesc& desc)
{
    SSpecialDesc* grown = GrowByOne(m_pDescs, m_descCount);
    if (grown == nullptr)
        return;
    grown[m_descCount] = desc;
    m_pDescs = grown;
    ++m_descCount;
}

// Returns 0 only when the text could not be loaded or opened; a file abandoned halfway still gives
// 1.
int CHostItemSpecials::LoadSpecials(const char* resourceName)
{
    CScriptText script(resourceName);
    if (!script.Loaded())
        return 0;
    CTextParser& parser = script.Parser();
    char token[TOKEN_SIZE];
    // Rows of "special" are skipped while this is -1, as it is before the first "itemclass".
    int32_t currentType = -1;
    // Any error inside a description ends the whole file; what was stored stays.
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (IsKeyword(token, "itemclass"))
        {
            if (parser.GetToken(token, sizeof(token)) != 0)
                break;
            currentType = ItemTypeByName(token);
        }
        else if (IsKeyword(token, "special"))
        {
            if (parser.GetToken(token, sizeof(token)) != 0)
                break;
            int32_t id = 0;
            // An unknown name here only skips the row, while in "special_desc" it ends the
            // reading.
            if (currentType != -1 && SpecialIdByName(token, &id))
                AddClassSpecial(currentType, static_cast<uint32_t>(id));
        }
        else if (IsKeyword(token, "special_desc"))
        {
            // Zeroing matters: ChooseSlot takes a zero flag as an empty slot.
            SSpecialDesc desc = {};
            int32_t id = 0;
            if (parser.GetToken(token, sizeof(token)) != 0 || !SpecialIdByName(token, &id))
                break;
            desc.m_id = static_cast<uint32_t>(id);
            if (parser.GetToken(token, sizeof(token)) != 0)
                break;
            // The sign word is optional. When present, the next token is fetched so that the check
            // below sees the brace either way.
            if (IsKeyword(token, "random_sign"))
            {
                desc.m_randomSign = 1;
                if (parser.GetToken(token, sizeof(token)) != 0)
                    break;
            }
            if (std::strcmp(token, "{") != 0)
                break;
            bool failed = false;
            while (parser.GetToken(token, sizeof(token)) == 0 && std::strcmp(token, "}") != 0)
            {
                uint32_t flag = 0;
                char mark[TOKEN_SIZE];
                double minimum = 0;
                double maximum = 0;
                // A row is a flag name, a mark and two numbers: "+ 2 5" after the flag stores 1,
                // 2.0 and 5.0, and another mark stores 0. The whole row is read before a slot is
                // chosen, so a dropped duplicate does not upset the rows after it.
                if (!SpecialFlagByName(token, &flag) || parser.GetToken(mark, sizeof(mark)) != 0 ||
                    parser.GetDouble(&minimum) != 0 || parser.GetDouble(&maximum) != 0)
                {
                    failed = true;
                    break;
                }
                SSpecialSlot* slot = nullptr;
                if (IsValueFlag(flag))
                    slot = ChooseSlot(desc.m_valueSlots, 3, flag);
                else if (IsTimeFlag(flag))
                    slot = ChooseSlot(desc.m_timeSlots, 6, flag);
                else
                {
                    failed = true;
                    break;
                }
                if (slot != nullptr)
                    *slot = {flag, std::strcmp(mark, "+") == 0 ? 1u : 0u, static_cast<float>(minimum),
                             static_cast<float>(maximum)};
            }
            if (failed)
                break;
            // The first description of a special wins; a later one is parsed and then dropped.
            if (FindSpecialDesc(desc.m_id) == nullptr)
                AppendDesc(desc);
        }
    }
    return 1;
}

// More forgiving than LoadSpecials: a bad row is usually skipped and reading goes on at the next
// token.
int CHostItemSpecials::LoadInit(const char* resourceName)
{
    CScriptText script(resourceName);
    if (!script.Loaded())
        return 0;
    CTextParser& parser = script.Parser();
    char token[TOKEN_SIZE];
    char text[TOKEN_SIZE];
    int32_t currentSpecial = -1;
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (IsKeyword(token, "quantity"))
        {
            int32_t grade = 0;
            // The texts are gathered here first, so an incomplete row leaves the stored grade
            // untouched. A negative grade turns into a huge unsigned number in the range check and
            // is refused too.
            char texts[QUALITY_TEXTS][TOKEN_SIZE];
            if (parser.GetInt(&grade) != 0)
                continue;
            bool complete = true;
            for (auto& one : texts)
            {
                if (parser.GetString(one, sizeof(one)) != 0)
                {
                    complete = false;
                    break;
                }
            }
            // The grade comes from the file: only the eleven rows exist.
            if (!complete || static_cast<uint32_t>(grade) >= QUALITY_GRADES)
                continue;
            for (uint32_t i = 0; i < QUALITY_TEXTS; ++i)
                ReplaceText(m_qualityTexts[grade][i], texts[i]);
        }
        else if (IsKeyword(token, "special"))
        {
            if (parser.GetToken(token, sizeof(token)) != 0)
                break;
            // The text is read before the name is looked up, so that it is consumed even for an
            // unknown special.
            bool hasText = parser.GetString(text, sizeof(text)) == 0;
            int32_t id = 0;
            if (!SpecialIdByName(token, &id))
                continue;
            AppendSpecial(
                {static_cast<uint32_t>(id), hasText ? SysCopyText(text) : nullptr, nullptr, nullptr});
            currentSpecial = id;
        }
        else if (IsKeyword(token, "suffix") || IsKeyword(token, "desc"))
        {
            bool suffix = IsKeyword(token, "suffix");
            if (parser.GetString(text, sizeof(text)) != 0)
                continue;
            // The first test keeps a row that precedes any special in this file from changing one
            // loaded earlier. The second protects the index below when the append found no memory
            // and the array is still empty.
            if (currentSpecial == -1 || m_specialCount == 0)
                continue;
            SItemSpecial& last = m_pSpecials[m_specialCount - 1];
            ReplaceText(suffix ? last.m_suffix : last.m_desc, text);
        }
    }
    return 1;
}
