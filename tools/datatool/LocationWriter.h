// Our writers of a location's block file (.lvl) and settings script (.sef), for the
// demo game's data and the tests. Every field is written as the file layout gives
// it; the override fields write broken files on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t LVL_CURRENT_VERSION = 0x10003;

struct SLvlCell
{
    uint32_t words[4] = {}; // word 0 is the flags
    int16_t values[4] = {};
};

struct SLvlMdsc
{
    int32_t word0 = 0, word1 = 0, x = 0, y = 0;
};

// An object or animated-object description; the older layout has no name and
// writes the reserved word.
struct SLvlObject
{
    uint32_t flags = 0, value = 0, reserved = 0;
    int32_t x = 0, y = 0;
    std::string name;
};

struct SLvlTrigger
{
    uint32_t reserved = 0;
    int32_t bitmap = 0, x = 0, y = 0;
    std::string name;
};

struct SLvlGroup
{
    std::string name;
    std::vector<std::pair<int16_t, int16_t>> cells;
    int64_t countField = -1; // written instead of the cell count when not negative
};

struct SLvlDoor
{
    std::string texts[6]; // in file order: 1 the name, 4 the blocked cell group
};

// One table block: written when present, with its records in order.
template <typename T> struct SLvlTable
{
    bool present = false;
    std::vector<T> records;
    int64_t countField = -1; // written instead of the record count when not negative

    void Add(const T& record)
    {
        present = true;
        records.push_back(record);
    }
};

struct SLvlFile
{
    std::optional<uint32_t> version = LVL_CURRENT_VERSION; // none: no BLK_LVER
    std::optional<std::pair<int32_t, int32_t>> mapSize;    // BLK_MPSZ
    bool hasGrid = true;
    int32_t columns = 0, rows = 0;
    std::vector<SLvlCell> cells; // column by column; missing cells are written as zeros
    int64_t columnsField = -1, rowsField = -1;
    int64_t gridCellsWritten = -1; // cells written instead of columns x rows
    SLvlTable<SLvlMdsc> mdsc;
    SLvlTable<SLvlObject> sdsc;
    SLvlTable<SLvlObject> adsc;
    SLvlTable<SLvlTrigger> tdsc;
    SLvlTable<SLvlGroup> groups;            // BLK_CGRP, written in either layout when present
    std::optional<std::string> environment; // BLK_SENV payload
    SLvlTable<SLvlDoor> doors;
    // Raw blocks written first, as they stand (tag of 8 characters, payload).
    std::vector<std::pair<std::string, std::string>> extraBlocks;
};

std::string BuildLvl(const SLvlFile& file);

struct SSefEntry
{
    std::string name;
    // Key and value as written: quoted values carry their quotes.
    std::vector<std::pair<std::string, std::string>> keys;
};

struct SSefEntrance
{
    std::string name;
    int32_t x = 0, y = 0;
    std::string direction = "DOWN";
};

struct SSefGroup
{
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> cells;
};

struct SSefFile
{
    std::optional<std::string> version = std::string("1"); // none: no "version:"
    std::string pack;
    bool quotePack = true;
    std::optional<int32_t> internalLocation, exitToGlobalmap, weather;
    // The host's keys behind the sections instead of before them.
    bool keysBehindSections = false;
    std::vector<SSefEntry> persons, triggers, doors;
    // Persons in a "persons:" section of their own behind the doors, then triggers
    // in a "triggers:" section behind them: the objects before them keep their ids
    // when a level gains a person or a zone.
    std::vector<SSefEntry> appendedPersons;
    std::vector<SSefEntry> appendedTriggers;
    std::vector<SSefEntrance> entrances;
    std::vector<SSefGroup> groups;
};

std::string BuildSef(const SSefFile& file);

// A location from a listing, one statement a line ('#' begins a comment):
//   version V | mapsize W H | grid COLUMNS ROWS | cell X Y FLAGS [W1 W2 W3 V0 V1 V2 V3]
//   mdsc W0 W1 X Y | sdsc FLAGS VALUE X Y NAME | adsc FLAGS VALUE X Y NAME
//   trigger BITMAP X Y NAME | group NAME X Y [X Y]... | door T1 T2 T3 T4 T5 T6
//   environment TEXT
//   pack NAME | internal N | exit N | weather N
//   person NAME [KEY VALUE]... | trigger_entry NAME [KEY VALUE]... | door_entry NAME [KEY VALUE]...
//   appended_person NAME [KEY VALUE]... (a person read after the doors)
//   appended_trigger NAME [KEY VALUE]... (a trigger read after the appended persons)
//   entrance NAME X Y DIRECTION | cell_group NAME X Y [X Y]...
// Words are split at blanks; a word in double or single quotes may hold blanks, and
// single quotes may hold double quotes. Values of entry keys are written without
// their listing quotes: '"LEFT"' writes "LEFT", '5 4' writes 5 4. False with the line in *error on a
// malformed line.
bool ParseLocationListing(const std::string& listing, SLvlFile& lvl, SSefFile& sef, std::string* error);
