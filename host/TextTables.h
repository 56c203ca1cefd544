// The host's 26 text tables and the skill-name table: created at start-up,
// handed to both libraries through the engine table, destroyed at shut-down.
#pragma once

class CNameTable;
class CStringDB;

extern CNameTable* g_pUserInterfaceTexts;
extern CNameTable* g_pHintTexts;
extern CStringDB* g_pDialogPhrases;
extern CStringDB* g_pMaterialNames;
extern CStringDB* g_pDynamicLitNames;
extern CStringDB* g_pRandomLitNames;
extern CNameTable* g_pSingleQuestTech;
extern CNameTable* g_pSingleQuestLit;
extern CNameTable* g_pHistoryDesc;
extern CNameTable* g_pHistoryLit;
extern CNameTable* g_pCitiesTech;
extern CNameTable* g_pCitiesLit;
extern CNameTable* g_pRolePerksDesc;
extern CNameTable* g_pRolePerks;
extern CNameTable* g_pGmLocTech;
extern CNameTable* g_pGmLocLit;
extern CNameTable* g_pGmRegVis;
extern CNameTable* g_pStatisticsTech;
extern CNameTable* g_pStatisticsLit;
extern CNameTable* g_pStatisticsDesc;
extern CNameTable* g_pItemTechName;
extern CNameTable* g_pItemLitNames;
extern CNameTable* g_pItemDescriptions;
extern CNameTable* g_pItemDescParts;
extern CNameTable* g_pRecipeAlchemy;
extern CNameTable* g_pRecipeSmith;
extern CNameTable* g_pSkillNames;

constexpr int TEXT_TABLE_COUNT = 26;

// Creates the tables in their order (the tables of a group are all made before
// any of them loads) and loads each from its file; a file that does not load
// leaves its table empty. Throws CException when a table cannot be made, or when
// a file holds a text that is too long.
void CreateTextTables();
// The dynamic and the random literary person names: they go first at shut-down.
void DeleteLiteraryNameTables();
// The other 24, late at shut-down.
void DeleteTextTables();

// The 27 skill names, "SKILL_GODSMAG" 0 to "SKILL_TACTIC" 26.
void CreateSkillNames();
void DeleteSkillNames();

// The resource file of a table, by its place 1 to 26; null outside.
const char* TextTableFile(int number);
