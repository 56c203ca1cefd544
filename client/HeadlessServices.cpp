// The headless client's user interface, sound, environment, history and message objects.
#include "client/HeadlessServices.h"
#include "client/HeadlessWait.h"

#include "platform/Terminal.h"
#include "runtime/ByteReader.h"
#include "runtime/Cp1251.h"
#include "runtime/MemStream.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Client objects that write down the calls they receive instead of drawing or playing, all into
// one record shared by the whole library. RecordEvent appends a line per call and trims the list
// when it is full. PrintConsoleLine shows text on the terminal after offering it to a pending
// headless_wait. Sound loading also keeps names by handle, which headless_person reads back. The
// record is created on first use, so callers depend on no initialization order.
SHeadlessRecord& Record()
{
    static SHeadlessRecord record;
    return record;
}

void RecordEvent(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A game in play records calls every frame: the oldest half goes once the
    // record is full, so a long run keeps its recent calls in bounded memory.
    std::vector<std::string>& events = Record().m_events;
    // At 8192 entries the first 4096 go and the new one makes 4097. An entry's index plus
    // m_eventsDropped is its number in the whole run.
    if (events.size() >= MAX_RECORDED_EVENTS)
    {
        events.erase(events.begin(), events.begin() + MAX_RECORDED_EVENTS / 2);
        Record().m_eventsDropped += MAX_RECORDED_EVENTS / 2;
    }
    events.emplace_back(text);
}

void PrintConsoleLine(const char* text)
{
    HeadlessWaitSaw(text);
    std::string line = Cp1251ToUtf8(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    plat::WriteTerminal(line.c_str());
}

void CHeadlessUi::ShowScreen(int32_t screen, int32_t argument)
{
    RecordEvent("ShowScreen %d %d", screen, argument);
}

int32_t CHeadlessSound::LoadSound(const char* name, int32_t forced)
{
    auto& sounds = Record().m_sounds;
    // With three names stored, an unforced load gets handle 3. Forcing 10 then grows the list to
    // 11 with empty names between, and the next unforced load gets 11.
    int32_t handle = forced >= 0 ? forced : static_cast<int32_t>(sounds.size());
    // Checked before the resize, so a large forced handle cannot grow the list past 65536 names.
    if (handle > 65535)
        return -1;
    if (sounds.size() <= static_cast<std::size_t>(handle))
        sounds.resize(static_cast<std::size_t>(handle) + 1);
    sounds[static_cast<std::size_t>(handle)] = name ? name : "";
    RecordEvent("LoadSound %s %d", name ? name : "", handle);
    return handle;
}

void CHeadlessSound::ReleaseAll()
{
    Record().m_sounds.clear();
    RecordEvent("ReleaseAllSounds");
}

int32_t CHeadlessSound::LoadSoundEx(const char* name, int32_t a, int32_t b, int32_t c, int32_t d)
{
    RecordEvent("LoadSoundEx %s %d %d %d %d", name ? name : "", a, b, c, d);
    // Leaves two events, its own and the one of LoadSound.
    return LoadSound(name, -1);
}

void CHeadlessSound::Release(int32_t* handle)
{
    if (handle != nullptr)
    {
        // The name stays in the list, so the released handle is not given out again before
        // ReleaseAll.
        RecordEvent("ReleaseSound %d", *handle);
        *handle = -1;
    }
}

void CHeadlessEnvironment::Load(CBlockStream* stream)
{
    // The payload's first word shows where the host left the stream.
    uint32_t first = 0;
    // At least four bytes must remain, or 0 is recorded. The word is read in place and the
    // stream's position does not move.
    if (stream != nullptr && stream->GetData() != nullptr && stream->GetPosition() <= stream->GetSize() &&
        stream->GetSize() - stream->GetPosition() >= 4)
        first = LoadU32(stream->GetData() + stream->GetPosition());
    RecordEvent("EnvironmentLoad %u", first);
}

void CHeadlessEnvironment::Clear()
{
    RecordEvent("EnvironmentClear");
}

void CHeadlessHistory::Load(CBlockStream*)
{
    RecordEvent("HistoryLoad");
}

void CHeadlessHistory::Save(CBlockStream*)
{
    RecordEvent("HistorySave");
}

void CHeadlessHistory::AddMessage(const char* text, int32_t kind)
{
    RecordEvent("HistoryMessage %d %s", kind, text ? text : "");
}

void CHeadlessMessages::ShowMessage(const char* title, const char* text, int32_t kind)
{
    RecordEvent("MessageBox %d %s: %s", kind, title ? title : "", text ? text : "");
    std::string line = std::string("[") + (title ? title : "") + "] " + (text ? text : "");
    PrintConsoleLine(line.c_str());
}
