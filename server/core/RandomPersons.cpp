// The random persons of a random area and their three tables.
#include "server/core/RandomPersons.h"

#include "runtime/Random.h"
#include "server/core/ServerHelpers.h"

CRandomPersons* g_pRandomPersons = nullptr;

CRandomPersons::CRandomPersons() : m_draw(&Random) {}

CRandomPersons::~CRandomPersons() = default;

void CRandomPersons::OpenNameBases()
{
    m_techNames.LoadSDB(TECH_NAMES);
    m_inventoryNames.Load(INVENTORY_NAMES);
    m_dialogNames.Load(DIALOG_NAMES);
}

void CRandomPersons::Spawn(CGameServer&, CGameStartInfo*) {}

int32_t CRandomPersons::Range(int32_t lo, int32_t hi) const
{
    return RandomRangeDraws(lo, hi) ? RandomRangeOf(lo, hi, m_draw()) : lo;
}

bool CRandomPersons::FindFreeCell(int32_t*, int32_t*) const
{
    return false;
}
