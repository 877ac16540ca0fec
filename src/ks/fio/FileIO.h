#pragma once
#include "common/Types.h"
#include "ks/fio/FileResult.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fio {

class FileStream;

class FileIOBase : public ks::fnd::IntrusiveRefCounter {
public:
    ~FileIOBase() override = default;

    virtual FileStream* createStream() = 0;
    virtual bool read(const char* name, void* buffer, u64* size, u64 offset, u8 origin) = 0;
    virtual bool write(const char* name, const void* data, u64 size, u8 mode, u64 offset, u8 origin) = 0;
    virtual bool getFileSize(const char* name, u64* size) = 0;
    virtual bool exists(const char* name, bool* exists) = 0;
    virtual bool removeFile(const char* name) = 0;
    virtual bool renameFile(const char* from, const char* to) = 0;
    virtual bool directoryExists(const char* name, bool* exists) = 0;
    virtual bool deleteDirectory(const char* name) = 0;
    virtual bool renameDirectory(const char* from, const char* to) = 0;
    virtual bool createDirectory(const char* name) = 0;
    virtual u32 getLastResult() const = 0;
};

// Whole operations on named files through a short-lived stream. Every operation starts
// with result 255 and answers whether it ended with result 0.
class FileIO : public FileIOBase {
public:
    // Write modes.
    enum WriteMode : u8 { WriteOverwrite = 1, WriteAppend = 2, WritePositioned = 3 };

    // A FileIO from the pool (alignment 16) holding one reference for the caller; null when
    // the pool has no room.
    static FileIO* create(ks::memory::MemoryPool* allocator, u8 device);

    ~FileIO() override = default;

    // A closed stream of the same pool and device holding one reference; null when out of memory.
    FileStream* createStream() override;
    // Reads up to *size bytes from the offset (origin 0 start, 2 end) and stores the count in *size.
    bool read(const char* name, void* buffer, u64* size, u64 offset, u8 origin) override;
    bool write(const char* name, const void* data, u64 size, u8 mode, u64 offset, u8 origin) override;
    bool getFileSize(const char* name, u64* size) override;
    // Answers whether the answer in *exists is valid; a missing file is a valid "no".
    bool exists(const char* name, bool* exists) override;
    // Not offered on this platform: fail with 255 once the names resolve.
    bool removeFile(const char* name) override;
    bool renameFile(const char* from, const char* to) override;
    // Always valid; result 0 whether or not the directory exists, 255 for other failures.
    bool directoryExists(const char* name, bool* exists) override;
    bool deleteDirectory(const char* name) override;
    bool renameDirectory(const char* from, const char* to) override;
    bool createDirectory(const char* name) override;
    u32 getLastResult() const override { return lastResult; }

    ks::memory::MemoryPool* getAllocator() const { return allocator; }
    const char* getMountPrefix() const { return mountPrefix; }
    u8 getDeviceType() const { return deviceType; }

    static void operator delete(void* ptr);

private:
    FileIO(ks::memory::MemoryPool* pool, const char* prefix, u8 device);

    // Stores the stream's result, releases it and answers false.
    bool failWith(FileStream* stream);
    bool finish(u32 result) {
        lastResult = result;
        return result == FileResultSuccess;
    }

    ks::memory::MemoryPool* allocator;
    u32 lastResult = FileResultPending;
    const char* mountPrefix;
    u8 deviceType;
};

// The pool that direct wrappers come from; the file-system module publishes its own pool.
void setFileIOPool(ks::memory::MemoryPool* pool);
ks::memory::MemoryPool* getFileIOPool();

// A wrapper for the device from the published pool, for engine code that needs no request
// or worker; builds the file-IO system first. One reference for the caller; null when there
// is no pool or no room in it.
FileIO* createFileIO(u8 device);
FileStream* createFileStream(u8 device);

} // namespace ks::fio
