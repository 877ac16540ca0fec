#include "kivo/application/battle/ENTRY_MANAGER.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"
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

// What a graphics load carries into its callbacks.
struct GraphicLoad {
    EntryUnitResourceManager* manager = nullptr;
    void** holder = nullptr; // receives the address of the loaded bytes
    void* bytes = nullptr;
    u16 unitNumber = 0;
    bool registered = false;
};

void* AllocateGraphic(u64 size, void* user) {
    auto* load = static_cast<GraphicLoad*>(user);
    load->bytes = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_OBJECT, "Kivo/Application/Battle/Entry", 1720);
    if (load->holder != nullptr) *load->holder = load->bytes;
    return load->bytes;
}

} // namespace

UnitTextureBank* EntryUnitResourceManager::Bank() const {
    return bank != nullptr ? bank : g_unitTextureBank;
}

bool EntryUnitResourceManager::Hold(const void* bytes, u64 size, u16 unitNumber) {
    UnitTextureBank* b = Bank();
    if (b == nullptr || unitNumber == 0) return false;
    for (u32 i = 0; i < unitGraphicCount_; ++i) {
        if (unitGraphics_[i] == unitNumber) return true; // one use per manager is enough
    }
    // A use that the list cannot remember could never be given back.
    if (unitGraphicCount_ >= UnitGraphicCapacity) return false;
    // The uses held belong to one bank; after a change of bank the old ones are not given there.
    if (unitGraphicCount_ != 0 && heldBank_ != b) return false;
    const bool present = b->FindEntry(unitNumber) >= 0;
    const int entry = b->RegisterRawGraphic(bytes, size, unitNumber);
    if (entry < 0) return false;
    if (!present)
        nn::diag::LogVerbose(1, "entry: unit graphic %u loaded into entry %d (%llu bytes)", unitNumber, entry,
                             static_cast<unsigned long long>(size));
    heldBank_ = b;
    unitGraphics_[unitGraphicCount_++] = unitNumber;
    return true;
}

void EntryUnitResourceManager::Reset() {
    // A bank that has been replaced since took its graphics with it.
    UnitTextureBank* b = heldBank_ == Bank() ? heldBank_ : nullptr;
    for (u32 i = 0; i < unitGraphicCount_; ++i) {
        if (b != nullptr) b->ReleaseRawGraphic(unitGraphics_[i]);
        unitGraphics_[i] = 0;
    }
    unitGraphicCount_ = 0;
    heldBank_ = nullptr;
    requests_.clear();
    ++resets_;
}

void EntryUnitResourceManager::ReadGraphic(int pack, int graphic) {
    requests_.push_back(Request{pack, graphic});
    // With no bank there is nowhere to put a graphic: nothing is read.
    if (Bank() == nullptr) return;
    ReadGraphicAsync(pack, graphic);
    if (graphic <= 0 || graphic > 0xFFFF) return;
    const u16 number = static_cast<u16>(graphic);
    // Present already (another loader's, or the pack's): one more use, no file read.
    UnitTextureBank* b = Bank();
    if (b != nullptr && b->FindEntry(number) >= 0) {
        Hold(nullptr, 0, number);
        return;
    }
    ReadUnitGraphicAsync(graphic, nullptr);
}

// A pack: u32 not read, i32 item count n, n + 1 u32 item offsets from the pack's start (item i
// spans offsets i to i + 1), then n u32 ids. An id below 0x10000 is a unit graphic; the rest
// (pictures among them) are not the unit texture bank's.
void EntryUnitResourceManager::ReceiveGraphicPack(void* data, u64 size, void* user) {
    auto* load = static_cast<GraphicLoad*>(user);
    const u8* p = static_cast<const u8*>(data);
    if (p != nullptr && size >= 8) {
        const i64 n = static_cast<i32>(loadLE32(p + 4));
        const u64 idsAt = 8 + 4 * static_cast<u64>(n + 1);
        if (n > 0 && idsAt + 4 * static_cast<u64>(n) <= size) {
            for (i64 i = 0; i < n; ++i) {
                const u32 id = loadLE32(p + idsAt + 4 * i);
                const u32 from = loadLE32(p + 8 + 4 * i);
                const u32 to = loadLE32(p + 12 + 4 * i);
                if (id == 0 || id >= 0x10000 || from >= to || to > size) continue;
                if (load->manager->Hold(p + from, to - from, static_cast<u16>(id))) load->registered = true;
            }
        }
    }
    Ov::Memory::Free(load->bytes);
    load->bytes = nullptr;
}

void EntryUnitResourceManager::ReceiveUnitGraphic(void* data, u64 size, void* user) {
    auto* load = static_cast<GraphicLoad*>(user);
    if (data != nullptr && size != 0) load->registered = load->manager->Hold(data, size, load->unitNumber);
    Ov::Memory::Free(load->bytes);
    load->bytes = nullptr;
}

