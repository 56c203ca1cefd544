// The sample person and wear set.
#include "PersonSamples.h"

#include "SpriteWriter.h"

namespace
{
// Turns a few parameters into complete sets of game files, held in a map from game path to file
// bytes. Both set builders walk the animation list once: an animation adds its bit to the mask and
// an entry to the .pad or .had, and its pictures are drawn by SampleGrid, which hands the pixels
// to SamplePicture for the palette and the row coding. Entries and pictures take their sizes and
// frame counts from the same parameters, so they agree. The files that cover all animations are
// built after the loop, when mask, entries and layouts are complete.
struct SAction
{
    uint32_t bit;
    const char* name;
};
const SAction kActions[] = {{0x1, "rt_stay"},   {0x2, "rt_fun"},      {0x4, "tb_stay"},   {0x8, "tb_fun"},
                            {0x10, "tb_go"},    {0x20, "rt_go"},      {0x80, "suffer"},   {0x100, "die"},
                            {0x200, "run"},     {0x400, "ss_attack"}, {0x10000, "hits0"}, {0x20000, "hits1"},
                            {0x40000, "hits2"}, {0x80000, "hits3"}};
// A person's own state names differ from the wear set's only for slot 6.
const SAction kPersonStates[] = {{0x40, "cast"}};

// The person's own table is searched first, then the wear set's: 0x40 gives "cast" here but an
// empty name from SampleActionName, and 0x4 gives "tb_stay" from both.
std::string PersonStateName(uint32_t bit)
{
    for (const SAction& a : kPersonStates)
        if (a.bit == bit)
            return a.name;
    return SampleActionName(bit);
}

// True in the middle of a cell, which leaves a transparent border. In an 8 x 8 cell x and y run
// from 2 to 5, in a 6 x 6 cell from 1 to 4. Below 4 pixels the quarter rounds down to 0 and there
// is no border.
bool Inside(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    return x >= w / 4 && x < w - w / 4 && y >= h / 4 && y < h - h / 4;
}
} // namespace

std::vector<uint32_t> SamplePalette()
{
    return {0xFF00FF, 0xC08040, 0x4080C0, 0x202020, 0x102040};
}

std::string SampleActionName(uint32_t bit)
{
    for (const SAction& a : kActions)
        if (a.bit == bit)
            return a.name;
    // The set builders put this name straight into a path, so their animation bits have to be in
    // the tables.
    return std::string();
}

uint32_t SampleDirections(uint32_t bit)
{
    // The whole value is compared, so pass one bit at a time: a mask of several bits gets 5.
    return bit == 0x10 || bit == 0x20 || bit == 0x200 ? 9 : 5;
}

std::string SamplePicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    testing_support::SCsxPicture picture;
    picture.palette = SamplePalette();
    // Has to be the colour of palette entry SAMPLE_TRANSPARENT: the rows mark transparent pixels
    // by index, the header names the colour.
    picture.transparentColour = 0xFF00FF;
    picture.width = width;
    picture.height = height;
    // The width must be set by now, because the pixels are cut into rows by it.
    testing_support::AddRunRows(picture, pixels, SAMPLE_TRANSPARENT);
    return testing_support::WriteCsx(picture);
}

