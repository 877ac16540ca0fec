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

// The graphics that the entry units need; each requested graphic is loaded and registered in
// the unit texture bank.
class EntryUnitResourceManager {
public:
    struct Request {
        int graphic = 0; // the graphics row's second word
        int variant = 0; // its first word
    };

    // Releases every graphic held and forgets the requests.
    void Reset();
    void ReadGraphic(int graphic, int variant);
    const std::vector<Request>& Requests() const { return requests_; }
    u32 ResetCount() const { return resets_; }

private:
    std::vector<Request> requests_;
    u32 resets_ = 0;
};

class ENTRY_MANAGER {
public:
    ENTRY_MANAGER();
    ~ENTRY_MANAGER();
    ENTRY_MANAGER(const ENTRY_MANAGER&) = delete;
    ENTRY_MANAGER& operator=(const ENTRY_MANAGER&) = delete;

    // Reads the entry file of `index` and starts the graphics loads.
    void readImpl(unsigned short index);
    // The same over the bytes of an entry file. A file that cannot hold its header or its
    // sub-tables reads as one with no records; the count is held to the 64 records of the
    // buffer and to the rows that the graphics sub-table has.
    void ReadEntryBytes(const u8* bytes, u64 size);

    i32 Count() const { return count; }
    // Entry record i (196 bytes), null past the count.
    const u8* Record(i32 i) const;

    ARMY army{};
    EntryUnitResourceManager resources;
    u8 records[EntryRecordCapacity * EntryRecordSize] = {};
    i32 count = 0;
};

extern ENTRY_MANAGER g_entryManager;

} // namespace Kivo::Application
