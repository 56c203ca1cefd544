// The headless client's person commands. They reach the host's objects only through
// the engine table: the person data (word 38), the item tech names (word 9).
#include "client/HeadlessPersons.h"

#include "client/HeadlessServices.h"
#include "client/HeadlessSurface.h"
#include "runtime/ArgList.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Sprite.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/IWearManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Two console commands look up person data through the engine table and print what it holds.
// Registration stores the engine pointer that both handlers and the item lookup read, so it comes
// before any command. headless_hero turns five tech names into ids, acquires the composed hero,
// prints its animations and draws one frame; headless_person acquires by name and prints
// animations, footprint and sounds. On the normal path the release follows the last read of the
// record, and a CException ends as a printed line.
SEngineApi* s_pEngine = nullptr;

// Where the hero is drawn, and the screen's colour behind him.
constexpr int32_t HERO_X = 100;
constexpr int32_t HERO_Y = 100;
constexpr uint16_t BACKGROUND = 0;

// Indexed by animation slot, so the order has to follow the numbering of m_anims; a slot left
// without a name would pass a null pointer to %s.
const char* const kSlotNames[PERSON_ANIMATION_COUNT] = {
    "rt_stay", "rt_fun",       "tb_stay",     "tb_fun", "tb_go", "rt_go", "cast",  "suffer",
    "die",     "start_attack", "stop_attack", "hits0",  "hits1", "hits2", "hits3", "run"};
// Indexed like a person's m_sounds, and its order has to follow that numbering.
const char* const kSoundNames[SOUND_COUNT] = {"rt_fun",   "tb_fun",   "suffer",   "die",    "attack_0",
                                              "attack_1", "attack_2", "attack_3", "ground", "grass",
                                              "sand",     "wood",     "stone",    "water",  "snow"};

