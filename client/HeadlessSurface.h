// The headless client's screen: a 640 x 480 surface of 16-bit pixels in the format
// the client reports, onto which sprites are drawn the way the real client draws
// them, so the drawing operations can be followed end to end.
#pragma once

#include "runtime/Sprite.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

struct SHeadlessSurface
{
    static constexpr int32_t WIDTH = 640;
    static constexpr int32_t HEIGHT = 480;

    uint16_t m_pixels[WIDTH * HEIGHT];
    SSurfaceDesc m_desc; // the whole screen

    // Inline, so that a program holding the library's surface can clear it too.
    void Clear(uint16_t colour) { std::fill(std::begin(m_pixels), std::end(m_pixels), colour); }
    uint16_t At(int32_t x, int32_t y) const { return m_pixels[y * WIDTH + x]; }
};

// What HeadlessDrawSprite does, in this order.
enum EHeadlessDraw : uint32_t
{
    HEADLESS_DRAW_PICTURE = 1,   // the picture, transparent pixels left out
    HEADLESS_DRAW_HALF = 2,      // at half size, picture and outline alike
    HEADLESS_DRAW_OUTLINE = 4,   // its outline in the colour
    HEADLESS_DRAW_SMOOTH = 8,    // its edges smoothed
    HEADLESS_DRAW_MIRRORED = 16, // smoothing for a picture drawn mirrored
};

using PFN_GetHeadlessSurface = SHeadlessSurface* (*)();
using PFN_HeadlessDrawSprite = void (*)(CSprite* sprite, int32_t x, int32_t y, const SRect* source,
                                        uint32_t flags, uint16_t colour);

extern "C" SHeadlessSurface* GetHeadlessSurface();
extern "C" void HeadlessDrawSprite(CSprite* sprite, int32_t x, int32_t y, const SRect* source, uint32_t flags,
                                   uint16_t colour);
