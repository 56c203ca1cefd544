// The end of a chapter that a script starts: a titles screen for the first
// client, then another map or the end of the game once the client says the
// titles are over.
#pragma once

#include <cstdint>

class CClientSlots;

class CEndSequence
{
  public:
    explicit CEndSequence(CClientSlots& clients) : m_clients(clients) {}

    // Both need client 0 with a person; otherwise nothing happens.
    void StartTitlesThenMap(int32_t titlesId, const char* mapName, const char* entranceName);
    void StartTitlesThenFinish(int32_t titlesId, int32_t finishCode);
    void Reset();
    void OnTitlesDone();

    int32_t IsActive() const { return m_active; }
    int32_t GetFinishCode() const { return m_finishCode; }
    const char* GetMap() const { return m_nextMap; }
    const char* GetEntrance() const { return m_nextEntrance; }

  private:
    // Pauses the game and asks client 0 for the titles; false without its person.
    bool ShowTitles(int32_t titlesId);

    CClientSlots& m_clients;
    int32_t m_active = 0;
    int32_t m_finishCode = -1;
    char m_nextMap[260] = {};
    char m_nextEntrance[260] = {};
};
