#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/BattleManagerStatics.h"

#include <cstdio>
#include <atomic>
#include <cstring>

#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

ENTRY_MANAGER g_entryManager;
[[maybe_unused]] const bool g_entryManagerStatics = (InitEntryManagerStatics(), true);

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

constexpr const char* EntryTag = "Kivo/Application/Battle/Entry";

void* AllocateObject(u64 size, int line) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_OBJECT, EntryTag, line);
}

struct PackLoad {
    LoadedGameFile file;
    int area = 0;
    const char* tag = nullptr;
    int line = 0;
};

void* AllocatePackLoad(u64 size, void* user) {
    auto* load = static_cast<PackLoad*>(user);
    load->file.bytes = static_cast<u8*>(
        Ov::Memory::Allocate(size, 16, static_cast<Ov::Memory::MemorySpaces>(load->area), load->tag, load->line));
    return load->file.bytes;
}

void ReceivePackLoad(void* data, u64 size, void* user) {
    auto* load = static_cast<PackLoad*>(user);
    if (data == load->file.bytes) load->file.size = size;
}

constexpr u32 PictureKind = 0x10000;

} // namespace

LoadedGameFile LoadGameFileSync(u16 fileId, u16 index, int area, const char* tag, int line) {
    PackLoad load;
    load.area = area;
    load.tag = tag;
    load.line = line;
    Kivo::Platform::ReadGameFile({fileId, index, EntryFileFlags}, AllocatePackLoad, ReceivePackLoad, &load);
    if (load.file.size == 0) {
        Ov::Memory::Free(load.file.bytes);
        load.file.bytes = nullptr;
    }
    return load.file;
}

bool ForEachPackItem(const u8* pack, u64 size, const PackItemVisitor& visit) {
    if (pack == nullptr || size < 8) return false;
    const i64 n = static_cast<i32>(loadLE32(pack + 4));
    if (n <= 0) return n == 0;
    const u64 idsAt = 8 + 4 * static_cast<u64>(n + 1);
    if (idsAt + 4 * static_cast<u64>(n) > size) return false;
    for (i64 i = 0; i < n; ++i) {
        const u32 from = loadLE32(pack + 8 + 4 * i);
        const u32 to = loadLE32(pack + 12 + 4 * i);
        // An item outside the pack or of negative length is skipped like one of another kind.
        if (from > to || to > size) continue;
        visit(static_cast<u32>(i), loadLE32(pack + idsAt + 4 * i), pack + from, to - from);
    }
    return true;
}

EntryUnitResourceManager::EntryUnitResourceManager() {
    for (u32& id : graphicIds)
        id = NoId;
    for (u32& id : pictureIds)
        id = NoId;
    freeRequest = &requests[1];
}

UnitGraphicTable* EntryUnitResourceManager::Table() const {
    return table != nullptr ? table : g_unitGraphicTable;
}

PictureCache* EntryUnitResourceManager::Cache() const {
    return cache != nullptr ? cache : GetPictureCache();
}

bool EntryUnitResourceManager::Remember(u32* ids, u32& count, u32 id) {
    if (count >= IdCapacity) {
        nn::diag::LogVerbose(1, "entry: %s list is full; %s %u is not loaded", ids == graphicIds ? "graphic" : "picture",
                             ids == graphicIds ? "unit graphic" : "picture", id);
        return false;
    }
    ids[count++] = id;
    return true;
}

void EntryUnitResourceManager::TakePack(const u8* pack, u64 size, RequestRecord* request) {
    UnitGraphicTable* t = Table();
    PictureCache* c = Cache();
    ForEachPackItem(pack, size, [&](u32, u32 id, const u8* bytes, u64 bytesSize) {
        if (id < PictureKind) {
            if (t == nullptr) return;
            const u16 graphic = static_cast<u16>(id);
            const bool present = t->Contains(graphic);
            if (request != nullptr) {
                t->Add(bytes, bytesSize, graphic);
                *request->graphicEntry = graphic;
            } else if (Remember(graphicIds, graphicCount, graphic)) {
                t->Add(bytes, bytesSize, graphic);
            }
            if (!present && t->Contains(graphic))
                nn::diag::LogVerbose(1, "entry: unit graphic %u loaded into entry %d (%llu bytes)", graphic,
                                     t->Find(graphic), static_cast<unsigned long long>(bytesSize));
        } else if ((id >> 16) == 1) {
            if (c == nullptr) return;
            const i16 picture = static_cast<i16>(id & 0xFFFF);
            if (request != nullptr) {
                c->Add(bytes, static_cast<u32>(bytesSize < 0xFFFFFFFFu ? bytesSize : 0xFFFFFFFFu), picture);
                *request->pictureEntry = id & 0xFFFF;
            } else if (Remember(pictureIds, pictureCount, id & 0xFFFF)) {
                c->Add(bytes, static_cast<u32>(bytesSize < 0xFFFFFFFFu ? bytesSize : 0xFFFFFFFFu), picture);
            }
        }
    });
}

