// datatool: writes the game's .pak archives and .sdb string tables from plain
// files, lists what an archive holds, and writes fuzz targets' seeds.
#include "DemoAllies.h"
#include "FuzzSeeds.h"
#include "ItemWriter.h"
#include "LocationWriter.h"
#include "MagicWriter.h"
#include "PakWriter.h"
#include "PersonSamples.h"
#include "SdbWriter.h"

#include "runtime/ByteReader.h"
#include "runtime/Cp1251.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Writes to stderr, so the help never mixes with the lines that list, demo-persons and fuzz-seeds
// print on stdout. Commands pass its 2 on as the exit status for wrong arguments and return 1 when
// a file can't be read, parsed or written.
int Usage()
{
    std::fprintf(stderr, "usage:\n"
                         "  datatool pak OUT.pak [--stored|--packed] NAME=FILE...\n"
                         "      members are packed unless --stored comes before them\n"
                         "  datatool sdb OUT.sdb [--plain] [--utf8] LISTING\n"
                         "      LISTING: lines of id, tab, text; --plain writes the magic and plain texts,\n"
                         "      --utf8 turns the listing's UTF-8 into Windows-1251\n"
                         "  datatool list ARCHIVE.pak\n"
                         "  datatool location OUT.lvl OUT.sef [--utf8] LISTING\n"
                         "      the block file and the settings script of a location from its listing\n"
                         "  datatool demo-persons FOLDER\n"
                         "      writes the demo person, the hero's wear set and their scripts into FOLDER\n"
                         "      and prints one NAME=FILE line per file, for datatool pak\n"
                         "  datatool itm OUT.itm DESCRIPTION\n"
                         "  datatool mdf OUT.mdf DESCRIPTION\n"
                         "      DESCRIPTION: \"key value\" lines of an item or a magic phase file\n"
                         "  datatool fuzz-seeds CORPUS\n"
                         "      writes the fuzz targets' seeds of its writers into CORPUS/<target>/\n");
    return 2;
}

