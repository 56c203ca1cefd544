// Whole sets of person and hero files from a few parameters: a person folder with
// its .pad, pictures and .prs, and a wear set of one stance with a body and one
// armor look. The demo game, the tests, the benchmark and the fuzz seeds use them.
#pragma once

#include "PersonWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every picture of a sample shares this palette, as a game's pictures do.
enum ESamplePaletteIndex : uint8_t
{
    SAMPLE_TRANSPARENT = 0, // 0xFF00FF
    SAMPLE_BODY = 1,
    SAMPLE_ARMOR = 2,
    SAMPLE_BODY_SHADOW = 3,
    SAMPLE_ARMOR_SHADOW = 4,
};
std::vector<uint32_t> SamplePalette();

using FileMap = std::map<std::string, std::string>;

struct SSampleAnimation
{
    uint32_t bit;
    uint32_t frames;
};

// The file name of an animation bit's action in a wear set ("tb_stay", "run"...),
// empty for other bits; and its directions (9 for walking and running, else 5).
std::string SampleActionName(uint32_t bit);
uint32_t SampleDirections(uint32_t bit);

struct SSampleWearSet
{
    std::string stance = "noweapon_thrw";
    uint32_t frameWidth = 8;
    uint32_t frameHeight = 8;
    std::vector<SSampleAnimation> animations = {{0x4, 1}, {0x10, 2}, {0x10000, 8}};
    // Pixels a frame of every animation, sideways and up or down (0: it cannot walk).
    float speedX = 0.0f, speedY = 0.0f;
    bool withBody = true;
    bool withArmor = true;
    std::string armorItem = "ITEM_LEATHER";
    std::string armorLook = "leather";
    // Layer of the armor in each direction (repeated when shorter than the rows).
    std::vector<uint8_t> armorLayers = {0, 3, 5, 1, 2};
    // The armor's rectangle in every cell, its origin, and the body's origin.
    SIadRect armorRect = {0, 0, 8, 8};
    int32_t armorOriginX = 0, armorOriginY = 0;
    int32_t bodyOriginX = 0, bodyOriginY = 0;
    std::vector<SCellXY> footprint = {{0, 0}, {1, 0}};
    // Raw pictures (.bmp-free .csx of plain rows) are written either way; the
    // hero script's lines:
    std::vector<std::string> heroScript = {"height: 80"};
};

// The files of the wear set, the hero's .prs and "scripts\herowear.scr" (the armor
// look under its item), by game path.
FileMap BuildSampleWearSet(const SSampleWearSet& set);

struct SSamplePerson
{
    std::string name = "orc";
    uint32_t frameWidth = 6;
    uint32_t frameHeight = 6;
    // .pad bits and frames; the pictures have 5 directions.
    std::vector<SSampleAnimation> animations = {{0x4, 1}, {0x1, 1}, {0x10, 2}, {0x400, 3}};
    std::vector<SCellXY> footprint = {{0, 0}, {0, 1}, {1, 1}};
    // Every animation's speeds in pixels a frame, sideways and up or down.
    float speedX = 1.5f;
    float speedY = 0.0f;
    std::vector<std::string> script = {"height: 64", "material_armor: \"metal\"",
                                       "material_weapon: \"metal_hack\""};
    std::vector<std::string> soundShader = {"suffer: \"orc_suffer.wav\"",
                                            "die: \"orc_die.wav\"",
                                            "moved:",
                                            "{",
                                            "step: 1",
                                            "ground: \"step.wav\"",
                                            "}"};
};
FileMap BuildSamplePerson(const SSamplePerson& person);

// The .csx picture of a grid: cells of w x h, columns x rows, each cell filled by
// fill(column, row, x, y) with a palette index.
template <typename Fill>
std::string SampleGrid(uint32_t w, uint32_t h, uint32_t columns, uint32_t rows, Fill fill);
std::string SamplePicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

template <typename Fill>
std::string SampleGrid(uint32_t w, uint32_t h, uint32_t columns, uint32_t rows, Fill fill)
{
    std::vector<uint8_t> pixels(std::size_t(w) * columns * h * rows);
    for (uint32_t y = 0; y < h * rows; ++y)
        for (uint32_t x = 0; x < w * columns; ++x)
            pixels[std::size_t(y) * w * columns + x] = fill(x / w, y / h, x % w, y % h);
    return SamplePicture(w * columns, h * rows, pixels);
}
