// The headless client's 16-bit screen and the sprite draws onto it.
#include "client/HeadlessSurface.h"

#include "client/HeadlessServices.h"

namespace
{
SHeadlessSurface& Surface()
{
    static SHeadlessSurface* s_surface = []
    {
        static SHeadlessSurface surface;
        surface.m_desc = SSurfaceDesc{0,
                                      0,
                                      SHeadlessSurface::WIDTH,
                                      SHeadlessSurface::HEIGHT,
                                      surface.m_pixels,
                                      SHeadlessSurface::WIDTH * 2};
        surface.Clear(0);
        return &surface;
    }();
    return *s_surface;
}
} // namespace

extern "C" __attribute__((visibility("default"))) SHeadlessSurface* GetHeadlessSurface()
{
    return &Surface();
}

// The picture comes from the client's own copy of the sprite code; the outline and
// the smoothing go through the sprite's table, to the code of whoever made it.
extern "C" __attribute__((visibility("default"))) void HeadlessDrawSprite(CSprite* sprite, int32_t x,
                                                                          int32_t y, const SRect* source,
                                                                          uint32_t flags, uint16_t colour)
{
    if (sprite == nullptr)
        return;
    SHeadlessSurface& surface = Surface();
    const bool half = (flags & HEADLESS_DRAW_HALF) != 0;
    RecordEvent("DrawSprite %s %d %d %u", sprite->m_description, x, y, flags);
    if (flags & HEADLESS_DRAW_PICTURE)
    {
        if (half)
            sprite->DrawHalfToSurface(&surface.m_desc, x, y, source, 1);
        else
            sprite->DrawToSurface(&surface.m_desc, x, y, source, 1);
    }
    if (flags & HEADLESS_DRAW_OUTLINE)
    {
        if (half)
            sprite->DrawOutlineHalf(&surface.m_desc, x, y, source, colour);
        else
            sprite->DrawOutline(&surface.m_desc, x, y, source, colour);
    }
    if (flags & HEADLESS_DRAW_SMOOTH)
        sprite->SmoothEdges(&surface.m_desc, x, y, source, (flags & HEADLESS_DRAW_MIRRORED) != 0);
}
