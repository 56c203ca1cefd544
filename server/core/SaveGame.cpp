// Saving the game into a numbered slot and loading it back (the file's layout is
// runtime/SaveFile.h). The body's blocks, in their order:
//   "BT_SCRN "  the client library's screen picture, its own form
//   "BT_INFO "  string player name; i32 random-location flag; SGameTime (8 i32);
//               string location title; string level name; i32 party level; 2 i32
//               last global-map target
//   "BT_VARS "  the world's script variables
//   "BT_TRIBE"  the tribes and their relations (server/rules/Tribes.h)
//   "BT_DIARY"  the quest diary
//   "BT_HSTRY"  the client library's message history, its own form
//   "BT_HERO "  the hero's travelling state, then i32 follower count and their records
// A save is built whole in memory and written in one replacement of the file, so a
// failure leaves the slot's earlier file as it was. A load checks the whole file,
// reads each block from its own payload into fresh owners and takes them over
// only when every one has read.
#include "platform/Path.h"
#include "platform/System.h"
#include "runtime/ByteReader.h"
#include "runtime/CVarList.h"
#include "runtime/Cp1251.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/PathComponent.h"
#include "runtime/SaveFile.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/StringTables.h"
#include "server/core/ClientCalls.h"
#include "server/core/Diary.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t SAVED_TEXT_ID = 178;
constexpr uint32_t SUBSTREAM_HEADER = 8;
// Texts the server keeps are cut to this many characters.
constexpr uint32_t MAX_TEXT = 259;
// A load name is digits that stay an int.
constexpr size_t MAX_LOAD_DIGITS = 9;
// The id a loaded hero holds until it is placed; its followers name it as leader.
constexpr int32_t SAVED_HERO_ID = 0;

std::string SlotPath(int32_t slot)
{
    return FormatTemp("Saves\\slot%d.sav", slot);
}

void WriteTime(CMemStream& stream, const SGameTime& t)
{
    for (int32_t field :
         {t.m_year, t.m_month, t.m_day, t.m_weekday, t.m_hour, t.m_minute, t.m_second, t.m_millisecond})
        stream.WriteLong(field);
}

// A block whose payload another writer fills into a stream of its own.
void WritePayloadBlock(CBlockStream& body, const char* tag, const CMemStream& payload)
{
    body.BeginBlock(tag);
    if (payload.GetSize() != 0)
        body.Write(payload.GetData(), payload.GetSize());
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

void WriteBody(CBlockStream& body, CGameServer& server, CPerson* hero)
{
    CMemStream screen;
    ClientCaptureScreen(&screen);
    WritePayloadBlock(body, "BT_SCRN ", screen);

    body.BeginBlock("BT_INFO ");
    body.WriteString(cl_username != nullptr ? cl_username->m_value : "");
    body.WriteLong(server.Level().IsRandomLocation());
    SGameTime now{};
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&now);
    WriteTime(body, now);
    body.WriteString(TextOrEmpty(g_pLocation->GetString(0)));
    body.WriteString(TextOrEmpty(g_pLocation->GetName()));
    body.WriteLong(server.GetPartyLevel());
    body.WriteLong(server.GetLastGlobalMapTarget()[0]);
    body.WriteLong(server.GetLastGlobalMapTarget()[1]);

    body.BeginBlock("BT_VARS ");
    if (g_pScriptVars != nullptr)
        g_pScriptVars->Save(&body);
    body.BeginBlock("BT_TRIBE");
    if (g_pTribes != nullptr)
        g_pTribes->Save(&body);
    else
        body.WriteLong(0);
    body.BeginBlock("BT_DIARY");
    if (g_pDiary != nullptr)
        g_pDiary->Save(&body);

    CBlockStream history;
    ClientHistorySave(&history);
    WritePayloadBlock(body, "BT_HSTRY", history);

    body.BeginBlock("BT_HERO ");
    hero->SaveHeroState(&body);
    hero->SaveFollowers(&body);
    body.EndBlock();
}

