#pragma once
// The entry data of a stage: the records of the units that take part in the battle and the
// unit graphics they need (game file 1001, one file per entry index).
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

constexpr u16 EntryFileId = 1001;
constexpr u32 EntryRecordSize = 196;
constexpr u32 EntryRecordCapacity = 64;

struct UnitTextureBank;

// Game files of the unit graphics: a graphic pack of a unit's graphics, and one unit graphic.
constexpr u16 UnitGraphicPackFileId = 30;
constexpr u16 UnitGraphicFileId = 20;

// The graphics that the entry units need. Each request reads the unit's graphic pack and, when
// the pack did not bring the unit's own graphic, that graphic's file; every unit graphic that
// arrives is registered in the unit texture bank, and the manager keeps one use of each until
// its reset gives them all back.
class EntryUnitResourceManager {
public:
    static constexpr u32 UnitGraphicCapacity = 50;

    struct Request {
        int graphic = 0; // the graphics row's second word: the pack number
        int variant = 0; // its first word: the unit graphic id
    };

    // Releases every graphic held and forgets the requests.
    void Reset();
    // Reads the pack `pack` and then, when the bank still lacks it, unit graphic `graphic`.
    void ReadGraphic(int pack, int graphic);
    // The pack's unit graphics go into the bank; false when the pack could not be read.
    bool ReadGraphicAsync(int pack, int graphic);
    // Unit graphic `unitNumber` into the bank. `holder` (may be null) receives the address of
    // the bytes while they are loaded. False when the file could not be read or registered.
    bool ReadUnitGraphicAsync(int unitNumber, void* holder);

    const std::vector<Request>& Requests() const { return requests_; }
    u32 ResetCount() const { return resets_; }
    // The unit graphics that this manager holds a use of, in arrival order.
    u32 UnitGraphicCount() const { return unitGraphicCount_; }
    u16 UnitGraphic(u32 i) const { return i < unitGraphicCount_ ? unitGraphics_[i] : 0; }

    // The bank that the graphics go into; null means the game main's unit texture bank.
    UnitTextureBank* bank = nullptr;

private:
    UnitTextureBank* Bank() const;
    // Registers and keeps one use; false when the bank refused it or the list is full.
    bool Hold(const void* bytes, u64 size, u16 unitNumber);
    static void ReceiveGraphicPack(void* data, u64 size, void* user);
    static void ReceiveUnitGraphic(void* data, u64 size, void* user);

    std::vector<Request> requests_;
    u32 resets_ = 0;
    u16 unitGraphics_[UnitGraphicCapacity] = {};
    u32 unitGraphicCount_ = 0;
    UnitTextureBank* heldBank_ = nullptr;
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

    i32 Count() const { return count; }
    // Entry record i (196 bytes), null past the count.
    const u8* Record(i32 i) const;

    ARMY army{};
    EntryUnitResourceManager resources;
    u8 records[EntryRecordCapacity * EntryRecordSize] = {};
    i32 count = 0;
    // Set by the stage's sortie: units per allegiance, the reserve entries left and the stage
    // record (byte 20 the stage's force limit).
    i8 sortieCounts[5] = {};
    i32 reserveCount = 0;
    const u8* currentStage = nullptr;
};

extern ENTRY_MANAGER g_entryManager;

} // namespace Kivo::Application
