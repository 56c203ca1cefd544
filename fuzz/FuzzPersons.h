// The surroundings of the person and wear-set fuzz targets: the memory manager, a
// game folder in memory, a sound device that takes every name, a name registry and
// the host hand-over with a display format.
#pragma once

#include "ClientStandIns.h"
#include "MemoryFileSystem.h"
#include "host/DefaultAllocator.h"
#include "net/NameRegistry.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IFileSystem.h"

#include <cstring>


// Set up once; each run starts with an empty game folder and sound registry.
inline testing_support::CMemoryFileSystem& FuzzPersonFolder()
{
    static testing_support::CMemoryFileSystem* s_files = []
    {
        CreateDefaultAllocator();
        static testing_support::CMemoryFileSystem files;
        static CNumberingSound sound;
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