// Every cached level with its size and bytes. False when an entry holds no
// substream (its packing failed): such a file could not be loaded.
bool WriteLevelCache(CMemStream& file, const CLevelCache& cache)
{
    bool whole = true;
    file.WriteLong(cache.Count());
    cache.ForEach(
        [&](const char* name, const CMemStream& entry)
        {
            whole = whole && entry.GetSize() >= SUBSTREAM_HEADER;
            file.WriteString(name);
            file.WriteLong(static_cast<int32_t>(entry.GetSize()));
            whole = whole && file.Write(entry.GetData(), entry.GetSize()) == entry.GetSize();
        });
    return whole;
}

bool IsDigits(const char* text, size_t most)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length == 0 || length > most)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// The payload of the first block of the tag, copied into a stream of its own so
// that its reader cannot run into the next block. The body's framing was checked
// whole before.
bool FindPayload(const CMemStream& body, const char* tag, CBlockStream* payload)
{
    CByteReader reader(body.GetData(), body.GetSize());
    while (reader.Remaining() >= 12)
    {
        const bool match = std::memcmp(reader.Current(), tag, 8) == 0;
        reader.Skip(8);
        uint32_t length = 0;
        reader.ReadU32(length);
        if (length > reader.Remaining())
            return false;
        if (match)
        {
            payload->Release();
            if (length != 0)
                payload->Write(reader.Current(), length);
            payload->Seek(0, 0);
            return true;
        }
        reader.Skip(length);
    }
    return false;
}

bool ReadText(CByteReader& reader, std::string* out)
{
    uint32_t length = 0;
    if (!reader.ReadU32(length) || length > reader.Remaining())
        return false;
    out->assign(reinterpret_cast<const char*>(reader.Current()), std::min(length, MAX_TEXT));
    reader.Skip(length);
    return out->find('\0') == std::string::npos;
}

bool ReadInt(CByteReader& reader, int32_t* out)
{
    uint32_t value = 0;
    if (!reader.ReadU32(value))
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

struct SSavedInfo
{
    std::string m_player;
    int32_t m_randomLocation = 0;
    SGameTime m_time{};
    std::string m_level;
    int32_t m_partyLevel = 0;
    int32_t m_target[2] = {-1, -1};
};

bool ReadInfo(const CMemStream& payload, SSavedInfo* info)
{
    CByteReader reader(payload.GetData(), payload.GetSize());
    std::string title;
    int32_t* time[] = {&info->m_time.m_year,    &info->m_time.m_month,      &info->m_time.m_day,
                       &info->m_time.m_weekday, &info->m_time.m_hour,       &info->m_time.m_minute,
                       &info->m_time.m_second,  &info->m_time.m_millisecond};
    if (!ReadText(reader, &info->m_player) || !ReadInt(reader, &info->m_randomLocation))
        return false;
    for (int32_t* field : time)
    {
        if (!ReadInt(reader, field))
            return false;
    }
    return ReadText(reader, &title) && ReadText(reader, &info->m_level) &&
           IsPlainPathComponent(info->m_level.c_str(), MAX_SAVED_LEVEL_NAME) &&
           ReadInt(reader, &info->m_partyLevel) && ReadInt(reader, &info->m_target[0]) &&
           ReadInt(reader, &info->m_target[1]);
}

// An object that never entered the table goes the way it would have from there.
struct SReleaseObject
{
    void operator()(CServerObject* object) const
    {
        object->Release();
        delete object;
    }
};

bool SameLevelName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (Cp1251ToLower(a[i]) != Cp1251ToLower(b[i]))
            return false;
    }
    return true;
}
} // namespace