// Sends one line to both the event record and the terminal. The "%s" keeps a percent sign in the
// line from being read as a format.
void Print(const std::string& line)
{
    RecordEvent("%s", line.c_str());
    PrintConsoleLine(line.c_str());
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer: a result longer than 511 characters is cut. Cmd_Person therefore
// builds its lists by appending short pieces.
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// An item's id by tech name; "-" is nothing worn.
bool ItemId(const char* name, int32_t* id)
{
    *id = -1;
    // Succeeds with the id still -1, the value that stands for an empty place in the description.
    if (std::strcmp(name, "-") == 0)
        return true;
    INameTable* items = s_pEngine->m_pItemTechName;
    return items != nullptr && items->GetId(name, id);
}

void PrintAnimations(const SPersonData& record)
{
    for (int slot = 0; slot < PERSON_ANIMATION_COUNT; ++slot)
    {
        const SPersonAnim* anim = record.m_anims[slot];
        if (anim == nullptr)
            continue;
        const CSprite* sprite = anim->m_pSprite;
        const CSprite* shadow = anim->m_pShadow;
        // An animation without a picture or shadow still gets its line, with that size given as
        // 0x0.
        Print(Format("  %s: %u frames of %ux%u, sprite %ux%u, shadow %ux%u%s", kSlotNames[slot],
                     anim->m_frameCount, anim->m_frameWidth, anim->m_frameHeight,
                     sprite ? sprite->m_width : 0, sprite ? sprite->m_height : 0,
                     shadow ? shadow->m_width : 0, shadow ? shadow->m_height : 0,
                     record.m_borrowed[slot] ? " (shared)" : ""));
    }
}

// The first frame of the first direction of the standing animation, on a clear screen.
void DrawHero(const SPersonData& record)
{
    const SPersonAnim* anim = nullptr;
    // The loop does not stop at a match, so rt_stay wins when both slots have a sprite and tb_stay
    // is only the fallback.
    for (int slot : {PERSON_ANIMATION_TB_STAY, PERSON_ANIMATION_RT_STAY})
        if (record.m_anims[slot] != nullptr && record.m_anims[slot]->m_pSprite != nullptr)
            anim = record.m_anims[slot];
    if (anim == nullptr)
    {
        Print("Nothing to draw");
        return;
    }
    SHeadlessSurface* surface = GetHeadlessSurface();
    surface->Clear(BACKGROUND);
    SRect frame{0, 0, anim->m_frameWidth, anim->m_frameHeight};
    HeadlessDrawSprite(anim->m_pSprite, HERO_X, HERO_Y, &frame, HEADLESS_DRAW_PICTURE, 0);
    int painted = 0;
    // The count relies on the clear above. A sprite pixel that is itself the background colour is
    // not counted.
    for (uint16_t pixel : surface->m_pixels)
        painted += pixel != BACKGROUND;
    // The centre is read from the screen, not the sprite: an 80x60 frame gives the pixel at
    // 140,130.
    Print(Format("Drawn at %d,%d: %d pixels, centre 0x%04X", HERO_X, HERO_Y, painted,
                 surface->At(HERO_X + anim->m_frameWidth / 2, HERO_Y + anim->m_frameHeight / 2)));
}

void Cmd_Hero(CArgList* args)
{
    if (args->m_count != 5 || s_pEngine->m_pPersonData == nullptr)
    {
        Print("usage: headless_hero <weapon> <armor> <shield> <helmet> <elbarms> (tech names, - for none)");
        return;
    }
    SWearDesc desc{0, -1, -1, -1, -1, -1};
    // In the order of the command's words, so that argument i fills the field at words[i].
    int32_t* words[5] = {&desc.m_weapon, &desc.m_armor, &desc.m_shield, &desc.m_helmet, &desc.m_elbarms};
    for (int i = 0; i < 5; ++i)
    {
        // Names are resolved before anything is acquired, so an unknown one can return without a
        // release.
        if (!ItemId(args->GetString(i), words[i]))
        {
            Print(Format("Unknown item %s", args->GetString(i)));
            return;
        }
    }
    // Starts at 0 so that the failure message has a defined value to print even if the call sets
    // no key.
    uint32_t key = 0;
    try
    {
        SPersonData* hero = s_pEngine->m_pPersonData->AcquireHero(&desc, &key);
        if (hero == nullptr)
        {
            Print(Format("No hero for key 0x%08X (stance %d)", key, desc.m_stance));
            return;
        }
        Print(Format("Hero key 0x%08X stance %d mask 0x%X", key, desc.m_stance, hero->m_animMask));
        PrintAnimations(*hero);
        DrawHero(*hero);
        // The composed hero has no name to release by, so the key from the acquire is handed back.
        // It comes last because the printing and drawing above still read the record.
        s_pEngine->m_pPersonData->ReleasePersonById(static_cast<int32_t>(key));
    }
    catch (const CException& e)
    {
        Print(e.GetMessage());
    }
}

void Cmd_Person(CArgList* args)
{
    if (args->m_count != 1 || s_pEngine->m_pPersonData == nullptr)
    {
        Print("usage: headless_person <name>");
        return;
    }
    const char* name = args->GetString(0);
    try
    {
        int32_t id = -1;
        SPersonData* person = s_pEngine->m_pPersonData->AcquirePerson(name, &id);
        if (person == nullptr)
        {
            Print(Format("No person %s", name));
            return;
        }
        Print(Format("Person %s id %d mask 0x%X height %d", person->m_name.c_str(), id, person->m_animMask,
                     person->m_height));
        PrintAnimations(*person);
        // Two cells at 0,0 and 1,0 give "Footprint 2: (0,0) (1,0)".
        std::string cells = Format("Footprint %d:", person->m_footprintCount);
        for (int32_t i = 0; i < person->m_footprintCount; ++i)
            cells += Format(" (%d,%d)", person->m_pFootprint[i].x, person->m_pFootprint[i].y);
        Print(cells);
        std::string sounds = "Sounds:";
        // The names CHeadlessSound::LoadSound stored; a person's sound handle is an index into
        // them.
        const std::vector<std::string>& loaded = Record().m_sounds;
        for (int i = 0; i < SOUND_COUNT; ++i)
        {
            int32_t handle = person->m_sounds[i];
            if (handle < 0)
                continue;
            // A handle past the end of the list, for example after ReleaseAll emptied it, prints
            // "?" instead of reading outside it.
            const char* sound = static_cast<std::size_t>(handle) < loaded.size()
                                    ? loaded[static_cast<std::size_t>(handle)].c_str()
                                    : "?";
            sounds += Format(" %s=%d (%s)", kSoundNames[i], handle, sound);
        }
        Print(sounds);
        s_pEngine->m_pPersonData->ReleasePerson(name);
    }
    catch (const CException& e)
    {
        Print(e.GetMessage());
    }
}
} // namespace

void RegisterHeadlessPersonCommands(SEngineApi* engine)
{
    s_pEngine = engine;
    // Without a command system nothing is registered, yet the pointer above is already replaced.
    if (engine == nullptr || engine->m_pCmdSystem == nullptr)
        return;
    engine->m_pCmdSystem->RegisterCommand("headless_hero", Cmd_Hero, 0);
    engine->m_pCmdSystem->RegisterCommand("headless_person", Cmd_Person, 0);
}
