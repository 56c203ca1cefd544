// The surroundings of the person and wear-set fuzz targets: the memory manager, a
// game folder in memory, a sound device that takes every name, a name registry and
// the host hand-over with a display format.
#pragma once

#include "host/DefaultAllocator.h"
#include "net/NameRegistry.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IFileSystem.h"

#include <cstring>
#include <map>
#include <string>

class CFuzzFiles final : public IFileSystem
{
  public:
    std::map<std::string, std::string> m_files;

    int Eof(int handle) override { return Slot(handle) == nullptr || Slot(handle)->position >= Slot(handle)->bytes->size(); }
    int Exists(const char* name, int) override { return m_files.count(name) != 0; }
    uint32_t GetSize(int handle) override
    {
        return Slot(handle) != nullptr ? uint32_t(Slot(handle)->bytes->size()) : UINT32_MAX;
    }
    int32_t Tell(int handle) override { return Slot(handle) != nullptr ? int32_t(Slot(handle)->position) : -1; }
    const char* GetExtension(const char*, char* out, uint32_t outSize) override
    {
        if (outSize != 0)
            out[0] = '\0';
        return out;
    }
    int Open(const char* name, int) override
    {
        auto found = m_files.find(name);
        if (found == m_files.end())
            return 0;
        for (int i = 1; i < 32; ++i)
        {
            if (m_open[i].bytes == nullptr)
            {
                m_open[i] = SOpen{&found->second, 0};
                return i;
            }
        }
        return 0;
    }
    void Close(int* handle) override
    {
        if (handle != nullptr && Slot(*handle) != nullptr)
            m_open[*handle] = SOpen{};
        if (handle != nullptr)
            *handle = 0;
    }
    int Seek(int handle, int32_t offset, int origin) override
    {
        SOpen* file = Slot(handle);
        if (file == nullptr)
            return -1;
        int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file->position) : int64_t(file->bytes->size());
        int64_t to = base + offset;
        if (to < 0 || to > int64_t(file->bytes->size()))
            return -1;
        file->position = size_t(to);
        return 0;
    }
    uint32_t Read(void* buffer, uint32_t count, int handle) override
    {
        SOpen* file = Slot(handle);
        if (file == nullptr)
            return 0;
        size_t n = std::min<size_t>(count, file->bytes->size() - file->position);
        std::memcpy(buffer, file->bytes->data() + file->position, n);
        file->position += n;
        return uint32_t(n);
    }

  private:
    struct SOpen
    {
        const std::string* bytes = nullptr;
        size_t position = 0;
    };
    SOpen* Slot(int handle) { return handle > 0 && handle < 32 && m_open[handle].bytes ? &m_open[handle] : nullptr; }
    SOpen m_open[32];
};

class CFuzzSound final : public IClientSound
{
  public:
    int32_t LoadSound(const char*, int32_t forced) override { return forced >= 0 ? forced : m_next++; }
    void ReleaseAll() override { m_next = 0; }
    int32_t LoadSoundEx(const char* name, int32_t, int32_t, int32_t, int32_t) override { return LoadSound(name, -1); }
    void Release(int32_t*) override {}

  private:
    int32_t m_next = 0;
};

// Set up once; each run starts with an empty game folder and sound registry.
inline CFuzzFiles& FuzzPersonFolder()
{
    static CFuzzFiles* s_files = []
    {
        CreateDefaultAllocator();
        static CFuzzFiles files;
        static CFuzzSound sound;
        static SClientApi client{};
        static const SPixelFormat format = {11, 0x1f, 5, 0x3f, 0, 0x1f};
        client.m_pSound = &sound;
        SetHostLink(SHostLink{nullptr, &client, &format});
        g_pNameRegistry = new CNameRegistry;
        g_pFileSystem = &files;
        return &files;
    }();
    s_files->m_files.clear();
    g_pNameRegistry->ClearSounds();
    return *s_files;
}
