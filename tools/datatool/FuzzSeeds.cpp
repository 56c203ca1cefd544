// The item and magic fuzz targets' seeds: a version 4, 3 and 1 item file, phase
// files with and without items, a magic script and a school list behind the
// target's selector byte, and the two item class scripts.
#include "FuzzSeeds.h"

#include "ItemWriter.h"
#include "MagicWriter.h"

std::vector<SFuzzSeed> ItemAndMagicFuzzSeeds()
{
    std::vector<SFuzzSeed> seeds;

    SItmFile sword;
    sword.pictureA = "a.bmp";
    sword.text = "text";
    sword.flags = 0x10;
    sword.shotEffect = "shot";
    sword.typeWords = {1, 2, 3, 4, 5, 6};
    sword.specials = {{1, 2, 0x202, 3, 4}, {5, 6, 2, 7, 0}};
    seeds.push_back({"itm_fuzz", "sword_v4", WriteItm(sword)});
    SItmFile potion;
    potion.version = 1;
    potion.type = 19;
    seeds.push_back({"itm_fuzz", "potion_v1", WriteItm(potion)});
    SItmFile crosier = sword;
    crosier.version = 3;
    crosier.type = 6;
    crosier.pictureA.clear();
    crosier.typeWords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    seeds.push_back({"itm_fuzz", "crosier_v3", WriteItm(crosier)});

    SMdfFile mdf;
    mdf.time = 1000;
    SMdfItem item;
    item.first = "a.bmp";
    item.second = "b.csx";
    item.segments = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    mdf.phases[0].items = {item, item};
    mdf.phases[3].items = {item};
    seeds.push_back({"mdf_fuzz", "two_phases", WriteMdf(mdf)});
    seeds.push_back({"mdf_fuzz", "empty_phases", WriteMdf(SMdfFile{})});

    SMagicScriptEntry entry;
    entry.name = "fz";
    entry.keys = {{"time_apply", "10"},
                  {"play_mode", "\"SIMPLE\""},
                  {"school", "\"DARK\""},
                  {"type_flags", "FMT_TARGET_ENEMY | FMT_HEALING"},
                  {"speed_correcting", "150"}};
    entry.specials = {{"IDSPEC_LUCK", 1, 2, 3, 4, "SPECF_TIME_DAY | SPECF_VALUE_REPLACE"}};
    // The target's first byte chooses the script: 0 the magic list, 1 the schools.
    seeds.push_back({"magic_script_fuzz", "magic", std::string(1, '\0') + WriteMagicScript({entry})});
    seeds.push_back(
        {"magic_script_fuzz", "schools", std::string(1, '\1') + WriteMagicSchools({{"DARK", {"x", "fz"}}})});

    seeds.push_back(
        {"item_class_fuzz", "class_list",
         WriteSpecialsScript(
             {{"IDSPEC_LUCK", true, {{"SPECF_TIME_DAY"}, {"SPECF_VALUE_REPLACE", "-", "1", "2.5"}}}},
             {{"T_SWORD", {"IDSPEC_LUCK", "IDSPEC_RAGE"}}})});
    seeds.push_back(
        {"item_class_fuzz", "class_values",
         WriteInitScript({{10, {"a", "b", "c", "d"}}}, {{"IDSPEC_LUCK", "Luck", "of luck", "lucky"}})});
    return seeds;
}
