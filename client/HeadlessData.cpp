// "headless_item <tech name>" and "headless_magic <tech name>": what the host holds
// of an item kind or a magic, printed on the terminal.
#include "client/HeadlessData.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/Exception.h"
#include "runtime/Sprite.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IItemDataRegistry.h"
#include "runtime/api/MagicDataContainer.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// RegisterHeadlessDataCommands sets this, to null as well. Both commands test it before following
// it, so a missing engine gives a message on the terminal.
SEngineApi* s_pEngine = nullptr;

// The attribute has the compiler check the arguments against the format as it does for printf. The
// line is built in a fixed buffer, so at most 1023 bytes of it are kept and the rest is cut.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" because a name inside it may hold a percent sign, which
    // would otherwise be read as a new conversion. The same text is both recorded and shown.
    RecordEvent("%s", text);
    PrintConsoleLine(text);
}

// The name decides first: a null name prints "none" even if a sprite is set, a name without a
// sprite prints "(not loaded)", and with both the size follows, as in "picture A: sword 32x64".
void PrintPicture(const char* what, const char* name, const CSprite* sprite)
{
    if (name == nullptr)
        Print("  %s: none", what);
    else if (sprite == nullptr)
        Print("  %s: %s (not loaded)", what, name);
    else
        Print("  %s: %s %ux%u", what, name, sprite->m_width, sprite->m_height);
}

void PrintItem(const char* techName, int32_t index, const SItemRecord& r)
{
    Print("Item %s (index %d): type %d, flags 0x%x, weight %u, stack limit %u", techName, index, r.m_type,
          r.m_flags, r.m_weight, r.m_stackLimit);
    Print("  requirements: level %u, strength %u, constitution %u, wisdom %u, perception %u, dexterity %u, "
          "intelligence %u",
          r.m_reqLevel, r.m_reqStrength, r.m_reqConstitution, r.m_reqWisdom, r.m_reqPerception,
          r.m_reqDexterity, r.m_reqIntelligence);
    PrintPicture("picture A", r.m_spriteNameA, r.m_pSpriteA);
    PrintPicture("picture B", r.m_spriteNameB, r.m_pSpriteB);
    if (r.m_animated != 0)
        PrintPicture("animated", r.m_animSpriteName, r.m_pAnimSprite);
    if (r.m_text != nullptr)
        Print("  text: %s", r.m_text);
    if (r.m_shotEffect != nullptr)
        Print("  shot effect: %s", r.m_shotEffect);
    Print("  type words: %u %u %u %u %u %u %u %u %u", r.m_typeWords[0], r.m_typeWords[1], r.m_typeWords[2],
          r.m_typeWords[3], r.m_typeWords[4], r.m_typeWords[5], r.m_typeWords[6], r.m_typeWords[7],
          r.m_typeWords[8]);
    Print("  specials: %u", r.m_specialCount);
    // The count line above prints whatever the array pointer is. A null array with a count of 3
    // therefore shows "specials: 3" and no entries, instead of being read.
    for (uint32_t i = 0; i < r.m_specialCount && r.m_pSpecials != nullptr; ++i)
    {
        const SRoleState& s = r.m_pSpecials[i];
        Print("    special %d: value %d, flags 0x%x, window %d, extra %d", s.m_specialId, s.m_value,
              s.m_flags, s.m_window, s.m_extra);
    }
}

// Looks the item up by registering its name, prints the record found under the index it gets, and
// then gives the index back. A CException from any of these steps ends the command with its
// message.
void Cmd_Item(CArgList* args)
{
    if (args->m_count < 1)
    {
        Print("usage: headless_item <tech name>");
        return;
    }
    IItemDataRegistry* items = s_pEngine != nullptr ? s_pEngine->m_pItemData : nullptr;
    if (items == nullptr)
    {
        Print("headless_item: the host has no item data");
        return;
    }
    const char* techName = args->GetString(0);
    try
    {
        int32_t index = items->Register(techName, -1);
        SItemRecord* record = items->FindByIndex(index);
        if (record == nullptr)
            Print("Item %s (index %d): no record", techName, index);
        else
            PrintItem(techName, index, *record);
        // Pairs with Register above, and is done when no record was found too. It comes after the
        // printing because PrintItem reads the registry's own record through a reference, not a
        // copy.
        items->UnregisterByIndex(index);
    }
    catch (const CException& e)
    {
        Print("%s", e.GetMessage());
    }
}