FileMap BuildSampleWearSet(const SSampleWearSet& set)
{
    FileMap files;
    const std::string root = "wear\\" + set.stance + "\\";
    const uint32_t W = set.frameWidth, H = set.frameHeight;
    SPadFile had;
    had.footprint = set.footprint;
    std::vector<SIadEntry> layouts;
    for (const SSampleAnimation& anim : set.animations)
    {
        const std::string action = SampleActionName(anim.bit);
        const uint32_t D = SampleDirections(anim.bit), F = anim.frames;
        // The mask is written as it stands and not derived from the entries, so both are filled
        // here from the same bit.
        had.mask |= anim.bit;
        SAnimEntry entry;
        entry.key = anim.bit;
        entry.frameCount = F;
        entry.frameWidth = W;
        entry.frameHeight = H;
        entry.shadowWidth = W;
        entry.shadowHeight = H;
        entry.originX = set.bodyOriginX;
        entry.originY = set.bodyOriginY;
        entry.speedX = set.speedX;
        entry.speedY = set.speedY;
        // Filler of eight bytes whatever the frame count. The shadow data stays empty, so its size
        // word is 0.
        entry.frameData = std::string(8, '\x11');
        had.entries.push_back(entry);
        if (set.withBody)
        {
            // A column of the grid is a frame and a row is a direction.
            files[root + "animation\\" + action + ".csx"] =
                SampleGrid(W, H, F, D,
                           [&](uint32_t, uint32_t, uint32_t x, uint32_t y)
                           { return Inside(x, y, W, H) ? SAMPLE_BODY : SAMPLE_TRANSPARENT; });
            // Shadows have 2 * D - 2 rows: 8 for 5 directions, 16 for 9.
            files[root + "shadows\\" + action + ".csx"] =
                SampleGrid(W, H, F, 2 * D - 2,
                           [&](uint32_t, uint32_t, uint32_t x, uint32_t y)
                           { return Inside(x, y, W, H) ? SAMPLE_BODY_SHADOW : SAMPLE_TRANSPARENT; });
        }
        // The .had entry and the body pictures are already stored; what follows belongs to the
        // armor alone.
        if (!set.withArmor)
            continue;
        SIadEntry layout;
        layout.key = anim.bit;
        layout.cellWidth = W;
        layout.cellHeight = H;
        layout.originX = set.armorOriginX;
        layout.originY = set.armorOriginY;
        // One rectangle for each cell of the picture: "hits0" with 5 directions and 8 frames gets
        // 40, and its shadows 8 * 8 = 64.
        layout.rects.assign(std::size_t(D) * F, set.armorRect);
        layout.shadowCellWidth = W;
        layout.shadowCellHeight = H;
        layout.shadowRects.assign(std::size_t(2 * D - 2) * F, set.armorRect);
        layouts.push_back(layout);
        const std::string look = root + "armor\\" + set.armorLook + "\\";
        files[look + "animation\\" + action + ".csx"] =
            SampleGrid(W, H, F, D, [](uint32_t, uint32_t, uint32_t, uint32_t) { return SAMPLE_ARMOR; });
        files[look + "shadows\\" + action + ".csx"] = SampleGrid(
            W, H, F, 2 * D - 2, [](uint32_t, uint32_t, uint32_t, uint32_t) { return SAMPLE_ARMOR_SHADOW; });
        std::vector<std::vector<uint8_t>> rows(D, std::vector<uint8_t>(F));
        // All frames of a direction share one layer. The default five layers over 9 directions
        // give 0 3 5 1 2 0 3 5 1. The test for an empty list also keeps the remainder from
        // dividing by zero.
        for (uint32_t d = 0; d < D; ++d)
            for (uint32_t f = 0; f < F; ++f)
                rows[d][f] = set.armorLayers.empty() ? 0 : set.armorLayers[d % set.armorLayers.size()];
        files[root + "seq\\" + action + "_armor.seq"] = BuildSeq(rows);
    }
    // Written even without a body, since it carries the footprint and the body's origin; withBody
    // leaves out the pictures only.
    files[root + set.stance + ".had"] = BuildHad(had);
    if (set.withArmor)
        files[root + "armor\\" + set.armorLook + "\\" + set.armorLook + ".iad"] = BuildIad(layouts);
    files["scripts\\persons_res\\hero.prs"] = BuildPrs(SPrsScript{set.heroScript, {"die: \"hero_die.wav\""}});
    // The group's stance is left empty, so BuildHeroWear writes only the look's name on the group
    // line.
    files["scripts\\herowear.scr"] =
        BuildHeroWear({SWearCategory{"armor", {SWearGroup{set.armorLook, "", {set.armorItem}}}}});
    return files;
}

FileMap BuildSamplePerson(const SSamplePerson& person)
{
    FileMap files;
    const std::string root = "persons\\" + person.name + "\\";
    const uint32_t W = person.frameWidth, H = person.frameHeight;
    SPadFile pad;
    pad.footprint = person.footprint;
    for (const SSampleAnimation& anim : person.animations)
    {
        pad.mask |= anim.bit;
        SAnimEntry entry;
        entry.key = anim.bit;
        entry.frameCount = anim.frames;
        entry.frameWidth = W;
        entry.frameHeight = H;
        entry.shadowWidth = W;
        entry.shadowHeight = H;
        entry.speedX = person.speedX;
        entry.speedY = person.speedY;
        // Filler again: six bytes each, so both size words are 6.
        entry.frameData = "frames";
        entry.shadowData = "shadow";
        pad.entries.push_back(entry);
        const std::string state = PersonStateName(anim.bit);
        // A person has 5 rows for walking too, so SampleDirections is not asked here.
        files[root + "animation\\" + state + ".csx"] =
            SampleGrid(W, H, anim.frames, 5,
                       [&](uint32_t, uint32_t, uint32_t x, uint32_t y)
                       { return Inside(x, y, W, H) ? SAMPLE_BODY : SAMPLE_TRANSPARENT; });
        // 8 rows, the wear set's 2 * D - 2 for 5 directions.
        files[root + "shadows\\" + state + ".csx"] =
            SampleGrid(W, H, anim.frames, 8,
                       [&](uint32_t, uint32_t, uint32_t x, uint32_t y)
                       { return Inside(x, y, W, H) ? SAMPLE_BODY_SHADOW : SAMPLE_TRANSPARENT; });
    }
    files[root + person.name + ".pad"] = BuildPad(pad);
    files["scripts\\persons_res\\" + person.name + ".prs"] =
        BuildPrs(SPrsScript{person.script, person.soundShader});
    return files;
}
