// The text tables of start-up: which file each reads, its kind, its group and
// the order in which shut-down destroys it.
#include "host/TextTables.h"

#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/NameTable.h"
#include "runtime/StringDB.h"
#include "runtime/api/RoleWords.h"

// Creates, loads and destroys the text tables from one list, kTables, whose rows hold the
// addresses of the globals below. CreateTextTables walks the list in runs of equal group, and
// Construct and Load do the work for one row. Shut-down takes two calls, DeleteLiteraryNameTables
// for two rows and DeleteTextTables for the others. A global is null before its table is made and
// again after it is deleted. The skill names have no file: they are filled from kSkillNames and
// have a create and delete pair of their own.
CNameTable* g_pUserInterfaceTexts = nullptr;
CNameTable* g_pHintTexts = nullptr;
CStringDB* g_pDialogPhrases = nullptr;
CStringDB* g_pMaterialNames = nullptr;
CStringDB* g_pDynamicLitNames = nullptr;
CStringDB* g_pRandomLitNames = nullptr;
CNameTable* g_pSingleQuestTech = nullptr;
CNameTable* g_pSingleQuestLit = nullptr;
CNameTable* g_pHistoryDesc = nullptr;
CNameTable* g_pHistoryLit = nullptr;
CNameTable* g_pCitiesTech = nullptr;
CNameTable* g_pCitiesLit = nullptr;
CNameTable* g_pRolePerksDesc = nullptr;
CNameTable* g_pRolePerks = nullptr;
CNameTable* g_pGmLocTech = nullptr;
CNameTable* g_pGmLocLit = nullptr;
CNameTable* g_pGmRegVis = nullptr;
CNameTable* g_pStatisticsTech = nullptr;
CNameTable* g_pStatisticsLit = nullptr;
CNameTable* g_pStatisticsDesc = nullptr;
CNameTable* g_pItemTechName = nullptr;
CNameTable* g_pItemLitNames = nullptr;
CNameTable* g_pItemDescriptions = nullptr;
CNameTable* g_pItemDescParts = nullptr;
CNameTable* g_pRecipeAlchemy = nullptr;
CNameTable* g_pRecipeSmith = nullptr;
CNameTable* g_pSkillNames = nullptr;

