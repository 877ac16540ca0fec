#include "ks/fio/FileStream.h"

#include <new>

#include "ks/fio/FileDevice.h"
#include "ks/memory/Allocation.h"
#include "nn/fs/FsResult.h"

namespace ks::fio {

namespace {

constexpr int PlatformModes[4] = {
    nn::fs::OpenMode_Read,
    nn::fs::OpenMode_Write,
    nn::fs::OpenMode_Write | nn::fs::OpenMode_AllowAppend,
    nn::fs::OpenMode_ReadWrite,
};

} // namespace

FileStream* FileStream::create(ks::memory::MemoryPool* allocator, u8 device) {
    void* memory = ks::memory::allocateInPool(allocator, sizeof(FileStream), 16);
    if (memory == nullptr) return nullptr;
    const FileDevice* entry = findFileDevice(device);
    auto* stream = ::new (memory) FileStream(entry != nullptr ? entry->mountPrefix : nullptr, device);
    stream->addReference();
    return stream;
}

void FileStream::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

FileStream::FileStream(const char* prefix, u8 device) : mountPrefix(prefix), deviceType(device) {}

FileStream::~FileStream() {
    if (isOpen()) close();
}

bool FileStream::open(const char* name, u32 mode) {
    lastResult = FileResultPending;
    if (isOpen()) {
        lastResult = FileResultAlreadyOpen;
        return false;
    }
    char path[FilePathBufferSize];
    if (!resolveFilePath(mountPrefix, name, path)) {
        lastResult = FileResultPathTooLong;
        return false;
    }
    int platformMode = 0;
    if (mode >= 4) {
        lastResult = FileResultBadOpenMode;
    } else {
        platformMode = PlatformModes[mode];
    }
    if (findFileDevice(deviceType) == nullptr) {
        lastResult = FileResultPending;
        return false;
    }
    // The resolved path: a name that carries its own mount is used as it stands.
    nn::Result r = nn::fs::OpenFile(&handle, path, platformMode);
    if (r.IsSuccess()) {
        stateBits |= StateOpen;
        return true;
    }
    if (nn::fs::IsPathNotFound(r) && mode != ModeRead) {
        r = nn::fs::CreateFile(path, 0);
        if (r.IsSuccess()) r = nn::fs::OpenFile(&handle, path, PlatformModes[ModeAppend]);
        if (r.IsSuccess()) {
            stateBits |= StateOpen;
            return true;
        }
    }
    if (nn::fs::IsPathNotFound(r)) lastResult = FileResultFileNotFound;
    return false;
}

bool FileStream::close() {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    nn::fs::CloseFile(handle);
    handle = nn::fs::FileHandle{};
    stateBits &= static_cast<u8>(~StateOpen);
    lastResult = FileResultSuccess;
    return true;
}

bool FileStream::read(void* buffer, u64* size) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (size == nullptr) return false;
    std::size_t count = 0;
    nn::Result r =
        nn::fs::ReadFile(&count, handle, static_cast<i64>(position), buffer, static_cast<std::size_t>(*size));
    // A platform failure is a failure, not a short read; the end of the file only shortens.
    *size = r.IsSuccess() ? count : 0;
    return r.IsSuccess();
}

bool FileStream::write(const void* data, u64* size, bool flush) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (size == nullptr) return false;
    nn::fs::WriteOption option = nn::fs::WriteOption::MakeValue(flush ? nn::fs::WriteOptionFlag_Flush : 0);
    nn::Result r = nn::fs::WriteFile(handle, static_cast<i64>(position), data, static_cast<std::size_t>(*size), option);
    if (r.IsFailure()) {
        lastResult = FileResultWriteFailed;
        return false;
    }
    position += *size;
    return true;
}

bool FileStream::flush() {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    return nn::fs::FlushFile(handle).IsSuccess();
}

bool FileStream::seek(u64 offset, u32 origin) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (origin == OriginBegin) {
        position = offset;
        return true;
    }
    if (origin == OriginEnd) {
        i64 size = 0;
        if (nn::fs::GetFileSize(&size, handle).IsFailure()) return false;
        position = static_cast<u64>(size) + offset;
        return true;
    }
    return false;
}

bool FileStream::tell(u64* out) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (out == nullptr) return false;
    *out = position;
    return true;
}

bool FileStream::isEndOfFile(bool* atEnd) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (atEnd == nullptr) return false;
    u64 remembered = 0, end = 0;
    if (!tell(&remembered)) return false;
    if (!seek(0, OriginEnd)) return false;
    if (!tell(&end)) return false;
    if (!seek(remembered, OriginBegin)) return false;
    *atEnd = remembered == end;
    return true;
}

bool FileStream::getSize(u64* size) {
    lastResult = FileResultPending;
    if (!isOpen()) {
        lastResult = FileResultNotOpen;
        return false;
    }
    if (size == nullptr) return false;
    i64 value = 0;
    if (nn::fs::GetFileSize(&value, handle).IsFailure()) return false;
    *size = static_cast<u64>(value);
    return true;
}

} // namespace ks::fio
