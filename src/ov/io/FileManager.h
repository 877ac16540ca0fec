#pragma once
// The framework's file service: existence queries, directory creation and opened files over
// the engine's file layer, whole-file reads on top, and the save IO manager it owns.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ov/util/BasicString.h"

namespace ks::fio {
class FileLoader;
}

namespace Ov::IO {

class SaveIoManager;

// `root` followed by `relative`; no separator is put between them.
Ov::String CombinePath(const Ov::String& root, const Ov::String& relative);

// Open modes.
enum FileOpenMode : u32 {
    FileOpenMode_Read = 1,
    FileOpenMode_Write = 2,
};

// An opened file. Failures of single operations are not raised; `read` and `querySize`
// answer whether the platform succeeded.
class File {
public:
    explicit File(const Ov::String& filePath) : path(filePath) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File() = default;

    virtual u64 getSize() = 0;
    virtual bool read(void* buffer, u64 size) = 0;
    virtual void write(const void* data, u64 size) = 0;
    virtual void close() = 0;
    virtual void seek(u32 position) { (void)position; }
    // The size, and whether the query succeeded (an empty file and a missing one differ here).
    virtual bool querySize(u64* size) {
        *size = getSize();
        return true;
    }

    Ov::String path;
};

class FileManager {
public:
    FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;
    // Withdraws the instance, then ends the save IO manager (which finishes its saves).
    virtual ~FileManager();

    virtual bool exists(const Ov::String& path) = 0;
    virtual bool directoryExists(const Ov::String& path) = 0;
    // Throws Ov::IOException when the directory cannot be created.
    virtual void createDirectory(const Ov::String& path) = 0;
    // Mode 1 reads, 2 writes; any other mode throws Ov::IOException. Never touches the file
    // system: a missing file shows up as failing reads.
    virtual std::shared_ptr<File> open(const Ov::String& path, u32 mode) = 0;

    // Reads the whole file into memory from `allocate` (size + 1 bytes and a zero after the
    // data when terminating). False when the file could not be sized or read: the buffer is
    // then left as the allocator returned it (apart from the terminator). An empty function
    // throws std::bad_function_call.
    bool ReadAllWithAllocator(const Ov::String& path, const std::function<void*(size_t)>& allocate, bool terminate);
    bool ReadAll(const Ov::String& path, std::vector<unsigned char>& out, bool terminate);
    // Writes the whole text as the file's contents; false when the file could not be written.
    bool WriteText(const Ov::String& path, const std::string& text);

    static FileManager* GetInstance() { return s_instance; }
    SaveIoManager* GetSaveIoManager() const { return saveIoManager; }

    Ov::String dataRoot;
    Ov::String secondRoot;
    std::string text0;
    std::string text1;
    // Where the program keeps its settings file, with its trailing separator.
    std::string userDataDirectory;
    // Owned; the game's save and load code reaches the save IO through it.
    SaveIoManager* saveIoManager = nullptr;

protected:
    static FileManager* s_instance;
};

namespace Kesto {

// A file over one engine loader; every operation is one synchronous loader request.
class KestoFile : public File {
public:
    KestoFile(const Ov::String& filePath, u32 openMode, std::shared_ptr<ks::fio::FileLoader> fileLoader);
    ~KestoFile() override;

    // 0 when the query failed or the file is closed.
    u64 getSize() override;
    // Reads at the position; on success the position moves on by `size`, the requested
    // size, even when the file held fewer bytes.
    bool read(void* buffer, u64 size) override;
    // Writes the whole data from the start of the file; the position is not used.
    // `lastWriteSucceeded` says whether the loader opened and wrote the file.
    void write(const void* data, u64 size) override;
    void close() override;
    void seek(u32 newPosition) override { position = newPosition; }
    bool querySize(u64* size) override;

    u64 getPosition() const { return position; }
    u32 getMode() const { return mode; }
    bool isOpen() const { return loader != nullptr; }

    u32 mode;
    std::shared_ptr<ks::fio::FileLoader> loader;
    u64 position = 0;
    bool lastWriteSucceeded = false;
};

// The console file manager; publishes itself and creates the save IO manager.
class KestoFileManager : public FileManager {
public:
    KestoFileManager();
    ~KestoFileManager() override = default;

    bool exists(const Ov::String& path) override;
    bool directoryExists(const Ov::String& path) override;
    void createDirectory(const Ov::String& path) override;
    std::shared_ptr<File> open(const Ov::String& path, u32 mode) override;
};

} // namespace Kesto
} // namespace Ov::IO