// Reads every member into memory before it writes argv[2], so a bad argument or an unreadable file
// ends the command with the output untouched. An OUT.pak with nothing after it is accepted and
// hands BuildPak an empty list.
int MakePak(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::vector<SPakMember> members;
    bool packed = true;
    for (int i = 3; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--stored" || arg == "--packed")
        {
            // The switch holds until the next one: in "a=1 --stored b=2 c=3 --packed d=4" b and c
            // are stored, a and d packed.
            packed = arg == "--packed";
            continue;
        }
        // The first '=' splits the argument, so a path may contain one but a member name can't:
        // "a.scr=out/x=1.bin" gives the name a.scr and the path out/x=1.bin. A misspelt switch
        // such as "--store" has no '=' and ends in the usage text.
        std::size_t equals = arg.find('=');
        if (equals == std::string::npos || equals == 0)
            return Usage();
        SPakMember member;
        member.name = PakMemberName(arg.substr(0, equals));
        member.packed = packed;
        if (!ReadBinaryFile(arg.substr(equals + 1), member.data))
        {
            std::fprintf(stderr, "datatool: can't read %s\n", arg.substr(equals + 1).c_str());
            return 1;
        }
        members.push_back(std::move(member));
    }
    if (!WriteBinaryFile(argv[2], BuildPak(members)))
    {
        std::fprintf(stderr, "datatool: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// The switches and the listing may come in any order after OUT.sdb. The output is written only
// once the whole listing has been parsed, so a malformed line leaves an existing table as it was.
int MakeSdb(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    bool plain = false;
    bool utf8 = false;
    const char* listingPath = nullptr;
    for (int i = 3; i < argc; ++i)
    {
        // An argument that is neither switch becomes the listing's path, even if it starts with
        // dashes; a second one is wrong usage.
        if (std::strcmp(argv[i], "--plain") == 0)
            plain = true;
        else if (std::strcmp(argv[i], "--utf8") == 0)
            utf8 = true;
        else if (listingPath == nullptr)
            listingPath = argv[i];
        else
            return Usage();
    }
    std::string listing;
    // The null test has to come first, since switches alone satisfy the argument count: "sdb
    // OUT.sdb --plain" gets here without a listing and returns 1.
    if (listingPath == nullptr || !ReadBinaryFile(listingPath, listing))
    {
        std::fprintf(stderr, "datatool: can't read %s\n", listingPath ? listingPath : "(no listing)");
        return 1;
    }
    std::vector<SSdbRecord> records;
    std::string bad;
    if (!ParseSdbListing(listing, records, &bad))
    {
        std::fprintf(stderr, "datatool: %s: malformed line: %s\n", listingPath, bad.c_str());
        return 1;
    }
    // Only the texts are converted, after parsing, so a malformed line is reported in the
    // listing's own bytes. MakeLocation converts before it parses.
    if (utf8)
    {
        for (SSdbRecord& record : records)
            record.text = Utf8ToCp1251(record.text.c_str());
    }
    if (!WriteBinaryFile(argv[2], BuildSdb(records, plain)))
    {
        std::fprintf(stderr, "datatool: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// Two outputs come from one listing, so the switch and the listing start at argv[4]. Both
// structures are filled by a single parse before either file is written.
int MakeLocation(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    bool utf8 = false;
    const char* listingPath = nullptr;
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--utf8") == 0)
            utf8 = true;
        else if (listingPath == nullptr)
            listingPath = argv[i];
        else
            return Usage();
    }
    std::string listing;
    if (listingPath == nullptr || !ReadBinaryFile(listingPath, listing))
    {
        std::fprintf(stderr, "datatool: can't read %s\n", listingPath ? listingPath : "(no listing)");
        return 1;
    }
    // The conversion covers the whole listing, so all that the parser puts into lvl and sef, and
    // any line it reports as malformed, is already in Windows-1251.
    if (utf8)
        listing = Utf8ToCp1251(listing.c_str());
    SLvlFile lvl;
    SSefFile sef;
    std::string bad;
    if (!ParseLocationListing(listing, lvl, sef, &bad))
    {
        std::fprintf(stderr, "datatool: %s: malformed line: %s\n", listingPath, bad.c_str());
        return 1;
    }
    // The .sef is written only after the .lvl succeeded. The test doesn't tell which of the two
    // failed, so the message names both.
    if (!WriteBinaryFile(argv[2], BuildLvl(lvl)) || !WriteBinaryFile(argv[3], BuildSef(sef)))
    {
        std::fprintf(stderr, "datatool: can't write %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    return 0;
}

// An .itm or .mdf file from its plain-text description.
template <typename TFile>
int MakeRecordFile(int argc, char** argv, bool (*parse)(const std::string&, TFile&, std::string*),
                   std::string (*write)(const TFile&))
{
    // There are no switches here, so the count is exact: program, command, output and description.
    if (argc != 4)
        return Usage();
    std::string text;
    if (!ReadBinaryFile(argv[3], text))
    {
        std::fprintf(stderr, "datatool: can't read %s\n", argv[3]);
        return 1;
    }
    TFile file;
    std::string bad;
    // The parser and the writer come from main as a pair for the same TFile; a new record format
    // needs just such a pair and a branch there.
    if (!parse(text, file, &bad))
    {
        std::fprintf(stderr, "datatool: %s: malformed line: %s\n", argv[3], bad.c_str());
        return 1;
    }
    if (!WriteBinaryFile(argv[2], write(file)))
    {
        std::fprintf(stderr, "datatool: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// Walks the archive's directory without unpacking any member. The header is 12 bytes (magic,
// version, count), and records follow it back to back: name length, name, size, offset. A record
// with an 8-character name therefore takes 4 + 8 + 4 + 4 = 20 bytes.
int ListPak(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    std::string bytes;
    if (!ReadBinaryFile(argv[2], bytes))
    {
        std::fprintf(stderr, "datatool: can't read %s\n", argv[2]);
        return 1;
    }
    CByteReader reader(bytes.data(), bytes.size());
    uint8_t magic[4];
    uint32_t version = 0;
    uint32_t count = 0;
    // The order of the tests is the order of the fields, because each read moves the reader on.
    // Any version other than 0 is refused.
    if (!reader.ReadBytes(magic, 4) || std::memcmp(magic, "PAK ", 4) != 0 || !reader.ReadU32(version) ||
        version != 0 || !reader.ReadU32(count))
    {
        std::fprintf(stderr, "datatool: %s is not an archive\n", argv[2]);
        return 1;
    }
    // The count comes from the file and isn't checked up front: if it promises more records than
    // there are, the first read that fails ends the listing with status 1, after the lines already
    // printed.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
        // The length must be checked before the name is built, since the string is copied straight
        // from the reader's position and would otherwise run past the end of the data.
        if (!reader.ReadU32(length) || length > reader.Remaining())
            return 1;
        std::string name(reinterpret_cast<const char*>(reader.Current()), length);
        reader.Skip(length);
        if (!reader.ReadU32(size) || !reader.ReadU32(offset))
            return 1;
        uint32_t flag = offset + 4u <= bytes.size()
                            ? LoadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset)
                            : 0;
        // The directory doesn't say whether a member is packed. That comes from the u32 at the
        // member's offset, counted from the start of the file, where zero means stored. The size
        // is printed as the directory gives it.
        std::printf("%-8s %10u  %s\n", flag != 0 ? "packed" : "stored", size, name.c_str());
    }
    return 0;
}
// The demo game's persons "guard" and "bandit" with their person scripts, the hero's
// "noweapon_thrw" wear set with the "leather" look of ITEM_LEATHER_ARMOR, and the
// attack sounds.
int DemoPersons(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    // Maps a member's name in the archive to its bytes. Every part below adds to it, and nothing
    // reaches the disk until the loop at the end.
    FileMap files;
    SSamplePerson guard;
    guard.name = "guard";
    guard.frameWidth = 24;
    guard.frameHeight = 32;
    // Every state the demo's guard can reach has its animation: standing, walking
    // (up and down as well as sideways), the stance, a blow, a spell, pain and death.
    guard.animations = {{0x4, 1},  {0x1, 1},  {0x10, 4},  {0x400, 2},
                        {0x40, 4}, {0x80, 3}, {0x100, 5}, {0x10000, 6}};
    guard.speedY = 1.0f;
    guard.script = {"height: 70",
                    "material_armor: \"metal\"",
                    "material_weapon: \"metal_hack\"",
                    "distance_attack: 1",
                    "frame_apply:",
                    "{",
                    "attack_0: 4",
                    "}"};
    // The key "step" comes twice in the "moved" block, so a key alone doesn't identify a line.
    guard.soundShader = {"suffer: \"sound\\guard_suffer.wav\"",
                         "die: \"sound\\guard_die.wav\"",
                         "attack_0: \"sound\\guard_swing.wav\"",
                         "moved:",
                         "{",
                         "step: 1",
                         "step: 3",
                         "ground: \"sound\\step_ground.wav\"",
                         "grass: \"sound\\step_grass.wav\"",
                         "}"};
    // This assignment replaces the whole map, so it has to stay ahead of the other parts, which
    // add their files name by name.
    files = BuildSamplePerson(guard);
    files["scripts\\persons\\guard.scr"] = BuildPersonScript(GuardPersonScript());
    // The bandit of the town and of the road: it stands, walks, strikes, is hurt
    // and dies; it outlives a fire ball and falls to a few blows (12 life).
    SSamplePerson bandit;
    bandit.name = "bandit";
    bandit.frameWidth = 24;
    bandit.frameHeight = 32;
    // One stand and one walk serve both modes, so it draws its weapon at once.
    bandit.animations = {{0x4, 1}, {0x10, 4}, {0x80, 3}, {0x100, 5}, {0x10000, 6}};
    bandit.speedY = 1.0f;
    bandit.script = {"height: 70",          "material_armor: \"flesh\"", "material_weapon: \"hand\"",
                     "distance_attack: 1", "frame_apply:",               "{",
                     "attack_0: 4",        "}"};
    bandit.soundShader = {"suffer: \"sound\\bandit_suffer.wav\"", "die: \"sound\\bandit_die.wav\""};
    // Merged entry by entry to keep the guard's files; a name that is already in the map gets the
    // newer bytes.
    for (auto& [name, bytes] : BuildSamplePerson(bandit))
        files[name] = bytes;
    files["scripts\\persons\\bandit.scr"] = BuildPersonScript(BanditPersonScript());
    // The companion who joins the hero's party: it stands and walks in both modes
    // to keep up with its leader, strikes, is hurt and dies, with the basic script.
    SSamplePerson companion;
    companion.name = "companion";
    companion.frameWidth = 24;
    companion.frameHeight = 32;
    // These are the guard's eight entries with {0x20, 4} added.
    companion.animations = {{0x4, 1},  {0x1, 1},  {0x10, 4},  {0x20, 4},    {0x400, 2},
                            {0x40, 4}, {0x80, 3}, {0x100, 5}, {0x10000, 6}};
    companion.speedY = 1.0f;
    companion.script = {"height: 72",          "material_armor: \"flesh\"", "material_weapon: \"hand\"",
                        "distance_attack: 1", "frame_apply:",               "{",
                        "attack_0: 4",        "}"};
    companion.soundShader = {"suffer: \"sound\\companion_suffer.wav\"", "die: \"sound\\companion_die.wav\""};
    for (auto& [name, bytes] : BuildSamplePerson(companion))
        files[name] = bytes;
    // The guard and the bandit have script builders of their own; this one is made from the name
    // alone, which should match companion.name and the file name.
    files["scripts\\persons\\companion.scr"] = BuildPersonScript(BasicPersonScript("companion"));
    SSampleWearSet hero;
    hero.frameWidth = 24;
    hero.frameHeight = 32;
    // The hero stands, walks and runs in real time as in turn-based mode, draws
    // its weapon, strikes, and can be hurt and die (a player who leaves dies).
    hero.animations = {{0x1, 1},   {0x4, 1},   {0x10, 4},  {0x20, 4},     {0x80, 3},
                       {0x100, 4}, {0x200, 4}, {0x400, 2}, {0x10000, 8}};
    hero.speedX = 4.0f;
    hero.speedY = 3.0f;
    hero.armorItem = "ITEM_LEATHER_ARMOR";
    // Whether read as two corners or as a corner and a size, this stays within the 24 by 32 frame:
    // 6 + 18 = 24 and 10 + 22 = 32. Check it again when the frame size changes.
    hero.armorRect = {6, 10, 18, 22};
    hero.armorLayers = {3, 3, 1, 3, 3};
    hero.heroScript = {"height: 78", "material_weapon: \"hand\""};
    for (auto& [name, bytes] : BuildSampleWearSet(hero))
        files[name] = bytes;
    // Makes 13 rows of four sounds; the loop below then changes the second, so each row reads
    // flesh, metal, flesh, flesh. The rows must be taken by reference there, or only copies would
    // change.
    std::vector<std::vector<std::string>> apply(13, std::vector<std::string>(4, "sound\\hit_flesh.wav"));
    for (auto& row : apply)
        row[1] = "sound\\hit_metal.wav";
    files["scripts\\attack_sounds.scr"] =
        BuildAttackSounds(apply, {{"HAND", {"sound\\swing_hand.wav", "", "", ""}},
                                  {"T_SWORD", {"sound\\swing_sword.wav", "sound\\swing_sword2.wav", "", ""}},
                                  {"T_STONE", {"sound\\throw_stone.wav", "", "", ""}}});
    // The allies the console's add_ally makes.
    AddDemoAllies(files);
    const std::string folder = argv[2];
    // Member names hold backslashes and folders, so the files on disk get plain numbers instead:
    // 0.bin, 1.bin and so on in the map's order. A new member can shift the numbers, so find a
    // file by its printed line.
    int n = 0;
    for (const auto& [name, bytes] : files)
    {
        const std::string path = folder + "/" + std::to_string(n++) + ".bin";
        if (!WriteBinaryFile(path, bytes))
        {
            std::fprintf(stderr, "datatool: can't write %s\n", path.c_str());
            return 1;
        }
        // Printed only after the file was written, in the form MakePak takes. MakePak splits at
        // the first '=', so a member name must not contain one.
        std::printf("%s=%s\n", name.c_str(), path.c_str());
    }
    return 0;
}

// The item, magic and person script fuzz targets' seeds, each in its target's
// folder of the corpus.
int FuzzSeeds(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    std::vector<SFuzzSeed> seeds = ItemAndMagicFuzzSeeds();
    // The reference is not const, so that the move can take the strings out of the returned list
    // instead of copying them.
    for (SFuzzSeed& seed : PersonFuzzSeeds())
        seeds.push_back(std::move(seed));
    for (SFuzzSeed& seed : TribesFuzzSeeds())
        seeds.push_back(std::move(seed));
    for (const SFuzzSeed& seed : seeds)
    {
        // The target names the folder and the seed the file: the tribes seeds land in
        // CORPUS/tribes_fuzz/demo_block and CORPUS/tribes_fuzz/empty_block.
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / seed.target;
        std::error_code error;
        // With the error code, a failure here is reported below along with write errors instead of
        // being thrown. A folder that already exists is no error, so the command can be run again
        // on the same corpus.
        std::filesystem::create_directories(folder, error);
        const std::string path = (folder / seed.name).string();
        if (error || !WriteBinaryFile(path, seed.bytes))
        {
            std::fprintf(stderr, "datatool: can't write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
} // namespace

// Hands argc and argv on unchanged, so in every command argv[1] is the command's own name and
// argv[2] its first operand; the argument counts they check include both the program and the
// command.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    // Exceptions from any command, such as a failed allocation, become a message and status 1
    // instead of ending the program abnormally.
    try
    {
        std::string command = argv[1];
        if (command == "pak")
            return MakePak(argc, argv);
        if (command == "sdb")
            return MakeSdb(argc, argv);
        if (command == "list")
            return ListPak(argc, argv);
        if (command == "location")
            return MakeLocation(argc, argv);
        if (command == "demo-persons")
            return DemoPersons(argc, argv);
        if (command == "itm")
            return MakeRecordFile<SItmFile>(argc, argv, ParseItmDescription, WriteItm);
        if (command == "mdf")
            return MakeRecordFile<SMdfFile>(argc, argv, ParseMdfDescription, WriteMdf);
        if (command == "fuzz-seeds")
            return FuzzSeeds(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "datatool: %s\n", e.what());
        return 1;
    }
    // Every branch above returns, so only an unknown command gets here.
    return Usage();
}
