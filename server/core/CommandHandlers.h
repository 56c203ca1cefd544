// The handlers of the server's console commands, by topic: the hero's cheats and
// spells (CheatCommands.cpp), persons (PersonCommands.cpp), the game and its
// level (GameCommands.cpp). ServerCommands.cpp registers them in its table.
#pragma once

class CArgList;

namespace servercmd
{
// CheatCommands.cpp
void Give(CArgList* args);
void Money(CArgList* args);
void AddExp(CArgList* args);
void God(CArgList* args);
void AllSkill(CArgList* args);
void UseAllMagic(CArgList* args);

// PersonCommands.cpp
void SetRoute(CArgList* args);
void AttachToPerson(CArgList* args);
void DistanceAttack(CArgList* args);
void AddAlly(CArgList* args);
void AddPerson(CArgList* args);
void DelPerson(CArgList* args);
void KillPerson(CArgList* args);

// GameCommands.cpp
void FireStart(CArgList* args);
void FireStop(CArgList* args);
void SetTbMode(CArgList* args);
void GameSave(CArgList* args);
void SetSpeed(CArgList* args);
void CacheAllDialogs(CArgList* args);
void Transition(CArgList* args);
} // namespace servercmd
