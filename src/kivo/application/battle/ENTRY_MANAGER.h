#pragma once
// The entry data of a stage: the records of the units that take part in the battle and the
// unit graphics they need (game file 1001, one file per entry index).
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/save/StageSnapshot.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application {

constexpr u16 EntryFileId = 1001;
constexpr u32 EntryRecordSize = 196;
constexpr u32 EntryRecordCapacity = 64;

struct UnitGraphicTable;
class PictureCache;

// Game files of the unit graphics: a graphic pack of a unit's graphics, and one unit graphic.
constexpr u16 UnitGraphicPackFileId = 30;
constexpr u16 UnitGraphicFileId = 20;

// A game file read synchronously into memory area `area`; bytes null (nothing kept) when it
// could not be read or is empty. The caller frees the bytes.
struct LoadedGameFile {
    u8* bytes = nullptr;
    u64 size = 0;
};
LoadedGameFile LoadGameFileSync(u16 fileId, u16 index, int area, const char* tag, int line);

// The items of a graphic pack (u32 not read, i32 count n, n + 1 u32 offsets from the pack's
// start, then n u32 ids), in order: item index, id, bytes. Items outside the pack are skipped;
// false when the pack cannot hold its own tables.
using PackItemVisitor = std::function<void(u32 index, u32 id, const u8* bytes, u64 size)>;
bool ForEachPackItem(const u8* pack, u64 size, const PackItemVisitor& visit);

// One unit of the entry file, copied as it stands.
struct ENTRY_UNIT_DATA {
    u8 bytes[EntryRecordSize];
};
static_assert(sizeof(ENTRY_UNIT_DATA) == EntryRecordSize);

// The graphics that the entry units need: each load reads the unit's graphic pack into the
// unit-graphic table and the picture cache and, when the pack did not bring the unit's own
// graphic, that graphic's file. The ids it loaded are remembered so that ReleaseAll can give
// back one reference of each.
class EntryUnitResourceManager {
public:
    static constexpr u32 IdCapacity = 50;
    static constexpr u32 NoId = 0xFFFFFFFF;

    // An asynchronous load in flight; free while `graphicEntry` is null.
    struct RequestRecord {
        EntryUnitResourceManager* manager = nullptr;
        u8* packBuffer = nullptr;
        u32* graphicEntry = nullptr;
        u32* pictureEntry = nullptr;
        u32 graphicId = 0;
        u32 packNumber = 0;
        u64 received = 0; // bytes the receive callback saw
    };

    EntryUnitResourceManager();
    EntryUnitResourceManager(const EntryUnitResourceManager&) = delete;
    EntryUnitResourceManager& operator=(const EntryUnitResourceManager&) = delete;

    // Pack `pack` into both caches, then unit graphic `graphic` when the table still lacks it.
    void ReadGraphic(int pack, int graphic);
    // The same, returning at once; dropped when both request records are busy or the graphic
    // and the pack's picture are loaded already.
    void ReadGraphicAsync(int pack, int graphic);
    // The second stage of an asynchronous load: unit graphic `graphic` alone.
    void ReadUnitGraphicAsync(int graphic, RequestRecord* request);
    bool IsGraphicLoaded(int pack, int graphic) const;
    // One reference of every recorded id back to its cache; both lists empty.
    void ReleaseAll();

    u32 GraphicCount() const { return graphicCount; }
    u32 PictureCount() const { return pictureCount; }
    u32 GraphicId(u32 i) const { return i < graphicCount ? graphicIds[i] : NoId; }
    u32 PictureId(u32 i) const { return i < pictureCount ? pictureIds[i] : NoId; }

    // Where the graphics go; null means the game's table and cache.
    UnitGraphicTable* table = nullptr;
    PictureCache* cache = nullptr;

private:
    UnitGraphicTable* Table() const;
    PictureCache* Cache() const;
    // The pack's items into the caches; each id into its list (sync) or its reserved entry.
    void TakePack(const u8* pack, u64 size, RequestRecord* request);
    // Appends an id; false (and nothing loaded) when the list is full.
    bool Remember(u32* ids, u32& count, u32 id);
    void GiveBack(RequestRecord* request);
    static void PackLoaded(Kivo::Platform::FileDesc* desc, void* user);
    static void GraphicLoaded(Kivo::Platform::FileDesc* desc, void* user);

    u32 graphicIds[IdCapacity];
    u32 graphicCount = 0;
    u32 pictureIds[IdCapacity];
    u32 pictureCount = 0;
    std::mutex requestLock;
    RequestRecord* freeRequest = nullptr;
    RequestRecord requests[2];
};

class ENTRY_MANAGER {
public:
    ENTRY_MANAGER();
    ~ENTRY_MANAGER();
    ENTRY_MANAGER(const ENTRY_MANAGER&) = delete;
    ENTRY_MANAGER& operator=(const ENTRY_MANAGER&) = delete;

    // Reads the entry file of `index` and starts the graphics loads; a file that cannot be read
    // or fails its checks is named on stderr.
    void readImpl(unsigned short index);
    // The same over the bytes of an entry file. A file that cannot hold its header or its
    // sub-tables reads as one with no records; the count is held to the 64 records of the
    // buffer and to the rows that the graphics sub-table has. Returns what is damaged, or null.
    const char* ReadEntryBytes(const u8* bytes, u64 size);
    // Reads entry file `index` for a caller that only looks at its records: `callback` gets
    // them once (null and 0 for a file that cannot be read or holds none) and must copy what it
    // keeps. Returns at once; false when no request could be made (the callback is not called).
    using EntryCallback = void (*)(const ENTRY_UNIT_DATA* records, i32 count, void* user);
    static bool LoadEntry(EntryCallback callback, unsigned short index, void* user = nullptr);

    i32 Count() const { return count; }
    // Entry record i (196 bytes), null past the count.
    const u8* Record(i32 i) const;

    ARMY army{};
    // The army as the current stage began.
    StageSnapshot stageSnapshot;
    EntryUnitResourceManager resources;
    u8 records[EntryRecordCapacity * EntryRecordSize] = {};
    i32 count = 0;
    // The entry file last read (-1 before the first).
    i32 currentEntry = -1;
    // Set by the stage's sortie: units per allegiance and the stage record (byte 20 the stage's
    // force limit). The reserve is the records whose available byte is set.
    i8 sortieCounts[5] = {};
    const u8* currentStage = nullptr;
    // Three words the start-up sets to the system time, and its two look-up maps.
    u32 timeWords[3] = {};
    std::unordered_map<u32, u32> maps[2];
};

extern ENTRY_MANAGER g_entryManager;

} // namespace Kivo::Application
