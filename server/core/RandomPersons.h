// The random persons of a random area: their technical names, inventory scripts
// and dialogs by name id from the three random-person tables, and the spawning of
// the counts the start information names on random free cells of the level.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/StringDB.h"

#include <cstdint>

class CGameServer;
class CGameStartInfo;

class CRandomPersons
{
  public:
    // A draw of the run-time library's generator, 0 to RANDOM_MAX; tests hand in
    // their own.
    using DrawFn = int (*)();
    static constexpr const char* TECH_NAMES = "sdb\\persons\\randomtechnames.sdb";
    static constexpr const char* INVENTORY_NAMES = "sdb\\persons\\randominvnames.sdb";
    static constexpr const char* DIALOG_NAMES = "sdb\\persons\\randomdialognames.sdb";
    // Draws of a random free cell before the first free cell in row order is taken.
    static constexpr int32_t MAX_CELL_DRAWS = 1000;

    CRandomPersons();
    ~CRandomPersons();
    CRandomPersons(const CRandomPersons&) = delete;
    CRandomPersons& operator=(const CRandomPersons&) = delete;

    // The three tables; a table that cannot be read stays empty.
    void OpenNameBases();
    // Every named count of the start information as persons of the random tribes,
    // each on a random free cell. A name the tables do not know throws, and the
    // persons made before it stay; a level without a free cell gets none.
    void Spawn(CGameServer& server, CGameStartInfo* start);
    void SetDraw(DrawFn draw) { m_draw = draw; }

    const CNameTable& TechNames() const { return m_techNames; }

  private:
    int32_t Range(int32_t lo, int32_t hi) const;
    // False when the level has no free cell in the drawing range.
    bool FindFreeCell(int32_t* x, int32_t* y) const;

    CNameTable m_techNames{8};
    CStringDB m_inventoryNames;
    CStringDB m_dialogNames;
    DrawFn m_draw;
};

// Made by the server object's Init, destroyed first of the singletons.
extern CRandomPersons* g_pRandomPersons;
