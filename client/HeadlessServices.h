// The headless client's objects behind the client table: nothing is drawn or
// played; every call is recorded and the ones a person would notice are printed.
#pragma once

#include "client/HeadlessRecord.h"
#include "runtime/api/ClientApi.h"

SHeadlessRecord& Record();
void RecordEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Console output on the terminal: Windows-1251 in, UTF-8 out, one line per call.
void PrintConsoleLine(const char* text);

class CHeadlessUi final : public IClientUi
{
public:
    void Reserved0() override {}
    void Reserved1() override {}
    void ShowScreen(int32_t screen, int32_t argument) override;
};

class CHeadlessSound final : public IClientSound
{
public:
    int32_t LoadSound(const char* name, int32_t forced) override;
    void ReleaseAll() override;
    int32_t LoadSoundEx(const char* name, int32_t a, int32_t b, int32_t c, int32_t d) override;
    void Release(int32_t* handle) override;
};

class CHeadlessEnvironment final : public IClientEnvironment
{
public:
    void Load(CBlockStream* stream) override;
    void Clear() override;
};

class CHeadlessHistory final : public IClientHistory
{
public:
    void Load(CBlockStream* stream) override;
    void Save(CBlockStream* stream) override;
    void AddMessage(const char* text, int32_t kind) override;
};

class CHeadlessMessages final : public IClientMessages
{
public:
    void Reserved0() override {}
    void ShowMessage(const char* title, const char* text, int32_t kind) override;
};
