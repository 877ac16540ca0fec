// Flag-script blocks: the input is bound as a keyed and as an indexed block and its entries run
// against the game flag work, which is cleared after each input.
#include "FuzzSupport.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/FlagScript.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 key = in.byte();
    const i8 filter = static_cast<i8>(in.byte());
    FlagScriptContext keyed, indexed;
    const u32 n = static_cast<u32>(in.size);
    if (BindKeyedContext(keyed, in.size ? in.data : nullptr, n)) {
        for (u32 k : {0u, 1u, 2u, static_cast<u32>(key)})
            (void)FlagScriptRunEntry(keyed, static_cast<u16>(k));
    }
    if (BindIndexedContext(indexed, in.size ? in.data : nullptr, n)) {
        indexed.filterCount = filter % 40;
        for (int i = 0; i < FlagScriptListSize; ++i)
            indexed.filterKeys[i] = static_cast<i16>(i);
        for (i32 entry = 0; entry < indexed.EntryCount() && entry < 8; ++entry) {
            const i32 hits = FlagScriptRunIndexed(indexed, entry, -1);
            if (indexed.hitCount > FlagScriptListSize || indexed.hitCount > hits) std::abort();
            (void)FlagScriptRunIndexed(indexed, entry, key);
        }
    }
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    return 0;
}
