#pragma once
// The file layer's own files over POSIX, for when the framework publishes no file manager
// (the start-up content check, tools, tests). Read-only: "rom:/" paths lie in the content
// directory, other paths are host paths.
#include "ov/io/FileManager.h"

namespace Kivo::Platform {

class HostFile : public Ov::IO::File {
public:
    HostFile(const Ov::String& path, int fd);
    ~HostFile() override;

    u64 getSize() override;
    bool querySize(u64* size) override;
    // Reads at the position and moves it on by the bytes read; false unless all arrived.
    bool read(void* buffer, u64 size) override;
    void write(const void* data, u64 size) override;
    void close() override;
    void seek(u32 position) override { this->position = position; }

    // Bytes the last read delivered.
    u64 lastRead = 0;
    u64 position = 0;

private:
    int fd;
};

class HostFileManager : public Ov::IO::FileManager {
public:
    bool exists(const Ov::String& path) override;
    bool directoryExists(const Ov::String& path) override;
    void createDirectory(const Ov::String& path) override;
    // Empty when the file cannot be opened; only mode 1 (read) is served.
    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32 mode) override;
};

} // namespace Kivo::Platform
