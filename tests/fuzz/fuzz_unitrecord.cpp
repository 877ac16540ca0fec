// The unit-record, item-slot, name-block and stage-snapshot readers of the game image. The first byte picks
// the reader, the next one the format version (one either side of every change).
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/save/UnitRecordStream.h"

using namespace Kivo::Application;

namespace {

const u32 kVersions[] = {
    0,           0x81000012,
    0x81000013,  0x81000016,
    0x81000017,  0x8100001F,
    0x81000020,  0x81000024,
    0x81000025,  0x81000026,
    0x81000027,  0x81000028,
    0x8100002F,  0x81000030,
    0x81000031,  0x81000032,
    0x81000033,  0x81000034,
    0x81000035,  0x81000036,
    0x81000037,  0x81000038,
    0x8100003F,  0x81000040,
    0x81000043,  0x81000044,
    0x8100004F,  0x81000050,
    0x81000053,  0x81000055,
    0x81000058,  0x81000059,
    0x81000062,  0x81000063,
    0x81000067,  0x81000068,
    0x81000074,  0x81000075,
    0x81000077,  0x81000079,
    0x81000081,  0x81000094,
    0x81000095,  0x81000097,
    0x81000098,  GameImageVersions::Current,
    0xFFFFFFFFu,
};

// A record read in full writes back at its stated size and reads back to the same record.
void CheckUnitRecords(u32 version, SaveReadCursor& in) {
    UNIT_PARAM param{};
    while (in.Remaining() > 0) {
        const u64 before = in.Remaining();
        const UNIT_PARAM prepared = param;
        if (!ReadUnitRecord(param, version, in)) {
            if (!in.failed || in.error == nullptr) std::abort();
            if (std::memcmp(&param, &prepared, sizeof param) != 0) std::abort(); // a failure changes nothing
            return;
        }
        if (in.Remaining() >= before) std::abort();
        u8 stored[512];
        SaveWriteStream out(stored, sizeof stored);
        WriteUnitRecord(param, out);
        if (out.failed || GetSaveStreamSize(out) != UnitRecordSize(param)) std::abort();
        UNIT_PARAM again{};
        SaveReadCursor back(stored, GetSaveStreamSize(out));
        if (!ReadUnitRecord(again, GameImageVersions::Current, back) || back.Remaining() != 0) std::abort();
        u8 twice[512];
        SaveWriteStream out2(twice, sizeof twice);
        WriteUnitRecord(again, out2);
        if (GetSaveStreamSize(out2) != GetSaveStreamSize(out) ||
            std::memcmp(stored, twice, GetSaveStreamSize(out)) != 0)
            std::abort();
    }
}

void CheckItemSlots(u32 version, SaveReadCursor& in) {
    auto slots = std::make_unique<CUSTOM_ITEM_SLOT[]>(CustomItemSlots);
    auto tail = std::make_unique<ITEM_SLOTS_TAIL>();
    if (!ReadItemSlots(slots.get(), *tail, version, in)) return;
    for (u32 i = 0; i < CustomItemSlots; ++i)
        if (slots[i].inUse > 1 || std::memchr(slots[i].name.text, 0, NameFieldSize) == nullptr) std::abort();
    std::vector<u8> stored(CustomItemSlots * ItemSlotStreamSize + 344);
    SaveWriteStream out(stored.data(), stored.size());
    WriteItemSlots(slots.get(), *tail, out);
    if (out.failed || GetSaveStreamSize(out) != stored.size()) std::abort();
}

void CheckNames(u32 version, SaveReadCursor& in) {
    char text[NameFieldSize];
    u16 id;
    u8 language;
    while (in.Remaining() > 0 && ReadNameBlock(version, in, text, sizeof text, id, language))
        if (std::memchr(text, 0, sizeof text) == nullptr) std::abort();
}

// A failed read keeps the snapshot; a good one writes back in the newest layout, which reads
// back to the same bytes.
void CheckStageSnapshot(u32 version, SaveReadCursor& in) {
    auto snapshot = std::make_unique<StageSnapshot>();
    auto prepared = std::make_unique<StageSnapshot>();
    if (!StageSnapshot::Read(*snapshot, version, in)) {
        if (!in.failed || std::memcmp(static_cast<void*>(snapshot.get()), prepared.get(), sizeof *prepared) != 0)
            std::abort();
        return;
    }
    std::vector<u8> stored(256 * 1024);
    SaveWriteStream out(stored.data(), stored.size());
    StageSnapshot::Write(*snapshot, GameImageVersions::Current, out);
    if (out.failed) std::abort();
    SaveReadCursor back(stored.data(), GetSaveStreamSize(out));
    if (!StageSnapshot::Read(*prepared, GameImageVersions::Current, back) || back.Remaining() != 0) std::abort();
    std::vector<u8> twice(stored.size());
    SaveWriteStream out2(twice.data(), twice.size());
    StageSnapshot::Write(*prepared, GameImageVersions::Current, out2);
    if (GetSaveStreamSize(out2) != GetSaveStreamSize(out) ||
        std::memcmp(stored.data(), twice.data(), GetSaveStreamSize(out)) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 kind = in.byte() % 5;
    const u32 version = kVersions[in.byte() % (sizeof kVersions / sizeof kVersions[0])];
    SaveReadCursor cursor(in.data, in.size);
    switch (kind) {
    case 0:
        CheckUnitRecords(version, cursor);
        break;
    case 1:
        CheckItemSlots(version, cursor);
        break;
    case 2:
        CheckNames(version, cursor);
        break;
    case 4:
        CheckStageSnapshot(version, cursor);
        break;
    default: {
        // Old names: any 37 bytes decode into a terminated text of at most 56 bytes.
        u8 old[37] = {};
        std::memcpy(old, in.data, in.size < sizeof old ? in.size : sizeof old);
        char text[NameFieldSize];
        DecodeOldName(old, sizeof old, text, NameFieldSize - 1);
        if (std::strlen(text) > NameFieldSize - 1) std::abort();
        break;
    }
    }
    return 0;
}
