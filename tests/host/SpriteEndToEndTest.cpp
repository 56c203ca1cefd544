// A picture of the demo game folder loaded by the host through its file system,
// with the pixel format the client library reports, then drawn by the client
// library on its screen: outline and smoothing go through the sprite's table into
// the host's code, the plain and half-size pictures through the client's own copy.
#include "HostFixtures.h"
#include "TestSupport.h"
#include "client/HeadlessSurface.h"
#include "host/FileSystem.h"
#include "platform/Module.h"
#include "runtime/api/ClientApi.h"

#include <gtest/gtest.h>

namespace
{
class SpriteEndToEndTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string root = __FILE__;
        root = root.substr(0, root.rfind("/tests/host/"));
        ASSERT_NO_FATAL_FAILURE(m_folder.Enter(root + "/demo"));
        m_fs = new CFileSystem;
        m_fs->AddPakDirectory("Data");
        g_pFileSystem = m_fs;

        m_client = plat::LoadModule((testing_support::BinaryFolder() + "/Client.so").c_str());
        ASSERT_NE(m_client, nullptr) << plat::LastModuleError();
        auto getApi = reinterpret_cast<PFN_GetClientAPI>(plat::GetModuleSymbol(m_client, "GetClientAPI"));
        m_draw =
            reinterpret_cast<PFN_HeadlessDrawSprite>(plat::GetModuleSymbol(m_client, "HeadlessDrawSprite"));
        auto getSurface =
            reinterpret_cast<PFN_GetHeadlessSurface>(plat::GetModuleSymbol(m_client, "GetHeadlessSurface"));
        ASSERT_TRUE(getApi != nullptr && m_draw != nullptr && getSurface != nullptr);
        m_engine.m_pMemoryManager = g_pMemoryManager;
        m_engine.m_pFileSystem = g_pFileSystem;
        getApi(&m_engine, &m_table);
        m_table.m_pfnInit();
        ASSERT_NE(m_engine.m_pPixelFormat, nullptr);
        m_format = *m_engine.m_pPixelFormat;
        m_surface = getSurface();
    }
    void TearDown() override
    {
        if (m_table.m_pfnShutdown != nullptr)
            m_table.m_pfnShutdown();
        if (m_client != nullptr)
            plat::FreeModule(m_client);
        delete m_fs;
        g_pFileSystem = nullptr;
        m_folder.Leave();
    }

    int Count(uint16_t colour) const
    {
        int n = 0;
        for (uint16_t pixel : m_surface->m_pixels)
            n += pixel == colour;
        return n;
    }

    testing_support::CGameFolder m_folder;
    CFileSystem* m_fs = nullptr;
    plat::ModuleHandle m_client = nullptr;
    SEngineApi m_engine{};
    SClientApi m_table{};
    SPixelFormat m_format{};
    PFN_HeadlessDrawSprite m_draw = nullptr;
    SHeadlessSurface* m_surface = nullptr;
};

TEST_F(SpriteEndToEndTest, ClientDrawsAPictureTheHostLoaded)
{
    CSprite crest;
    ASSERT_EQ(crest.Load("sprites\\crest", &m_format, 0xFF00FF, 1), 0u);
    ASSERT_EQ(crest.m_state, SPRITE_RLE);
    const uint16_t background = 0x0841, outline = 0xFFE0;

    m_surface->Clear(background);
    m_draw(&crest, 200, 100, nullptr, HEADLESS_DRAW_PICTURE | HEADLESS_DRAW_OUTLINE | HEADLESS_DRAW_SMOOTH,
           outline);
    const uint16_t gold = CSprite::ConvertColor(&m_format, 0xE0B030);
    EXPECT_EQ(m_surface->At(224, 122), gold); // the middle of the cross
    EXPECT_EQ(m_surface->At(200, 100), background);
    EXPECT_GT(Count(outline), 60); // smoothing blends some of them
    int outside = 0;
    for (int32_t y = 0; y < SHeadlessSurface::HEIGHT; ++y)
        for (int32_t x = 0; x < SHeadlessSurface::WIDTH; ++x)
            outside += (x < 199 || x > 248 || y < 100 || y >= 156) && m_surface->At(x, y) != background;
    EXPECT_EQ(outside, 0);

    // At half size the client's copy decodes the rows with the host's manager.
    m_surface->Clear(background);
    m_draw(&crest, 0, 0, nullptr, HEADLESS_DRAW_PICTURE | HEADLESS_DRAW_HALF | HEADLESS_DRAW_OUTLINE,
           outline);
    EXPECT_EQ(crest.m_state, SPRITE_RAW);
    EXPECT_EQ(m_surface->At(12, 11), gold);
    EXPECT_GT(Count(outline), 40);
}
} // namespace