void CGameServer::SaveGame(const char* description, int32_t slot)
{
    if (gv_in_game == nullptr || gv_in_game->m_nValue == 0)
        return;
    CPerson* hero = CPerson::FromObject(m_objects.Get(m_clients.GetHeroId()));
    if (hero == nullptr)
        return;
    const std::string path = SlotPath(slot);
    plat::CreateFolder(plat::ResolveOutputPath("Saves").c_str());

    CBlockStream body;
    WriteBody(body, *this, hero);

    const plat::SLocalTime local = plat::GetLocalTime();
    const uint16_t saveTime[8] = {
        static_cast<uint16_t>(local.year),    static_cast<uint16_t>(local.month),
        static_cast<uint16_t>(local.weekday), static_cast<uint16_t>(local.day),
        static_cast<uint16_t>(local.hour),    static_cast<uint16_t>(local.minute),
        static_cast<uint16_t>(local.second),  static_cast<uint16_t>(local.millisecond)};
    uint8_t header[SAVE_HEADER_SIZE];
    WriteSaveHeader(MakeSaveHeader(description, saveTime), header);
    CMemStream file;
    bool whole =
        file.Write(header, SAVE_HEADER_SIZE) == SAVE_HEADER_SIZE && file.WriteCompressed(body, 3) != 0;
    if (whole)
    {
        // The level the game is in goes into the cache first, so the file holds it.
        m_levelCache.Write();
        whole = WriteLevelCache(file, m_levelCache);
    }
    if (!whole || !file.SaveToFile(path.c_str()))
    {
        ClientPrint("Can't save the game to file: \"%s\"", path.c_str());
        return;
    }
    INameTable* texts = g_pEngine != nullptr ? g_pEngine->m_pUserInterfaceTexts : nullptr;
    const char* saved = texts != nullptr ? texts->GetNamePtr(SAVED_TEXT_ID) : nullptr;
    if (saved != nullptr)
        ClientHistoryAddMessage(saved);
    ClientPrint("Game was saved to file: \"%s\"", path.c_str());
}

bool CGameServer::EnterFromSave(const char* name)
{
    if (!IsDigits(name, MAX_LOAD_DIGITS))
    {
        ClientPrint("Can't load \"Saves\\slot%s.sav\": no such file", TextOrEmpty(name));
        return false;
    }
    return LoadGame(static_cast<int32_t>(std::strtol(name, nullptr, 10)));
}

