#include "kivo/application/battle/ENTRY_MANAGER.h"

#include <cstring>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

ENTRY_MANAGER g_entryManager;

namespace {

constexpr u32 EntryFileFlags = 32;
constexpr u32 GraphicsRowSize = 8;
constexpr u32 GraphicsRowStart = 16;

struct FileLoad {
    void* bytes = nullptr;
    u64 size = 0;
};

void* AllocateEntryFile(u64 size, void* user) {
    auto* load = static_cast<FileLoad*>(user);
    load->bytes = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_EFFMGC, "Kivo/Application/Battle/Entry", 952);
    return load->bytes;
}

void ReceiveEntryFile(void* data, u64 size, void* user) {
    auto* load = static_cast<FileLoad*>(user);
    load->bytes = data;
    load->size = size;
}

} // namespace

void EntryUnitResourceManager::Reset() {
    requests_.clear();
    ++resets_;
}

void EntryUnitResourceManager::ReadGraphic(int graphic, int variant) {
    requests_.push_back(Request{graphic, variant});
}

// The first manager (the static one) is the one whose army the item names can use.
ENTRY_MANAGER::ENTRY_MANAGER() {
    if (!GetEntryArmy()) SetEntryArmy(&army);
}

ENTRY_MANAGER::~ENTRY_MANAGER() {
    if (GetEntryArmy() == &army) SetEntryArmy(nullptr);
}

const u8* ENTRY_MANAGER::Record(i32 i) const {
    if (i < 0 || i >= count) return nullptr;
    return records + static_cast<u64>(i) * EntryRecordSize;
}

void ENTRY_MANAGER::ReadEntryBytes(const u8* bytes, u64 size) {
    count = 0;
    // Each sub-table header {word, i32 rows, i32 row-0 offset, i32 stride} is read from the
    // file; a header or a row that leaves the file ends the usable rows there.
    i64 rows = 0;
    i64 graphicsRows = 0;
    const u8* recordsAt = nullptr;
    const u8* graphicsAt = nullptr;
    if (bytes && size >= 16) {
        const DataTable entries = DataTable::At(bytes, size, LoadU32(bytes + 8));
        const DataTable graphics = DataTable::At(bytes, size, LoadU32(bytes + 12));
        if (entries.present() && entries.Count() > 0 && entries.Row0Offset() >= 0) {
            const u64 start = static_cast<u64>(entries.base() - bytes) + static_cast<u64>(entries.Row0Offset());
            const u64 room = start <= size ? (size - start) / EntryRecordSize : 0;
            rows = entries.Count();
            if (static_cast<u64>(rows) > room) rows = static_cast<i64>(room);
            recordsAt = bytes + (start <= size ? start : size);
        }
        if (graphics.present() && graphics.Count() > 0) {
            const u64 start = static_cast<u64>(graphics.base() - bytes) + GraphicsRowStart;
            const u64 room = start <= size ? (size - start) / GraphicsRowSize : 0;
            graphicsRows = graphics.Count();
            if (static_cast<u64>(graphicsRows) > room) graphicsRows = static_cast<i64>(room);
            graphicsAt = bytes + (start <= size ? start : size);
        }
    }
    // The buffer holds 64 records, and every record needs its graphics row.
    if (rows > static_cast<i64>(EntryRecordCapacity)) rows = EntryRecordCapacity;
    if (rows > graphicsRows) rows = graphicsRows;

    count = static_cast<i32>(rows);
    if (count > 0) std::memcpy(records, recordsAt, static_cast<u64>(count) * EntryRecordSize);

    resources.Reset();
    for (i32 i = 0; i < count; ++i) {
        const u8* row = graphicsAt + static_cast<u64>(i) * GraphicsRowSize;
        resources.ReadGraphic(static_cast<int>(LoadU32(row + 4)), static_cast<int>(LoadU32(row)));
    }
}

void ENTRY_MANAGER::readImpl(unsigned short index) {
    // Without a file layer every entry file reads as one with no records.
    FileLoad load;
    const bool read =
        Kivo::Platform::ReadGameFile({EntryFileId, index, EntryFileFlags}, AllocateEntryFile, ReceiveEntryFile, &load);
    if (read && load.bytes) {
        ReadEntryBytes(static_cast<const u8*>(load.bytes), load.size);
    } else {
        ReadEntryBytes(nullptr, 0);
    }
    Ov::Memory::Free(load.bytes);
}

} // namespace Kivo::Application