void PrintMagic(const SMagicRecord& r)
{
    Print("Magic %s (id %d): school %d, school index %d, mode flags 0x%x, type flags 0x%x", r.m_name.c_str(),
          r.m_techId, r.m_school, r.m_schoolIndex, r.m_modeFlags, r.m_typeFlags);
    Print("  time apply %d, radius %d, speed %.2f, source y %.2f, destination y %.2f", r.m_timeApply,
          r.m_radiusDamage, static_cast<double>(r.m_speedCorrecting), static_cast<double>(r.m_sourceY),
          static_cast<double>(r.m_destinationY));
    // Base and k values are printed side by side and not summed: "AP 5 + 2" is a base of 5 and a k
    // value of 2, not a total of 7. The specials below follow the same form.
    Print("  AP %d + %d, EP %d + %d, time %d", r.m_baseAP, r.m_kAP, r.m_baseEP, r.m_kEP, r.m_visual.m_time);
    for (int32_t i = 0; i < r.m_specialCount && r.m_pSpecials != nullptr; ++i)
    {
        const SMagicSpecial& s = r.m_pSpecials[i];
        Print("  special %u: value %d + %d, duration %d + %d, flags 0x%x", s.m_id, s.m_baseValue, s.m_kValue,
              s.m_baseDuration, s.m_kDuration, s.m_flags);
    }
    for (int p = 0; p < MAGIC_PHASES; ++p)
    {
        const SMagicPhase& phase = r.m_visual.m_phases[p];
        // The smaller of the two bounds wins, so an item count above MAGIC_PHASE_ITEMS does not
        // carry the loop past that limit.
        for (int32_t i = 0; i < phase.m_itemCount && i < MAGIC_PHASE_ITEMS; ++i)
        {
            const SMagicPhaseItem& item = phase.m_items[i];
            Print("  phase %d item %d: sprites '%s' '%s', %d segments", p, i, item.m_firstSprite.c_str(),
                  item.m_secondSprite.c_str(), item.m_segmentCount);
        }
    }
}

// Walks every item slot of every phase, whatever the phase's item count says, unlike PrintMagic.
// The total counts slots that hold a sprite, so one sprite used in two slots is printed and
// counted twice.
void PrintMedia(const SMagicRecord& r)
{
    int sprites = 0;
    for (const SMagicPhase& phase : r.m_visual.m_phases)
    {
        for (const SMagicPhaseItem& item : phase.m_items)
        {
            for (const CSprite* sprite : {item.m_pFirstSprite, item.m_pSecondSprite})
            {
                // A slot may hold a sprite object that is still SPRITE_EMPTY; it is left out of
                // both the lines and the total.
                if (sprite != nullptr && sprite->m_state != SPRITE_EMPTY)
                {
                    ++sprites;
                    Print("  media: %s %ux%u", sprite->m_description, sprite->m_width, sprite->m_height);
                }
            }
        }
    }
    Print("  media loaded: %d sprites, sound handle %d, references %d", sprites, r.m_visual.m_hSound,
          r.m_visual.m_refCount);
}

// Shows a magic in three stages: the record as found by name, its media while acquired, and the
// sound handle and reference count after the release. Comparing the last two lines shows what the
// release changed.
void Cmd_Magic(CArgList* args)
{
    if (args->m_count < 1)
    {
        Print("usage: headless_magic <tech name>");
        return;
    }
    CMagicDataContainer* magic = s_pEngine != nullptr ? s_pEngine->m_pMagicData : nullptr;
    if (magic == nullptr)
    {
        Print("headless_magic: the host has no magic data");
        return;
    }
    const char* techName = args->GetString(0);
    try
    {
        SMagicRecord* record = magic->GetMagic(techName);
        if (record == nullptr)
        {
            Print("headless_magic: no magic %s", techName);
            return;
        }
        PrintMagic(*record);
        // The media are acquired by id although the record was found by name. Only getting the
        // very same record back counts as success; otherwise the command stops here and the
        // release below is not reached.
        if (magic->AcquireMagic(record->m_techId) != record)
        {
            Print("  no media: %s has no magic id", techName);
            return;
        }
        PrintMedia(*record);
        // Gives back the reference taken above, by name this time. PrintMedia has to run before
        // it, while the media are still held.
        magic->ReleaseMagic(techName);
        Print("  media released: sound handle %d, references %d", record->m_visual.m_hSound,
              record->m_visual.m_refCount);
    }
    catch (const CException& e)
    {
        Print("%s", e.GetMessage());
    }
}
} // namespace

void RegisterHeadlessDataCommands(SEngineApi* engine)
{
    // Stored before the check, so a call with a null engine also clears the pointer that an
    // earlier call left.
    s_pEngine = engine;
    if (engine == nullptr || engine->m_pCmdSystem == nullptr)
        return;
    engine->m_pCmdSystem->RegisterCommand("headless_item", Cmd_Item, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_magic", Cmd_Magic, 0);
}
