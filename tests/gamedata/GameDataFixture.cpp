// The game-data tests' surroundings.
#include "GameDataFixture.h"

#include "CountingManager.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "tools/datatool/SdbWriter.h"

namespace gdtest
{
namespace
{
// Every record, table and sprite block comes from the memory manager.
class CGameDataEnvironment : public ::testing::Environment
{
  public:
    // googletest calls this before the first test and TearDown after the last, so all fixtures in
    // the run share one manager.
    void SetUp() override { g_pMemoryManager = &m_manager; }
    void TearDown() override { g_pMemoryManager = nullptr; }

  private:
    CCountingManager m_manager;
};
::testing::Environment* const s_environment = ::testing::AddGlobalTestEnvironment(new CGameDataEnvironment);
} // namespace

// The old file system is saved in the initializer list, before the body replaces the global.
CGameDataTest::CGameDataTest() : m_previousFs(g_pFileSystem)
{
    g_pFileSystem = &m_fs;
    m_client.m_pSound = &m_sound;
    // The link holds addresses, here of a member, so the destructor has to clear it before
    // m_client goes away.
    SetHostLink(SHostLink{nullptr, &m_client, &kFormat});
    m_pRegistry = new CNameRegistry;
    g_pNameRegistry = m_pRegistry;
}

CGameDataTest::~CGameDataTest()
{
    // The global is cleared before the delete, so it never points at a freed registry.
    g_pNameRegistry = nullptr;
    delete m_pRegistry;
    SetHostLink(SHostLink{});
    g_pFileSystem = m_previousFs;
}

void CGameDataTest::AddFiles(const FileMap& files)
{
    for (const auto& [name, bytes] : files)
        m_fs.Add(name, bytes);
}

void CGameDataTest::AddTechNames(const std::string& path,
                                 const std::vector<std::pair<uint32_t, std::string>>& names)
{
    std::vector<SSdbRecord> records;
    for (const auto& [id, text] : names)
        records.push_back(SSdbRecord{id, text});
    m_fs.Add(path, BuildSdb(records, true));
}

std::string CGameDataTest::FileBytes(const std::string& name)
{
    int handle = m_fs.Open(name.c_str(), 0);
    if (handle == 0)
        return "";
    std::string bytes(m_fs.GetSize(handle), '\0');
    m_fs.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), handle);
    m_fs.Close(&handle);
    return bytes;
}

std::string CGameDataTest::SoundName(int32_t handle) const
{
    // A handle is taken as a position in m_names, which fits handles given out in order; after
    // ReleaseAll none resolves.
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_sound.m_names.size())
        return "";
    return m_sound.m_names[static_cast<std::size_t>(handle)];
}

uint32_t PixelAt(const CSprite* sprite, uint32_t x, uint32_t y)
{
    // Out-of-range coordinates and a null sprite also give NONE, so a test cannot tell them from a
    // transparent pixel.
    if (sprite == nullptr || x >= sprite->m_width || y >= sprite->m_height)
        return NONE;
    uint8_t index = 0;
    if (sprite->m_state == SPRITE_RAW)
        index = sprite->m_pPixels[std::size_t(y) * sprite->m_width + x];
    else if (sprite->m_state == SPRITE_RLE)
    {
        // The row starts out fully transparent, so a pixel the decoder does not write comes back
        // as NONE.
        std::vector<uint8_t> row(sprite->m_width, sprite->TransparentIndex());
        DecodeRowSpan(sprite->m_pRowOffsets[y], row.data(), 0, 0, sprite->m_width);
        index = row[x];
    }
    else
        return NONE;
    if (index == sprite->TransparentIndex())
        return NONE;
    return sprite->m_pPalette[index];
}
} // namespace gdtest
