// The seed corpora of the item, magic, person script and tribes fuzz targets, made
// by the data tool's own writers: each seed is the target's folder, a file name and
// its bytes.
#pragma once

#include <string>
#include <vector>

struct SFuzzSeed
{
    std::string target; // the fuzz target, its corpus folder's name
    std::string name;
    std::string bytes;
};

// Seeds of itm_fuzz, mdf_fuzz, magic_script_fuzz and item_class_fuzz.
std::vector<SFuzzSeed> ItemAndMagicFuzzSeeds();
// Seeds of person_script_fuzz.
std::vector<SFuzzSeed> PersonFuzzSeeds();
// The saved blocks among the seeds of tribes_fuzz.
std::vector<SFuzzSeed> TribesFuzzSeeds();
