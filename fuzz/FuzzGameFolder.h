// A game folder of the fuzz targets: a temporary folder made the current folder
// once, with the memory manager installed, where a target writes the file it reads.
// The folder goes with everything in it when the process ends.
#pragma once

#include "host/DefaultAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string& FuzzGameFolderPath()
{
    static std::string s_path;
    return s_path;
}

inline void EnterFuzzGameFolder()
{
    static bool s_ready = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvenhold-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
            std::abort();
        FuzzGameFolderPath() = pattern;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(FuzzGameFolderPath(), ignored);
            });
        mkdir("Data", 0777);
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
}

inline void WriteFuzzFile(const char* path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}
