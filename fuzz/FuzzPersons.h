// The surroundings of the person and wear-set fuzz targets: the memory manager, a
// game folder in memory, a sound device that takes every name, a name registry and
// the host hand-over with a display format.
#pragma once

#include "MemoryFileSystem.h"
#include "host/DefaultAllocator.h"
#include "net/NameRegistry.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IFileSystem.h"

#include <cstring>

class CFuzzSound final : public IClientSound
{
  public:
    int32_t LoadSound(const char*, int32_t forced) override { return forced >= 0 ? forced : m_next++; }
    void ReleaseAll() override { m_next = 0; }
    int32_t LoadSoundEx(const char* name, int32_t, int32_t, int32_t, int32_t) override
    {
        return LoadSound(name, -1);
    }
    void Release(int32_t*) override {}

  private:
    int32_t m_next = 0;
};

// Set up once; each run starts with an empty game folder and sound registry.
inline testing_support::CMemoryFileSystem& FuzzPersonFolder()
{
    static testing_support::CMemoryFileSystem* s_files = []
    {
        CreateDefaultAllocator();
        static testing_support::CMemoryFileSystem files;
        static CFuzzSound sound;
        static SClientApi client{};
        static const SPixelFormat format = {11, 0x1f, 5, 0x3f, 0, 0x1f};
        client.m_pSound = &sound;
        SetHostLink(SHostLink{nullptr, &client, &format});
        g_pNameRegistry = new CNameRegistry;
        g_pFileSystem = &files;
        return &files;
    }();
    s_files->Clear();
    g_pNameRegistry->ClearSounds();
    return *s_files;
}
