#pragma once
// Save files on the save storage. Every call runs inside a mount cycle of "SAVE_DATA" that the
// caller holds (the save IO manager's); none of them mounts or commits.
#include "common/Types.h"
#include "ov/io/SaveFile.h"

namespace Ov::IO {

class SaveFileStorage {
public:
    // Leaves the file `capacity` bytes long holding the image from offset 0: created when
    // missing, overwritten when it has that size, else replaced by a new file written beside
    // it (the old one stays until the new one is complete).
    // NotFound, StorageFull or Other as the storage reports; Other for an image above `capacity`.
    static SaveIoError write(const char* path, const void* image, u32 length, u32 capacity);

    // Fills the buffer with 0xCD, then reads the whole file into it. NotFound for a missing
    // file, Broken for one larger than `capacity` or one whose size or bytes cannot be read,
    // Other when it cannot be opened.
    static SaveIoError read(const char* path, void* buffer, u32 capacity, u32& length, const char** why = nullptr);
    // The diagnostic log's line for a file that reads as broken (shown with -v: the game tells
    // the player in its own way).
    static void reportDamage(const char* path, const char* why);

    // Whole operations over the work buffer. The system file is saved first when a save
    // passes both files; the caller commits after each successful write.
    static SaveIoError saveGame(const GameSaveData& game, u8* work, u32 workSize);
    static SaveIoError saveSystem(const SystemSaveData& system, u8* work, u32 workSize);
    static SaveIoError loadGame(GameSaveData& game, u8* work, u32 workSize, ks::memory::MemoryPool* pool);
    static SaveIoError loadSystem(SystemLoadData& system, u8* work, u32 workSize, ks::memory::MemoryPool* pool);
    // On success `storage` holds the buffers `result` points at; the caller frees them with
    // releaseGameInfo after use. On failure everything is freed.
    static SaveIoError loadGameInfo(u32 slot, SaveEntryBuffer (&storage)[3], LoadGameInfoResult& result, u8* work,
                                    u32 workSize, ks::memory::MemoryPool* pool);
    // A missing file is not an error; any other failure is Other, the file left as it was.
    static SaveIoError deleteGame(u32 slot);
};

} // namespace Ov::IO