bool CGameServer::LoadGame(int32_t slot)
{
    ClientPrepareGameLoad(0);
    const std::string path = SlotPath(slot);
    const auto refuse = [&path](const char* reason)
    {
        ClientPrint("Can't load \"%s\": %s", path.c_str(), reason);
        return false;
    };
    CMemStream file;
    if (!file.LoadFromFile(path.c_str(), 0))
        return refuse("no such file");
    SSaveContents contents;
    std::string reason;
    if (!CheckSaveFile(file.GetData(), file.GetSize(), &reason, &contents))
        return refuse(reason.c_str());

    // Every owner reads into an object of its own; the game takes them over only
    // when all have read.
    CBlockStream payload;
    SSavedInfo info;
    bool cached = false;
    if (!FindPayload(contents.m_body, "BT_INFO ", &payload) || !ReadInfo(payload, &info))
        return refuse("damaged block BT_INFO");
    for (const SSaveCacheEntry& entry : contents.m_entries)
        cached = cached || SameLevelName(entry.m_name, info.m_level);
    if (!cached)
        return refuse("damaged block BT_INFO");

    std::unique_ptr<CScriptVariables> vars(SYS_NEW CScriptVariables);
    if (vars != nullptr)
        vars->LoadDeclarations("scripts\\dialogs_special\\tarvo_vars.scr");
    if (vars == nullptr || !FindPayload(contents.m_body, "BT_VARS ", &payload) || vars->Load(&payload) == 0)
        return refuse("damaged block BT_VARS");

    // A game saved without the block keeps the tribes the reset read.
    std::unique_ptr<CTribes> tribes;
    if (FindPayload(contents.m_body, "BT_TRIBE", &payload))
    {
        tribes.reset(SYS_NEW CTribes);
        if (tribes == nullptr || !tribes->Load(&payload))
            return refuse("damaged block BT_TRIBE");
    }
    std::unique_ptr<CDiary> diary(SYS_NEW CDiary);
    if (diary == nullptr || (FindPayload(contents.m_body, "BT_DIARY", &payload) && !diary->Load(&payload)))
        return refuse("damaged block BT_DIARY");

    CServerObject* made = CreateServerObject(OBJECT_PERSON);
    std::unique_ptr<CPerson, SReleaseObject> hero(CPerson::FromObject(made));
    if (hero == nullptr && made != nullptr)
        SReleaseObject{}(made);
    if (hero == nullptr || !FindPayload(contents.m_body, "BT_HERO ", &payload) || !hero->ReadHeroState(&payload))
        return refuse("damaged block BT_HERO");
    // The followers are read before anything is taken over, as the hero is; a
    // follower whose record is refused stays behind. None of them refills its
    // goods: the flag of the level being left does not count for them.
    const int32_t followerCount = payload.ReadLong(-1);
    if (followerCount < 0 || followerCount > ROLE_PARTY_COUNT)
        return refuse("damaged block BT_HERO");
    std::vector<std::unique_ptr<CPerson, SReleaseObject>> followers;
    const int32_t regeneration = m_level.GetRegenerationFlag();
    m_level.SetRegenerationFlag(0);
    for (int32_t i = 0; i < followerCount; ++i)
    {
        CServerObject* object = CreateServerObject(OBJECT_PERSON);
        std::unique_ptr<CPerson, SReleaseObject> follower(CPerson::FromObject(object));
        if (follower == nullptr)
        {
            if (object != nullptr)
                SReleaseObject{}(object);
            m_level.SetRegenerationFlag(regeneration);
            return refuse("damaged block BT_HERO");
        }
        try
        {
            follower->Load(&payload, SAVED_HERO_ID);
        }
        catch (const CException& error)
        {
            m_level.SetRegenerationFlag(regeneration);
            return refuse(error.GetMessage());
        }
        if (!follower->IsRefused())
            followers.push_back(std::move(follower));
    }
    m_level.SetRegenerationFlag(regeneration);

    for (const SSaveCacheEntry& entry : contents.m_entries)
    {
        auto* state = SYS_NEW CMemStream;
        if (state == nullptr)
            continue;
        state->Write(file.GetData() + entry.m_offset, entry.m_size);
        state->Seek(0, 0);
        m_levelCache.Put(entry.m_name.c_str(), state);
    }
    file.Release();
    if (cl_username != nullptr)
        cl_username->SetString(info.m_player.c_str());
    if (g_pGameClock != nullptr)
    {
        // The level counts its regeneration from the game's own time, not from
        // the time the load began at.
        g_pGameClock->SetTime(&info.m_time);
        SGameTime now{};
        g_pGameClock->GetTime(&now);
        m_level.SetRegenerationTime(now);
    }
    m_partyLevel = info.m_partyLevel;
    m_lastGlobalMapTarget[0] = info.m_target[0];
    m_lastGlobalMapTarget[1] = info.m_target[1];
    delete g_pScriptVars;
    g_pScriptVars = vars.release();
    delete g_pDiary;
    g_pDiary = diary.release();
    if (tribes != nullptr)
    {
        delete g_pTribes;
        g_pTribes = tribes.release();
    }

    m_levelCache.Restore(info.m_level.c_str(), 0);
    m_level.SetName(info.m_level.c_str());
    m_level.SetRandomLocation(info.m_randomLocation != 0 ? 1 : 0);
    hero.release()->PlaceAsHero(SAVED_HERO_ID);
    // The followers wait outside the table, as the hero does, until the client
    // that spawns takes the hero and its followers are placed beside it.
    for (auto& follower : followers)
    {
        CPerson* member = follower.release();
        member->m_leaderId = SAVED_HERO_ID;
        member->m_awaitingPlayer = 1;
        AddPartyMember(member);
    }

    if (FindPayload(contents.m_body, "BT_HSTRY", &payload))
        ClientHistoryLoad(&payload);
    return true;
}