namespace
{
// One table: a name table or a string table (exactly one of the two is set).
struct STextTable
{
    const char* file;
    // The address of the global, not its value: the row is constant, yet Construct and Delete
    // change the pointer through it.
    CNameTable** nameTable;
    CStringDB** stringDb;
    // Group 0 is no group: each such table is created and loaded by itself.
    int group; // tables of one group are all created before the first loads
};

// The position of a row matters. DeleteLiteraryNameTables uses indices 4 and 5, while
// kLateDeleteOrder and TextTableFile count from 1, so moving a row means changing them too. Rows
// of one group must stay adjacent, or they form separate runs.
const STextTable kTables[TEXT_TABLE_COUNT] = {
    {"sdb\\user_interface.sdb", &g_pUserInterfaceTexts, nullptr, 0},
    {"sdb\\hints.sdb", &g_pHintTexts, nullptr, 0},
    {"sdb\\dialogs\\dialogsphrases.sdb", nullptr, &g_pDialogPhrases, 0},
    {"sdb\\items\\materials.sdb", nullptr, &g_pMaterialNames, 0},
    {"sdb\\persons\\dynamiclitnames.sdb", nullptr, &g_pDynamicLitNames, 1},
    {"sdb\\persons\\randomlitnames.sdb", nullptr, &g_pRandomLitNames, 1},
    {"sdb\\diary\\single_quest_tech.sdb", &g_pSingleQuestTech, nullptr, 0},
    {"sdb\\diary\\single_quest_lit.sdb", &g_pSingleQuestLit, nullptr, 0},
    {"sdb\\diary\\history_desc.sdb", &g_pHistoryDesc, nullptr, 0},
    {"sdb\\diary\\history_lit.sdb", &g_pHistoryLit, nullptr, 0},
    {"sdb\\diary\\cities_tech.sdb", &g_pCitiesTech, nullptr, 0},
    {"sdb\\diary\\cities_lit.sdb", &g_pCitiesLit, nullptr, 0},
    {"sdb\\diary\\role_perks_desc.sdb", &g_pRolePerksDesc, nullptr, 0},
    {"sdb\\diary\\role_perks.sdb", &g_pRolePerks, nullptr, 0},
    {"sdb\\globalmap\\gm_loc_tech.sdb", &g_pGmLocTech, nullptr, 0},
    {"sdb\\globalmap\\gm_loc_lit.sdb", &g_pGmLocLit, nullptr, 0},
    {"sdb\\globalmap\\gm_reg_vis.sdb", &g_pGmRegVis, nullptr, 0},
    {"sdb\\diary\\statistics_tech.sdb", &g_pStatisticsTech, nullptr, 2},
    {"sdb\\diary\\statistics_lit.sdb", &g_pStatisticsLit, nullptr, 2},
    {"sdb\\diary\\statistics_desc.sdb", &g_pStatisticsDesc, nullptr, 2},
    {"sdb\\items\\tech_names.sdb", &g_pItemTechName, nullptr, 3},
    {"sdb\\items\\lit_names.sdb", &g_pItemLitNames, nullptr, 3},
    {"sdb\\items\\descriptions.sdb", &g_pItemDescriptions, nullptr, 3},
    {"sdb\\items\\itemdescparts.sdb", &g_pItemDescParts, nullptr, 3},
    {"sdb\\skills\\recipe_alchemy.sdb", &g_pRecipeAlchemy, nullptr, 4},
    {"sdb\\skills\\recipe_smith.sdb", &g_pRecipeSmith, nullptr, 4},
};

// Shut-down destroys the 24 other tables in this order of their places.
const int kLateDeleteOrder[24] = {7,  8,  11, 12, 9, 10, 15, 16, 17, 14, 13, 18,
                                  19, 20, 25, 26, 1, 2,  3,  4,  21, 22, 23, 24};

void Construct(const STextTable& table)
{
    if (table.nameTable != nullptr)
        *table.nameTable = SYS_NEW CNameTable(8);
    else
        *table.stringDb = SYS_NEW CStringDB;
    // Reads back the global that was just set; both pointer kinds become void* so that one test
    // serves them.
    if ((table.nameTable != nullptr ? static_cast<void*>(*table.nameTable) : *table.stringDb) == nullptr)
        throw CException(FormatTemp("Out of memory: can't create the text table %s", table.file));
}

void Load(const STextTable& table)
{
    // A file that does not load leaves its table empty; start-up goes on.
    if (table.nameTable != nullptr)
        (*table.nameTable)->LoadSDB(table.file);
    else
        (*table.stringDb)->Load(table.file);
}

// Nulling the global lets this run again, or run for a table that was never made because start-up
// threw: deleting null does nothing.
void Delete(const STextTable& table)
{
    if (table.nameTable != nullptr)
    {
        delete *table.nameTable;
        *table.nameTable = nullptr;
    }
    else
    {
        delete *table.stringDb;
        *table.stringDb = nullptr;
    }
}
} // namespace

void CreateTextTables()
{
    for (int first = 0; first < TEXT_TABLE_COUNT;)
    {
        int end = first + 1;
        // Without this test the neighbouring rows of group 0 would merge into one run. From index
        // 17 the scan takes the three rows of group 2 and stops at 20.
        if (kTables[first].group != 0)
        {
            while (end < TEXT_TABLE_COUNT && kTables[end].group == kTables[first].group)
                ++end;
        }
        for (int i = first; i < end; ++i)
            Construct(kTables[i]);
        // A second loop, so that the globals of the whole run are set before the first file of the
        // run is read.
        for (int i = first; i < end; ++i)
            Load(kTables[i]);
        first = end;
    }
}

void DeleteLiteraryNameTables()
{
    Delete(kTables[4]);
    Delete(kTables[5]);
}

void DeleteTextTables()
{
    // The numbers count from 1: the first, 7, is kTables[6]. Numbers 5 and 6 are absent because
    // DeleteLiteraryNameTables handles them.
    for (int number : kLateDeleteOrder)
        Delete(kTables[number - 1]);
}

void CreateSkillNames()
{
    g_pSkillNames = SYS_NEW CNameTable(8);
    if (g_pSkillNames == nullptr)
        throw CException("Out of memory: can't create the skill names");
    // The id stored with a name is its index in kSkillNames, so reordering that array renumbers
    // the skills.
    for (uint32_t id = 0; id < SKILL_COUNT; ++id)
        g_pSkillNames->Add(kSkillNames[id], id);
}

void DeleteSkillNames()
{
    delete g_pSkillNames;
    g_pSkillNames = nullptr;
}

const char* TextTableFile(int number)
{
    // Both ends are tested before the index is formed: 0 and 27 give null, 26 gives the last row.
    return number >= 1 && number <= TEXT_TABLE_COUNT ? kTables[number - 1].file : nullptr;
}
