// The host's game start mailbox: what the client library puts in for the next
// start of play in an area, kept until Server has acted on it.
#pragma once

#include "runtime/api/GameStartInfo.h"
#include "runtime/api/Records.h"

#include <cstdint>

class CHostStartInfo final : public CGameStartInfo
{
  public:
    CHostStartInfo();
    ~CHostStartInfo() override;
    CHostStartInfo(const CHostStartInfo&) = delete;
    CHostStartInfo& operator=(const CHostStartInfo&) = delete;

    int32_t GetTime(SGameTime* out) override;
    void ClearValid() override;
    void GetTransitionTarget(int32_t out[2]) override;
    void SetTransitionTarget(const int32_t target[2]) override;
    void SetHostile(int32_t hostile) override;
    void SetRandomArea(int32_t random) override;
    void SetAreaName(const char* name) override;
    void AddNamedCount(const char* name, int32_t count) override;
    void SetTime(const SGameTime* time) override;
    const char* GetAreaName() override;
    int32_t GetNamedCountCount() override;
    int32_t GetNamedCountValue(int32_t index) override;
    int32_t IsHostile() override;
    int32_t IsRandomArea() override;
    const char* GetNamedCountName(int32_t index) override;
    void Reset() override;

  private:
    int32_t m_bValid;
    int32_t m_bHostile;
    char m_areaName[AREA_NAME_SIZE];
    int32_t m_personCount;
    char m_personNames[MAX_NAMED_COUNTS][PERSON_NAME_SIZE];
    int32_t m_personCounts[MAX_NAMED_COUNTS];
    SGameTime m_startTime;
    int32_t m_bRandomArea;
    int32_t m_transitionTarget[2];
};

// Made at start-up, deleted at shut-down; the libraries reach it through the
// engine table.
extern CHostStartInfo* g_pStartInfo;
