// The battle snapshot readers (main record and second record) and the saved battle set-up
// section. The first byte picks the reader; the set-up section takes its format version from
// the next four bytes.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/battle/BattleSetupSection.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/save/SaveStream.h"

using namespace Kivo::Application;

namespace {

bool ReadEightBytes(void* record, u32, SaveReadCursor& in) {
    if (!in.Need(8)) return false;
    in.Read(record, 8);
    return true;
}

u32 FixedClock() {
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    const u8 kind = data[0] % 3;
    ++data;
    --size;
    const char* error = nullptr;
    if (kind == 0) {
        static auto snapshot = std::make_unique<BattleSnapshot>();
        (void)ReadBattleSnapshot(data, size, *snapshot, &error);
    } else if (kind == 1) {
        static auto extra = std::make_unique<BattleSnapshotExtra>();
        (void)ReadBattleSnapshotExtra(data, size, *extra, &error);
    } else {
        if (size < 4) return 0;
        u32 version;
        std::memcpy(&version, data, 4);
        SaveReadCursor in(data + 4, size - 4);
        BattleSetupState state;
        u8 record[8] = {};
        const bool ok = ReadBattleSetupSection(state, record, ReadEightBytes, version, in, FixedClock);
        // A section read whole leaves the cursor inside the data.
        if (ok && in.p > in.end) __builtin_trap();
    }
    return 0;
}
