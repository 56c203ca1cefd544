// The join download: the steps a newly accepted client asks for one after the
// other, each filling its reliable data up to a limit and naming the next step.
#include "net/NameRegistry.h"
#include "net/NetServer.h"
#include "net/SvcMessages.h"
#include "runtime/Allocation.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/LocationMap.h"

#include <cstring>

namespace
{
// Both limits are compared with the fill of the whole reliable buffer, so data queued there
// earlier counts as well. They are tested between items, not within one, so a step can end above
// its limit by part of its last item and the command line after it.
constexpr int SMALL_STEP_LIMIT = 4096;
constexpr int LARGE_STEP_LIMIT = 7992;

// The host's location, through the engine table; empty before binding.
const char* LocationName()
{
    const SEngineApi* engine = GetHostLink().pEngineApi;
    if (engine == nullptr || engine->m_pLocation == nullptr)
        return "";
    const char* name = engine->m_pLocation->GetName();
    // The result goes straight into a string write, so a null name is turned into an empty string
    // here.
    return name != nullptr ? name : "";
}
} // namespace

// Starts the download, or starts it over, by giving the client the current spawn count, its own
// number and the first fetch command. Only a connection in CONN_CONNECTED is answered, so a client
// that has already spawned is not sent back to the beginning.
void CNetServer::SendGameStatus()
{
    if (m_pCl == nullptr || m_pCl->m_connState != CONN_CONNECTED)
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    WriteSvcGameStatus(msg, m_spawnCount, ClientNumber(m_pCl), LocationName());
    // The spawn count travels in each fetch command and comes back as the client's first argument,
    // which is how FetchStart recognises a request made for another spawn.
    WriteSvcStuffText(msg, FormatTemp("cmd fetch_sync_svars %d 0", m_spawnCount));
}

// The gate shared by the fetch steps. True means that m_pCl is set and connected and that *start
// holds the requested index; on false *start is untouched and the caller must return at once.
bool CNetServer::FetchStart(const char* trace, CArgList* args, int* start)
{
    if (m_pCl == nullptr || args->m_count < 2)
        return false;
    HostPrint("   %s %d %d", trace, args->GetInt(0), args->GetInt(1));
    if (m_pCl->m_connState != CONN_CONNECTED)
        return false;
    // With m_spawnCount at 7, the request "fetch_sounds 6 40" gets no sounds: the answer is "cmd
    // fetch_sync_svars 7 0", so the download begins again at its first step.
    if (args->GetInt(0) != m_spawnCount)
    {
        SendGameStatus();
        return false;
    }
    *start = args->GetInt(1);
    return true;
}

void CNetServer::FetchSyncCVars(CArgList* args)
{
    int start = 0;
    if (!FetchStart("FetchSyncCVars", args, &start))
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    SText260 name;
    SText260 value;
    // From here on i is the first variable not yet sent, so it can be handed back as the index to
    // resume from.
    int i = start;
    if (msg.m_curSize < SMALL_STEP_LIMIT)
    {
        while (g_pNameRegistry != nullptr && g_pNameRegistry->GetSyncedVar(i, &name, &value))
        {
            WriteSvcSyncCVar(msg, name.c_str(), value.c_str());
            ++i;
            // Testing after the write means that a step which found room sends at least one
            // variable if any is left, so the download moves forward.
            if (msg.m_curSize >= SMALL_STEP_LIMIT)
                break;
        }
    }
    // A full buffer, or a limit reached with variables left: the same step again.
    if (g_pNameRegistry != nullptr && g_pNameRegistry->GetSyncedVar(i, &name, &value))
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_sync_svars %d %d", m_spawnCount, i));
    else
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_sounds %d 0", m_spawnCount));
}

void CNetServer::FetchSounds(CArgList* args)
{
    int start = 0;
    if (!FetchStart("FetchSounds", args, &start))
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    SText260 text;
    int i = start;
    if (msg.m_curSize < SMALL_STEP_LIMIT)
    {
        while (g_pNameRegistry != nullptr && g_pNameRegistry->GetSoundText(i, &text))
        {
            WriteSvcSoundString(msg, text.c_str());
            ++i;
            if (msg.m_curSize >= SMALL_STEP_LIMIT)
                break;
        }
    }
    // The probe only asks whether entry i exists. Its text is written by the next request, which
    // starts at i.
    if (g_pNameRegistry != nullptr && g_pNameRegistry->GetSoundText(i, &text))
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_sounds %d %d", m_spawnCount, i));
    else
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_baselines %d 0", m_spawnCount));
}