void EntryUnitResourceManager::ReadGraphic(int pack, int graphic) {
    UnitGraphicTable* t = Table();
    if (pack >= 0 && pack <= 0xFFFF) {
        const LoadedGameFile file =
            LoadGameFileSync(UnitGraphicPackFileId, static_cast<u16>(pack), Ov::Memory::MS_temp, EntryTag, 1655);
        TakePack(file.bytes, file.size, nullptr);
        Ov::Memory::Free(file.bytes);
    }
    if (t == nullptr || graphic < 0 || graphic >= 0xFFFF || t->Contains(static_cast<u16>(graphic))) return;
    const LoadedGameFile file =
        LoadGameFileSync(UnitGraphicFileId, static_cast<u16>(graphic), Ov::Memory::MS_OBJECT, EntryTag, 1720);
    if (file.bytes != nullptr) {
        t->Add(file.bytes, file.size, static_cast<u16>(graphic));
        if (t->Contains(static_cast<u16>(graphic)))
            nn::diag::LogVerbose(1, "entry: unit graphic %d loaded into entry %d (%llu bytes)", graphic,
                                 t->Find(static_cast<u16>(graphic)), static_cast<unsigned long long>(file.size));
    }
    Ov::Memory::Free(file.bytes);
}

bool EntryUnitResourceManager::IsGraphicLoaded(int pack, int graphic) const {
    const UnitGraphicTable* t = Table();
    const PictureCache* c = Cache();
    return t != nullptr && c != nullptr && graphic >= 0 && graphic < 0xFFFF && t->Contains(static_cast<u16>(graphic)) &&
           c->Contains(static_cast<i16>(pack));
}

void EntryUnitResourceManager::GiveBack(RequestRecord* request) {
    std::lock_guard<std::mutex> guard(requestLock);
    *request = RequestRecord{};
    freeRequest = request;
}

void EntryUnitResourceManager::ReadGraphicAsync(int pack, int graphic) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    if (fs == nullptr || Table() == nullptr || pack < 0 || pack > 0xFFFF || graphic < 0 || graphic >= 0xFFFF) return;
    Kivo::Platform::FileDesc* desc = fs->Read(UnitGraphicPackFileId, static_cast<u16>(pack), EntryFileFlags);
    if (desc == nullptr) return;
    RequestRecord* request = nullptr;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        request = freeRequest;
    }
    // Both id lists need room for the entries the load reserves.
    if (request == nullptr || IsGraphicLoaded(pack, graphic) || graphicCount >= IdCapacity ||
        pictureCount >= IdCapacity) {
        desc->Release();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(requestLock);
        request->manager = this;
        request->graphicId = static_cast<u32>(graphic);
        request->packNumber = static_cast<u32>(pack);
        request->graphicEntry = &graphicIds[graphicCount++];
        request->pictureEntry = &pictureIds[pictureCount++];
        *request->graphicEntry = NoId;
        *request->pictureEntry = NoId;
        freeRequest = nullptr;
        for (RequestRecord& r : requests) {
            if (r.graphicEntry != nullptr) continue;
            r = RequestRecord{};
            freeRequest = &r;
        }
    }
    desc->SetCallback(&EntryUnitResourceManager::PackLoaded, request);
    desc->Setup(
        [request](unsigned long size) -> void* {
            request->packBuffer = static_cast<u8*>(AllocateObject(size, 1803));
            return request->packBuffer;
        },
        [request](void* data, unsigned long size) {
            if (data == request->packBuffer) request->received = size;
        },
        Kivo::Platform::FormatZip);
}

void EntryUnitResourceManager::PackLoaded(Kivo::Platform::FileDesc* desc, void* user) {
    auto* request = static_cast<RequestRecord*>(user);
    EntryUnitResourceManager* m = request->manager;
    if (desc != nullptr) desc->Release();
    m->TakePack(request->packBuffer, request->received, request);
    Ov::Memory::Free(request->packBuffer);
    request->packBuffer = nullptr;
    UnitGraphicTable* t = m->Table();
    if (t == nullptr || t->Contains(static_cast<u16>(request->graphicId)))
        m->GiveBack(request);
    else
        m->ReadUnitGraphicAsync(static_cast<int>(request->graphicId), request);
}

