#include "ks/fio/FileIO.h"

#include <new>

#include <atomic>

#include "ks/fio/FileDevice.h"
#include "ks/fio/FileIOSys.h"
#include "ks/fio/FileStream.h"
#include "ks/memory/Allocation.h"
#include "nn/fs/Directory.h"
#include "nn/fs/FsResult.h"

namespace ks::fio {

namespace {

std::atomic<ks::memory::MemoryPool*> g_fileIOPool{nullptr};

enum class DirectoryOperation { Delete, Rename, Create };

// The platform's answer to a directory operation as a file-layer code.
u32 mapDirectoryResult(nn::Result r, DirectoryOperation operation) {
    if (r.IsSuccess()) return FileResultSuccess;
    if (r.GetModule() != nn::fs::ResultModule) return FileResultPending;
    int d = r.GetDescription();
    if (d == nn::fs::ResultDescription_PathNotFound) return FileResultDirectoryNotFound;
    if (d == nn::fs::ResultDescription_PathAlreadyExists) return FileResultDirectoryExists;
    switch (operation) {
    case DirectoryOperation::Create:
        if (nn::fs::IsUsableSpaceNotEnough(r)) return FileResultNoSpace;
        break;
    case DirectoryOperation::Rename:
        if (d == nn::fs::ResultDescription_TargetLocked) return FileResultDirectoryLocked;
        break;
    case DirectoryOperation::Delete:
        if (d == nn::fs::ResultDescription_TargetLocked || d == nn::fs::ResultDescription_DirectoryNotEmpty)
            return FileResultDirectoryNotDeletable;
        break;
    }
    return FileResultPending;
}

} // namespace

FileIO* FileIO::create(ks::memory::MemoryPool* allocator, u8 device) {
    void* memory = ks::memory::allocateInPool(allocator, sizeof(FileIO), 16);
    if (memory == nullptr) return nullptr;
    const FileDevice* entry = findFileDevice(device);
    auto* io = ::new (memory) FileIO(allocator, entry != nullptr ? entry->mountPrefix : nullptr, device);
    io->addReference();
    return io;
}

void FileIO::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

FileIO::FileIO(ks::memory::MemoryPool* pool, const char* prefix, u8 device)
    : allocator(pool), mountPrefix(prefix), deviceType(device) {}

FileStream* FileIO::createStream() {
    return FileStream::create(allocator, deviceType);
}

bool FileIO::failWith(FileStream* stream) {
    lastResult = stream->getLastResult();
    stream->releaseReference();
    return false;
}

bool FileIO::read(const char* name, void* buffer, u64* size, u64 offset, u8 origin) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    FileStream* stream = createStream();
    if (stream == nullptr) return finish(FileResultOutOfMemory);
    if (!stream->open(name, FileStream::ModeRead)) return failWith(stream);
    if ((offset != 0 || origin != 0) && !stream->seek(offset, origin)) return failWith(stream);
    if (!stream->read(buffer, size)) return failWith(stream);
    if (!stream->close()) return failWith(stream);
    stream->releaseReference();
    return finish(FileResultSuccess);
}

bool FileIO::write(const char* name, const void* data, u64 size, u8 mode, u64 offset, u8 origin) {
    lastResult = FileResultPending;
    if (mode == WriteAppend) {
        origin = FileStream::OriginEnd;
        offset = 0;
    } else if (mode == WriteOverwrite) {
        origin = FileStream::OriginBegin;
        offset = 0;
    }
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    FileStream* stream = createStream();
    if (stream == nullptr) return finish(FileResultOutOfMemory);
    if (!stream->open(name, mode)) return failWith(stream);
    if (!stream->seek(offset, origin)) return failWith(stream);
    u64 written = size;
    if (!stream->write(data, &written, true)) return failWith(stream);
    if (!stream->close()) return failWith(stream);
    stream->releaseReference();
    return finish(FileResultSuccess);
}

bool FileIO::getFileSize(const char* name, u64* size) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    FileStream* stream = createStream();
    if (stream == nullptr) return finish(FileResultOutOfMemory);
    if (!stream->open(name, FileStream::ModeRead)) return failWith(stream);
    if (!stream->getSize(size)) return failWith(stream);
    if (!stream->close()) return failWith(stream);
    stream->releaseReference();
    return finish(FileResultSuccess);
}

bool FileIO::exists(const char* name, bool* exists) {
    lastResult = FileResultPending;
    if (exists == nullptr) return false;
    *exists = false;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    FileStream* stream = createStream();
    if (stream == nullptr) return finish(FileResultOutOfMemory);
    if (!stream->open(name, FileStream::ModeRead)) {
        if (stream->getLastResult() == FileResultFileNotFound) {
            stream->releaseReference();
            return finish(FileResultSuccess);
        }
        return failWith(stream);
    }
    if (!stream->close()) return failWith(stream);
    stream->releaseReference();
    *exists = true;
    return finish(FileResultSuccess);
}

bool FileIO::removeFile(const char* name) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    return finish(FileResultPending);
}

bool FileIO::renameFile(const char* from, const char* to) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, from, path) || !resolveFilePath(mountPrefix, to, path))
        return finish(FileResultPathTooLong);
    return finish(FileResultPending);
}

bool FileIO::directoryExists(const char* name, bool* exists) {
    lastResult = FileResultPending;
    bool found = false;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) {
        lastResult = FileResultPathTooLong;
    } else {
        nn::fs::DirectoryHandle handle;
        nn::Result r = nn::fs::OpenDirectory(&handle, path, nn::fs::OpenDirectoryMode_Directory);
        if (r.IsSuccess()) {
            nn::fs::CloseDirectory(handle);
            found = true;
            lastResult = FileResultSuccess;
        } else if (nn::fs::IsPathNotFound(r)) {
            lastResult = FileResultSuccess;
        }
    }
    if (exists != nullptr) *exists = found;
    return true;
}

bool FileIO::deleteDirectory(const char* name) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    return finish(mapDirectoryResult(nn::fs::DeleteDirectory(path), DirectoryOperation::Delete));
}

bool FileIO::renameDirectory(const char* from, const char* to) {
    lastResult = FileResultPending;
    char fromPath[FilePathBufferSize], toPath[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, from, fromPath) || !resolveFilePath(mountPrefix, to, toPath))
        return finish(FileResultPathTooLong);
    return finish(mapDirectoryResult(nn::fs::RenameDirectory(fromPath, toPath), DirectoryOperation::Rename));
}

bool FileIO::createDirectory(const char* name) {
    lastResult = FileResultPending;
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) return finish(FileResultPathTooLong);
    return finish(mapDirectoryResult(nn::fs::CreateDirectory(path), DirectoryOperation::Create));
}

void setFileIOPool(ks::memory::MemoryPool* pool) {
    g_fileIOPool.store(pool, std::memory_order_release);
}

ks::memory::MemoryPool* getFileIOPool() {
    return g_fileIOPool.load(std::memory_order_acquire);
}

FileIO* createFileIO(u8 device) {
    FileIOSys::getInstance();
    ks::memory::MemoryPool* pool = getFileIOPool();
    return pool != nullptr ? FileIO::create(pool, device) : nullptr;
}

FileStream* createFileStream(u8 device) {
    FileIOSys::getInstance();
    ks::memory::MemoryPool* pool = getFileIOPool();
    return pool != nullptr ? FileStream::create(pool, device) : nullptr;
}

} // namespace ks::fio
