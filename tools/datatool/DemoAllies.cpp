// The demo's three allies: each stands and walks in both modes to keep up with
// the hero it follows, wanders round its cell, strikes, is hurt and dies.
#include "DemoAllies.h"

#include <string>

namespace
{
void AddAlly(FileMap& files, const std::string& techName, const std::string& resource, uint32_t height,
             const std::string& armor)
{
    SSamplePerson person;
    person.name = resource;
    person.frameWidth = 24;
    person.frameHeight = 32;
    person.animations = {{0x4, 1},  {0x1, 1},  {0x10, 4},  {0x20, 4},   {0x400, 2},
                         {0x40, 4}, {0x80, 3}, {0x100, 5}, {0x10000, 6}};
    person.speedY = 1.0f;
    person.script = {"height: " + std::to_string(height),
                     "material_armor: \"" + armor + "\"",
                     "material_weapon: \"hand\"",
                     "distance_attack: 1",
                     "frame_apply:",
                     "{",
                     "attack_0: 4",
                     "}"};
    person.soundShader = {"suffer: \"sound\\" + resource + "_suffer.wav\"",
                          "die: \"sound\\" + resource + "_die.wav\""};
    for (auto& [name, bytes] : BuildSamplePerson(person))
        files[name] = bytes;
    files["scripts\\persons\\" + techName + ".scr"] = BuildPersonScript(BasicPersonScript(resource));
}
} // namespace

void AddDemoAllies(FileMap& files)
{
    AddAlly(files, "L0.M2_Grom", "warrior", 76, "metal");
    AddAlly(files, "L0.M7_Umran", "mage", 70, "flesh");
    AddAlly(files, "L0.A40_Sheep1", "sheep", 40, "flesh");
}