void EntryUnitResourceManager::ReadUnitGraphicAsync(int graphic, RequestRecord* request) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileDesc* desc =
        fs != nullptr && graphic >= 0 && graphic < 0xFFFF
            ? fs->Read(UnitGraphicFileId, static_cast<u16>(graphic), EntryFileFlags)
            : nullptr;
    if (desc == nullptr) {
        if (request != nullptr) GiveBack(request);
        return;
    }
    if (request == nullptr) {
        desc->Release();
        return;
    }
    request->received = 0;
    request->graphicId = static_cast<u32>(graphic);
    desc->SetCallback(&EntryUnitResourceManager::GraphicLoaded, request);
    desc->Setup(
        [request](unsigned long size) -> void* {
            request->packBuffer = static_cast<u8*>(AllocateObject(size, 1720));
            return request->packBuffer;
        },
        [request](void* data, unsigned long size) {
            if (data == request->packBuffer) request->received = size;
        },
        Kivo::Platform::FormatZip);
}

// The bytes go into the table here, on the main thread that draws from it, not on the decode
// thread that received them.
void EntryUnitResourceManager::GraphicLoaded(Kivo::Platform::FileDesc* desc, void* user) {
    auto* request = static_cast<RequestRecord*>(user);
    EntryUnitResourceManager* m = request->manager;
    if (desc != nullptr) desc->Release();
    UnitGraphicTable* t = m->Table();
    if (t != nullptr && request->packBuffer != nullptr && request->received != 0)
        t->Add(request->packBuffer, request->received, static_cast<u16>(request->graphicId));
    Ov::Memory::Free(request->packBuffer);
    request->packBuffer = nullptr;
    m->GiveBack(request);
}