void CNetServer::FetchBaselines(CArgList* args)
{
    int start = 0;
    if (!FetchStart("FetchBaselines", args, &start))
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    // -1 is the end; any other number outside the table ends the step as well.
    int n = start < 0 || start >= m_objectBaselines.m_capacity ? -1 : start;
    // No room at all: the requested number is kept, so the client asks for the same slot again.
    if (msg.m_curSize >= SMALL_STEP_LIMIT)
        n = start;
    else
    {
        while (n != -1)
        {
            if (m_objectBaselines.Has(n))
                WriteBaseline(&m_objectBaselines.m_pStates[n], &msg);
            int next = -1;
            // The table has gaps, so the next used slot is looked up before the limit is tested.
            // With slots 0, 3 and 9 used and the limit reached after 3, n is 9 and the next
            // request starts there; with nothing behind 3, n is -1 and the step is finished.
            for (int k = n + 1; k < m_objectBaselines.m_capacity; ++k)
            {
                if (m_objectBaselines.Has(k))
                {
                    next = k;
                    break;
                }
            }
            n = next;
            if (msg.m_curSize >= SMALL_STEP_LIMIT)
                break;
        }
    }
    if (n != -1)
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_baselines %d %d", m_spawnCount, n));
    else
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_itembaselines %d 0", m_spawnCount));
}

void CNetServer::FetchItemBaselines(CArgList* args)
{
    int start = 0;
    if (!FetchStart("FetchItemBaselines", args, &start))
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    IGameServer* game = Game();
    // The time goes out ahead of the first items only; requests that resume at a later index skip
    // it.
    if (start == 0 && game != nullptr)
    {
        game->ForceGameTimeSync();
        if (game->GetGameTimeSync(nullptr) != 0)
        {
            // Room for 16 bytes, as the server object may write that many.
            alignas(SGameTimeSync) uint8_t record[16] = {};
            if (game->GetGameTimeSync(reinterpret_cast<SGameTimeSync*>(record)) != 0)
                WriteSvcGameTimeSync(msg, *reinterpret_cast<SGameTimeSync*>(record));
        }
    }
    const int capacity = static_cast<int>(m_itemBaselines.GetCapacity());
    int i = start < 0 || start >= capacity ? -1 : start;
    if (msg.m_curSize >= LARGE_STEP_LIMIT)
        i = start;
    else
    {
        while (i != -1)
        {
            if (m_itemBaselines.IsUsed(static_cast<uint32_t>(i)))
                WriteSvcSpawnItemBaseline(msg, m_itemBaselines.GetObject(static_cast<uint32_t>(i)));
            // A result of -1 ends both the loop and the step; any other number is the index to
            // resume from.
            i = m_itemBaselines.FindNextUsed(i + 1);
            if (msg.m_curSize >= LARGE_STEP_LIMIT)
                break;
        }
    }
    if (i != -1)
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_itembaselines %d %d", m_spawnCount, i));
    else
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_questbaselines %d 0", m_spawnCount));
}

void CNetServer::FetchQuestsBaselines(CArgList* args)
{
    int start = 0;
    if (!FetchStart("FetchQuestsBaselines", args, &start))
        return;
    CMsgBuffer& msg = m_pCl->m_channel.m_message;
    IGameServer* game = Game();
    if (start == 0)
    {
        // The table is filled afresh when the list is asked for from its beginning. Requests with
        // a later start read on from the stored entries without asking the server object again.
        m_questBaselines.ClearAll();
        int n = game != nullptr ? game->GetQuestBaselines(nullptr) : 0;
        if (n > 0)
        {
            auto* block =
                static_cast<SDiaryQuest*>(SysAlloc(sizeof(SDiaryQuest) * static_cast<std::size_t>(n)));
            if (block != nullptr)
            {
                int k = game->GetQuestBaselines(block);
                // The second call may report another number than the first; no more than the n
                // entries the block was sized for are used.
                if (k > n)
                    k = n;
                for (int j = 0; j < k; ++j)
                    m_questBaselines.SetObject(static_cast<uint32_t>(j), block[j]);
                SysFree(block);
            }
        }
    }
    const int capacity = static_cast<int>(m_questBaselines.GetCapacity());
    int i = start < 0 || start >= capacity ? -1 : start;
    if (msg.m_curSize >= LARGE_STEP_LIMIT)
        i = start;
    else
    {
        while (i != -1)
        {
            if (m_questBaselines.IsUsed(static_cast<uint32_t>(i)))
                WriteSvcSpawnQuestBaseline(msg, m_questBaselines.GetObject(static_cast<uint32_t>(i)));
            i = m_questBaselines.FindNextUsed(i + 1);
            if (msg.m_curSize >= LARGE_STEP_LIMIT)
                break;
        }
    }
    // The closing line differs from the others: it has no "cmd" in front and carries the client's
    // number where a start index would be.
    if (i != -1)
        WriteSvcStuffText(msg, FormatTemp("cmd fetch_questbaselines %d %d", m_spawnCount, i));
    else
        WriteSvcStuffText(msg, FormatTemp("load_all %d %d", m_spawnCount, ClientNumber(m_pCl)));
}
