// Drawing a 256 x 256 run-length sprite and its outline onto a 640 x 480 16-bit
// surface, against a plain per-pixel copy of the same pixels through the palette.
// The last benchmark times all three in one loop and reports each against the copy.
#include "host/DefaultAllocator.h"
#include "runtime/Sprite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int SIZE = 256;
constexpr int SURFACE_WIDTH = 640;
constexpr int SURFACE_HEIGHT = 480;
const SPixelFormat FORMAT_565 = {11, 0x1f, 5, 0x3f, 0, 0x1f};

// A figure of the kind the game draws: an opaque disc with bands of colour and a
// few holes, on a transparent background.
struct SScene
{
    SScene()
    {
        if (g_pMemoryManager == nullptr)
            CreateDefaultAllocator();
        std::vector<uint32_t> palette(256);
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 53 % 256);
        palette[0] = 0xFF00FF;
        sprite.Create(SIZE, SIZE, 256, palette.data(), 256, 0xFF00FF);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
            {
                double dx = x - SIZE / 2 + 0.5, dy = y - SIZE / 2 + 0.5;
                double r = std::sqrt(dx * dx + dy * dy);
                bool hole = std::fmod(r, 40.0) < 3.0 && x % 16 < 8;
                uint8_t v = r < SIZE / 2 - 4 && !hole ? uint8_t(1 + (x / 6 + y / 9) % 200) : 0;
                sprite.m_pPixels[y * SIZE + x] = v;
                raw[y * SIZE + x] = v;
            }
        sprite.SetColorMasks(&FORMAT_565);
        sprite.Compress();
        surface = SSurfaceDesc{0, 0, SURFACE_WIDTH, SURFACE_HEIGHT, pixels.data(), SURFACE_WIDTH * 2};
    }

    // The same pixels, one at a time, transparent ones left out.
    void PlainCopy()
    {
        const uint16_t* palette = sprite.m_pPalette16;
        const uint8_t key = sprite.TransparentIndex();
        for (int y = 0; y < SIZE; ++y)
        {
            uint16_t* out = pixels.data() + (Y + y) * SURFACE_WIDTH + X;
            const uint8_t* in = raw.data() + y * SIZE;
            for (int x = 0; x < SIZE; ++x)
                if (in[x] != key)
                    out[x] = palette[in[x]];
        }
    }

    static constexpr int X = 192;
    static constexpr int Y = 112;
    CSprite sprite;
    std::vector<uint8_t> raw = std::vector<uint8_t>(SIZE * SIZE);
    std::vector<uint16_t> pixels = std::vector<uint16_t>(SURFACE_WIDTH * SURFACE_HEIGHT, 0x1234);
    SSurfaceDesc surface{};
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

void BM_DrawRunLength(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
    {
        scene.sprite.DrawToSurface(&scene.surface, SScene::X, SScene::Y, nullptr, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRunLength);

void BM_Outline(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
    {
        scene.sprite.DrawOutline(&scene.surface, SScene::X, SScene::Y, nullptr, 0xFFE0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Outline);

void BM_PlainCopy(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
    {
        scene.PlainCopy();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy);

// All three in the same loop, each timed on its own: the draw and the outline are
// each set against the plain copy of the same pixels.
void BM_DrawAndOutlineOverPlainCopy(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    SScene& scene = Scene();
    Clock::duration draw{}, outline{}, copy{};
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        scene.sprite.DrawToSurface(&scene.surface, SScene::X, SScene::Y, nullptr, 1);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        scene.sprite.DrawOutline(&scene.surface, SScene::X, SScene::Y, nullptr, 0xFFE0);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        scene.PlainCopy();
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        draw += t1 - t0;
        outline += t2 - t1;
        copy += t3 - t2;
    }
    double n = double(state.iterations());
    auto us = [&](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / n; };
    state.counters["draw_us"] = us(draw);
    state.counters["outline_us"] = us(outline);
    state.counters["copy_us"] = us(copy);
    // The goals: the draw at most the copy's time, the outline at most 1.2 times it.
    state.counters["draw_over_copy"] = us(draw) / us(copy);
    state.counters["outline_over_copy"] = us(outline) / us(copy);
}
BENCHMARK(BM_DrawAndOutlineOverPlainCopy);
} // namespace