bool EntryUnitResourceManager::ReadGraphicAsync(int pack, int graphic) {
    (void)graphic;
    if (Bank() == nullptr || pack < 0 || pack > 0xFFFF) return false;
    GraphicLoad load;
    load.manager = this;
    const bool read = Kivo::Platform::ReadGameFile({UnitGraphicPackFileId, static_cast<u16>(pack), EntryFileFlags},
                                                   AllocateGraphic, ReceiveGraphicPack, &load);
    // A refused or failed read may still have left bytes behind.
    Ov::Memory::Free(load.bytes); // the receive callback has freed them unless it never ran
    return read;
}

bool EntryUnitResourceManager::ReadUnitGraphicAsync(int unitNumber, void* holder) {
    if (Bank() == nullptr || unitNumber <= 0 || unitNumber > 0xFFFF) return false;
    GraphicLoad load;
    load.manager = this;
    load.holder = static_cast<void**>(holder);
    load.unitNumber = static_cast<u16>(unitNumber);
    const bool read = Kivo::Platform::ReadGameFile({UnitGraphicFileId, load.unitNumber, EntryFileFlags},
                                                   AllocateGraphic, ReceiveUnitGraphic, &load);
    Ov::Memory::Free(load.bytes);
    if (load.holder != nullptr) *load.holder = nullptr;
    return read && load.registered;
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

const char* ENTRY_MANAGER::ReadEntryBytes(const u8* bytes, u64 size) {
    count = 0;
    const char* damage = nullptr;
    // Each sub-table header {word, i32 rows, i32 row-0 offset, i32 stride} is read from the
    // file; a header or a row that leaves the file ends the usable rows there.
    i64 rows = 0;
    i64 graphicsRows = 0;
    const u8* recordsAt = nullptr;
    const u8* graphicsAt = nullptr;
    if (bytes && size >= 16) {
        const DataTable entries = DataTable::At(bytes, size, loadLE32(bytes + 8));
        const DataTable graphics = DataTable::At(bytes, size, loadLE32(bytes + 12));
        if (entries.present() && entries.Count() > 0 && entries.Row0Offset() >= 0) {
            const u64 start = static_cast<u64>(entries.base() - bytes) + static_cast<u64>(entries.Row0Offset());
            const u64 room = start <= size ? (size - start) / EntryRecordSize : 0;
            rows = entries.Count();
            if (static_cast<u64>(rows) > room) {
                rows = static_cast<i64>(room);
                damage = "its unit records run past the end of the file";
            }
            recordsAt = bytes + (start <= size ? start : size);
        } else if (!entries.present() || entries.Row0Offset() < 0 || entries.Count() < 0) {
            damage = "its unit record table lies outside the file";
        }
        if (graphics.present() && graphics.Count() > 0) {
            const u64 start = static_cast<u64>(graphics.base() - bytes) + GraphicsRowStart;
            const u64 room = start <= size ? (size - start) / GraphicsRowSize : 0;
            graphicsRows = graphics.Count();
            if (static_cast<u64>(graphicsRows) > room) {
                graphicsRows = static_cast<i64>(room);
                if (damage == nullptr) damage = "its graphics rows run past the end of the file";
            }
            graphicsAt = bytes + (start <= size ? start : size);
        } else if ((!graphics.present() || graphics.Count() < 0) && damage == nullptr) {
            damage = "its graphics table lies outside the file";
        }
    } else {
        damage = "it is shorter than its header";
    }
    // The buffer holds 64 records, and every record needs its graphics row.
    if (rows > static_cast<i64>(EntryRecordCapacity)) rows = EntryRecordCapacity;
    if (rows > graphicsRows) {
        rows = graphicsRows;
        if (damage == nullptr) damage = "it has fewer graphics rows than unit records";
    }

    count = static_cast<i32>(rows);
    if (count > 0) std::memcpy(records, recordsAt, static_cast<u64>(count) * EntryRecordSize);

    resources.Reset();
    for (i32 i = 0; i < count; ++i) {
        const u8* row = graphicsAt + static_cast<u64>(i) * GraphicsRowSize;
        resources.ReadGraphic(static_cast<int>(loadLE32(row + 4)), static_cast<int>(loadLE32(row)));
    }
    return damage;
}

void ENTRY_MANAGER::readImpl(unsigned short index) {
    // Without a file layer every entry file reads as one with no records.
    FileLoad load;
    const bool read =
        Kivo::Platform::ReadGameFile({EntryFileId, index, EntryFileFlags}, AllocateEntryFile, ReceiveEntryFile, &load);
    if (read && load.bytes) {
        if (const char* damage = ReadEntryBytes(static_cast<const u8*>(load.bytes), load.size))
            std::fprintf(stderr, "kivo: battle entry file %u/%u is damaged (%s); %d of its units are used\n",
                         EntryFileId, index, damage, count);
    } else {
        std::fprintf(stderr, "kivo: battle entry file %u/%u could not be read; the battle has no entry units\n",
                     EntryFileId, index);
        ReadEntryBytes(nullptr, 0);
    }
    Ov::Memory::Free(load.bytes);
}

} // namespace Kivo::Application
