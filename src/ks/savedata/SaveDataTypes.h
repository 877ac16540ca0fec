#pragma once
// Descriptions the save-data service is built from, and the result codes of its processes.
#include "common/Types.h"

namespace ks::savedata {

// Where a slot's files live: the save mount name and two words of the storage.
struct SaveDataStorageParam {
    const char* mountName = nullptr;
    u32 words[2] = {};
};

// One data entry of a save slot: its name, a 64-bit word and four tag bytes.
struct SaveDataEntryDesc {
    const char* name = nullptr;
    u64 word = 0;
    u8 tags[4] = {};
};

struct SaveDataSlotDesc {
    static constexpr u32 MaxEntries = 64;
    const void* identity = nullptr;
    u32 identityWord = 0;
    SaveDataStorageParam storage;
    u32 recordCapacity = 0; // data records the slot can hold
    SaveDataEntryDesc entries[MaxEntries];
    u32 entryCount = 0;
};

struct SaveDataManagerDesc {
    static constexpr u32 MaxSlots = 8;
    SaveDataSlotDesc slots[MaxSlots];
    u32 slotCount = 0;
};

// One file of a slot: its name under the mount and the four bytes of its format.
struct SaveDataFileDesc {
    const char* fileName = nullptr;
    u8 formatId[4] = {};
};

// Result codes of the storage processes.
enum SaveDataResult : u32 {
    SaveDataResultSuccess = 0,
    SaveDataResultFailure = 1,       // no user, out of memory, a failed query or another failure
    SaveDataResultOtherFormat = 2,   // a load found a body of another format
    SaveDataResultDamaged = 3,       // a load found a damaged body
    SaveDataResultNotFound = 4,      // the path does not exist
    SaveDataResultAlreadyExists = 5, // the path exists already
    SaveDataResultStorageFull = 9,
    SaveDataResultLocked = 13,
};

} // namespace ks::savedata