void EntryUnitResourceManager::ReleaseAll() {
    UnitGraphicTable* t = Table();
    PictureCache* c = Cache();
    for (u32 i = 0; i < graphicCount; ++i) {
        if (t != nullptr && graphicIds[i] != NoId) t->Release(static_cast<u16>(graphicIds[i]));
        graphicIds[i] = NoId;
    }
    for (u32 i = 0; i < pictureCount; ++i) {
        if (c != nullptr && pictureIds[i] != NoId) c->Release(static_cast<i16>(pictureIds[i]));
        pictureIds[i] = NoId;
    }
    graphicCount = 0;
    pictureCount = 0;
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

namespace {

struct EntryFileView {
    const u8* records = nullptr;
    const u8* graphics = nullptr;
    i32 count = 0;
    const char* damage = nullptr;
};

// Each sub-table header {word, i32 rows, i32 row-0 offset, i32 stride} is read from the file;
// a header or a row that leaves the file ends the usable rows there. The records are held to
// the 64 of the buffer and to the graphics rows there are.
EntryFileView ViewEntryFile(const u8* bytes, u64 size) {
    EntryFileView v;
    i64 rows = 0;
    i64 graphicsRows = 0;
    if (bytes && size >= 16) {
        const DataTable entries = DataTable::At(bytes, size, loadLE32(bytes + 8));
        const DataTable graphics = DataTable::At(bytes, size, loadLE32(bytes + 12));
        if (entries.present() && entries.Count() > 0 && entries.Row0Offset() >= 0) {
            const u64 start = static_cast<u64>(entries.base() - bytes) + static_cast<u64>(entries.Row0Offset());
            const u64 room = start <= size ? (size - start) / EntryRecordSize : 0;
            rows = entries.Count();
            if (static_cast<u64>(rows) > room) {
                rows = static_cast<i64>(room);
                v.damage = "its unit records run past the end of the file";
            }
            v.records = bytes + (start <= size ? start : size);
        } else if (!entries.present() || entries.Row0Offset() < 0 || entries.Count() < 0) {
            v.damage = "its unit record table lies outside the file";
        }
        if (graphics.present() && graphics.Count() > 0) {
            const u64 start = static_cast<u64>(graphics.base() - bytes) + GraphicsRowStart;
            const u64 room = start <= size ? (size - start) / GraphicsRowSize : 0;
            graphicsRows = graphics.Count();
            if (static_cast<u64>(graphicsRows) > room) {
                graphicsRows = static_cast<i64>(room);
                if (v.damage == nullptr) v.damage = "its graphics rows run past the end of the file";
            }
            v.graphics = bytes + (start <= size ? start : size);
        } else if ((!graphics.present() || graphics.Count() < 0) && v.damage == nullptr) {
            v.damage = "its graphics table lies outside the file";
        }
    } else {
        v.damage = "it is shorter than its header";
    }
    if (rows > static_cast<i64>(EntryRecordCapacity)) rows = EntryRecordCapacity;
    if (rows > graphicsRows) {
        rows = graphicsRows;
        if (v.damage == nullptr) v.damage = "it has fewer graphics rows than unit records";
    }
    v.count = static_cast<i32>(rows);
    return v;
}

struct EntryLoad {
    ENTRY_MANAGER::EntryCallback callback = nullptr;
    void* user = nullptr;
    u8* bytes = nullptr;
    std::atomic<u64> received{0};
    u16 index = 0;
};

void EntryLoaded(Kivo::Platform::FileDesc* desc, void* user) {
    auto* load = static_cast<EntryLoad*>(user);
    if (desc != nullptr) desc->Release();
    const EntryFileView v = ViewEntryFile(load->bytes, load->received.load());
    if (v.damage != nullptr)
        nn::diag::LogVerbose(0, "kivo: battle entry file %u/%u is damaged (%s); %d of its units are used", EntryFileId,
                             load->index, v.damage, v.count);
    // The records are handed over as they lie in the file; copied so that they are aligned.
    std::vector<ENTRY_UNIT_DATA> records(static_cast<u64>(v.count));
    if (v.count > 0) std::memcpy(records.data(), v.records, static_cast<u64>(v.count) * EntryRecordSize);
    load->callback(v.count > 0 ? records.data() : nullptr, v.count, load->user);
    Ov::Memory::Free(load->bytes);
    delete load;
}

} // namespace

const char* ENTRY_MANAGER::ReadEntryBytes(const u8* bytes, u64 size) {
    const EntryFileView v = ViewEntryFile(bytes, size);
    count = v.count;
    if (count > 0) std::memcpy(records, v.records, static_cast<u64>(count) * EntryRecordSize);
    resources.ReleaseAll();
    for (i32 i = 0; i < count; ++i) {
        const u8* row = v.graphics + static_cast<u64>(i) * GraphicsRowSize;
        resources.ReadGraphic(static_cast<int>(loadLE32(row + 4)), static_cast<int>(loadLE32(row)));
    }
    return v.damage;
}

bool ENTRY_MANAGER::LoadEntry(EntryCallback callback, unsigned short index, void* user) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    if (callback == nullptr || fs == nullptr) return false;
    Kivo::Platform::FileDesc* desc = fs->Read(EntryFileId, index, EntryFileFlags);
    if (desc == nullptr) return false;
    auto* load = new EntryLoad;
    load->callback = callback;
    load->user = user;
    load->index = index;
    desc->SetCallback(&EntryLoaded, load);
    desc->Setup(
        [load](unsigned long size) -> void* {
            load->bytes = static_cast<u8*>(
                Ov::Memory::Allocate(size, 16, Ov::Memory::MS_EFFMGC, "Kivo/Application/Battle/Entry", 1003));
            return load->bytes;
        },
        [load](void* data, unsigned long size) {
            if (data == load->bytes) load->received.store(size);
        },
        Kivo::Platform::FormatZip);
    return true;
}

void ENTRY_MANAGER::readImpl(unsigned short index) {
    currentEntry = index;
    // Without a file layer every entry file reads as one with no records.
    FileLoad load;
    const bool read =
        Kivo::Platform::ReadGameFile({EntryFileId, index, EntryFileFlags}, AllocateEntryFile, ReceiveEntryFile, &load);
    if (read && load.bytes) {
        if (const char* damage = ReadEntryBytes(static_cast<const u8*>(load.bytes), load.size))
            nn::diag::LogVerbose(0, "kivo: battle entry file %u/%u is damaged (%s); %d of its units are used",
                                 EntryFileId, index, damage, count);
    } else {
        nn::diag::LogVerbose(0, "kivo: battle entry file %u/%u could not be read; the battle has no entry units",
                             EntryFileId, index);
        ReadEntryBytes(nullptr, 0);
    }
    Ov::Memory::Free(load.bytes);
}

} // namespace Kivo::Application
