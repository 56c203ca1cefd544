// Writes the seed corpora of the item and magic fuzz targets from our writers when
// TH_WRITE_FUZZ_SEEDS names the corpus folder (fuzz/corpus); otherwise skipped.
#include "tools/datatool/ItemWriter.h"
#include "tools/datatool/MagicWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
void Seed(const std::string& root, const std::string& target, const std::string& name,
          const std::string& bytes)
{
    std::string folder = root + "/" + target;
    mkdir(folder.c_str(), 0777);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << folder << "/" << name;
}
} // namespace

TEST(FuzzSeeds, WriteTheItemAndMagicCorpora)
{
    const char* root = std::getenv("TH_WRITE_FUZZ_SEEDS");
    if (root == nullptr || *root == '\0')
        GTEST_SKIP() << "TH_WRITE_FUZZ_SEEDS not set";

    SItmFile sword;
    sword.pictureA = "a.bmp";
    sword.text = "text";
    sword.flags = 0x10;
    sword.shotEffect = "shot";
    sword.typeWords = {1, 2, 3, 4, 5, 6};
    sword.specials = {{1, 2, 0x202, 3, 4}, {5, 6, 2, 7, 0}};
    Seed(root, "itm_fuzz", "sword_v4", WriteItm(sword));
    SItmFile potion;
    potion.version = 1;
    potion.type = 19;
    Seed(root, "itm_fuzz", "potion_v1", WriteItm(potion));
    SItmFile crosier = sword;
    crosier.version = 3;
    crosier.type = 6;
    crosier.pictureA.clear();
    crosier.typeWords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Seed(root, "itm_fuzz", "crosier_v3", WriteItm(crosier));

    SMdfFile mdf;
    mdf.time = 1000;
    SMdfItem item;
    item.first = "a.bmp";
    item.second = "b.csx";
    item.segments = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    mdf.phases[0].items = {item, item};
    mdf.phases[3].items = {item};
    Seed(root, "mdf_fuzz", "two_phases", WriteMdf(mdf));
    Seed(root, "mdf_fuzz", "empty_phases", WriteMdf(SMdfFile{}));

    SMagicScriptEntry entry;
    entry.name = "fz";
    entry.keys = {{"time_apply", "10"},
                  {"play_mode", "\"SIMPLE\""},
                  {"school", "\"DARK\""},
                  {"type_flags", "FMT_TARGET_ENEMY | FMT_HEALING"},
                  {"speed_correcting", "150"}};
    entry.specials = {{"IDSPEC_LUCK", 1, 2, 3, 4, "SPECF_TIME_DAY | SPECF_VALUE_REPLACE"}};
    Seed(root, "magic_script_fuzz", "magic", std::string(1, '\0') + WriteMagicScript({entry}));
    Seed(root, "magic_script_fuzz", "schools",
         std::string(1, '\1') + WriteMagicSchools({{"DARK", {"x", "fz"}}}));

    Seed(root, "item_class_fuzz", "class_list",
         WriteSpecialsScript(
             {{"IDSPEC_LUCK", true, {{"SPECF_TIME_DAY"}, {"SPECF_VALUE_REPLACE", "-", "1", "2.5"}}}},
             {{"T_SWORD", {"IDSPEC_LUCK", "IDSPEC_RAGE"}}}));
    Seed(root, "item_class_fuzz", "class_values",
         WriteInitScript({{10, {"a", "b", "c", "d"}}}, {{"IDSPEC_LUCK", "Luck", "of luck", "lucky"}}));
}
