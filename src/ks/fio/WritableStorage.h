#pragma once
// Writable storages of the file layer, found by id: a storage answers its directory accessor
// and opens paths for writing. The program itself registers none (its one device is the
// read-only content); a host directory can be made one.
#include <cstdio>
#include <string>

#include "common/Types.h"

namespace ks::fio {

class WritableFile {
public:
    virtual ~WritableFile() = default;
    // The bytes written.
    virtual u64 write(const void* data, u64 size) = 0;
    // Ends the write; the file object is the storage's again.
    virtual void close() = 0;
};

class DirectoryAccessor {
public:
    virtual ~DirectoryAccessor() = default;
    // 256 or more with a non-zero low byte: the directory exists.
    virtual u32 queryDirectory(const char* path) = 0;
    // True when the directory can be used for writing.
    virtual bool canUseDirectory(const char* path) = 0;
};

class WritableStorage {
public:
    static constexpr u32 MaxStorages = 16;

    virtual ~WritableStorage() = default;
    virtual DirectoryAccessor* getDirectoryAccessor() = 0;
    // Null when the file cannot be opened.
    virtual WritableFile* openForWrite(const char* path) = 0;
};

// False for ids of 16 or more and ids already taken.
bool registerWritableStorage(u32 id, WritableStorage* storage);
void unregisterWritableStorage(u32 id);
// Null for ids without a storage.
WritableStorage* findWritableStorage(u32 id);

// A storage over a host directory: paths are taken below its root. One file is open at a time.
// With a mount name, paths may also name the same directory as that file-system mount does
// ("name:/dir/file"), so one set of names serves reading through the mount and writing here.
class HostDirectoryStorage : public WritableStorage, public DirectoryAccessor, public WritableFile {
public:
    explicit HostDirectoryStorage(std::string root, std::string mount = {})
        : root(std::move(root)), mount(std::move(mount)) {}
    ~HostDirectoryStorage() override;

    DirectoryAccessor* getDirectoryAccessor() override { return this; }
    WritableFile* openForWrite(const char* path) override;
    u32 queryDirectory(const char* path) override;
    // Makes the directory when it is not there.
    bool canUseDirectory(const char* path) override;
    u64 write(const void* data, u64 size) override;
    void close() override;

private:
    std::string hostPath(const char* path) const;

    std::string root;
    std::string mount;
    std::FILE* file = nullptr;
};

} // namespace ks::fio
