// The quest diary's savegame payload: the input is a "BT_DIARY" payload as a
// savegame brings it; whatever the reader takes must list back whole.
#include "ClientStandIns.h"
#include "runtime/MemStream.h"
#include "runtime/Services.h"
#include "server/core/Diary.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CHeapManager heap;
    g_pMemoryManager = &heap;
    CMemStream payload;
    payload.Write(data, static_cast<uint32_t>(size));
    payload.Seek(0, 0);
    CDiary diary;
    const bool loaded = diary.Load(&payload);
    const int32_t count = diary.GetBaselines(nullptr);
    if (!loaded && count != 0)
        __builtin_trap();
    std::vector<SDiaryQuest> records(static_cast<size_t>(count));
    if (diary.GetBaselines(records.data()) != count)
        __builtin_trap();
    std::vector<SDiaryQuest> pending(static_cast<size_t>(diary.GetUpdates(nullptr)));
    diary.GetUpdates(pending.data());
    // Collected, saved and read back, the diary is the same.
    const int32_t collected = diary.GetBaselines(nullptr);
    CMemStream again;
    diary.Save(&again);
    again.Seek(0, 0);
    CDiary copy;
    if (!copy.Load(&again) || copy.GetBaselines(nullptr) != collected || copy.GetUpdates(nullptr) != 0)
        __builtin_trap();
    return 0;
}
