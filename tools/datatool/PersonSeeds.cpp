// The person script fuzz target's seeds: the demo guard's script, the guard's
// placement record as it stands behind "name:", and scripts of the fixed keys with
// each block alone.
#include "FuzzSeeds.h"

#include "LocationWriter.h"
#include "PersonWriter.h"

std::vector<SFuzzSeed> PersonFuzzSeeds()
{
    std::vector<SFuzzSeed> seeds;
    seeds.push_back({"person_script_fuzz", "guard_script", BuildPersonScript(GuardPersonScript())});

    // The settings writer's record, cut to what follows "name: ".
    SSefFile sef;
    sef.pack = "fz";
    sef.persons = {
        SSefEntry{"guard", {{"position", "5 4"}, {"direction", "\"LEFT\""}, {"tribe", "\"guards\""}}}};
    const std::string text = BuildSef(sef);
    const std::string::size_type from = text.find("name: ") + 6;
    const std::string::size_type to = text.find("\t}\n", from) + 3;
    seeds.push_back({"person_script_fuzz", "guard_placement", text.substr(from, to - from)});

    const std::vector<SPersonScriptEntry> blocks = {
        {"reputation_delta:", {"-3"}, false},
        {"regeneration:", {"life: 5"}},
        {"weapon:", {"level_offset 2", "ITEM_SWORD_SHORT 1 5", "ITEM_AXE 0 9"}},
        {"skills:", {"SKILL_WPN_SWORD 40", "SKILL_ATHLETIC 20"}},
        {"magic:", {"fireball 1 2", "heal_light 3 4"}},
        {"ai:", {"battle_magic_use: 35", "life_escape: 10", "life_healing: 30"}},
        {"trade_panel:", {"change: 1", "repair: 1", "charging: 0", "identification: 1", "take_off_curse: 1"}},
    };
    for (const SPersonScriptEntry& block : blocks)
    {
        SPersonScript script = BasicPersonScript("guard");
        script.entries = {block};
        std::string name = block.key.substr(0, block.key.size() - 1) + "_alone";
        seeds.push_back({"person_script_fuzz", name, BuildPersonScript(script)});
    }
    return seeds;
}
