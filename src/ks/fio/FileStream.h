#pragma once
#include <cstddef>
#include "common/Types.h"
#include "ks/fio/FileResult.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "nn/fs/File.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fio {

class FileStreamBase : public ks::fnd::IntrusiveRefCounter {
public:
    ~FileStreamBase() override = default;

    virtual bool open(const char* name, u32 mode) = 0;
    virtual bool close() = 0;
    virtual bool read(void* buffer, u64* size) = 0;
    virtual bool write(const void* data, u64* size, bool flush) = 0;
    virtual bool flush() = 0;
    virtual bool seek(u64 offset, u32 origin) = 0;
    virtual bool tell(u64* position) = 0;
    virtual bool isEndOfFile(bool* atEnd) = 0;
    virtual bool getSize(u64* size) = 0;
    virtual u32 getLastResult() const = 0;
    virtual bool isOpen() const = 0;
};

// One open platform file with a position. Blocks the calling thread; used by one thread at
// a time. Success is told by the bool answers; only close stores result 0.
class FileStream : public FileStreamBase {
public:
    // Stream open modes and their platform modes: 0 read (1), 1 write (2), 2 write with
    // append allowed (6), 3 read and write (3).
    enum Mode : u32 { ModeRead = 0, ModeWrite = 1, ModeAppend = 2, ModeReadWrite = 3 };
    enum Origin : u32 { OriginBegin = 0, OriginEnd = 2 };

    // A closed stream from the pool (alignment 16) holding one reference for the caller;
    // null when the pool has no room.
    static FileStream* create(ks::memory::MemoryPool* allocator, u8 device);

    ~FileStream() override;

    bool open(const char* name, u32 mode) override;
    bool close() override;
    // Reads up to *size bytes at the position into the buffer and stores the count read in
    // *size. The position does not move. The end of the file is not an error; a platform
    // failure is (result 255).
    bool read(void* buffer, u64* size) override;
    bool write(const void* data, u64* size, bool flush) override;
    bool flush() override;
    bool seek(u64 offset, u32 origin) override;
    bool tell(u64* position) override;
    bool isEndOfFile(bool* atEnd) override;
    bool getSize(u64* size) override;
    u32 getLastResult() const override { return lastResult; }
    bool isOpen() const override { return (stateBits & StateOpen) != 0; }

    const char* getMountPrefix() const { return mountPrefix; }
    u8 getDeviceType() const { return deviceType; }

    // The memory came from a pool; it goes back there by address.
    static void operator delete(void* ptr);

private:
    static constexpr u8 StateOpen = 1;

    FileStream(const char* prefix, u8 device);

    u32 lastResult = FileResultPending;
    const char* mountPrefix;
    u8 deviceType;
    u8 stateBits = 0;
    nn::fs::FileHandle handle{};
    u64 position = 0;
};

} // namespace ks::fio
