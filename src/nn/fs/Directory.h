#pragma once
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/fs/File.h"

namespace nn::fs {

struct DirectoryHandle {
    u64 handle;
};

enum OpenDirectoryMode : int {
    OpenDirectoryMode_Directory = 1,
    OpenDirectoryMode_File = 2,
    OpenDirectoryMode_All = OpenDirectoryMode_Directory | OpenDirectoryMode_File,
};

constexpr std::size_t EntryNameLengthMax = 768;

struct DirectoryEntry {
    char name[EntryNameLengthMax + 1]; // NUL-terminated
    u8 directoryEntryType;             // DirectoryEntryType: 0 directory, 1 file
    i64 fileSize;                      // 0 for directories
};

// The listing is taken when the directory is opened, sorted by name so that every run sees
// the same order; ReadDirectory hands it out in order, and returns 0 entries at the end.
Result OpenDirectory(DirectoryHandle* outHandle, const char* path, int mode);
Result GetDirectoryEntryCount(i64* outCount, DirectoryHandle handle);
Result ReadDirectory(i64* outCount, DirectoryEntry* entries, DirectoryHandle handle, i64 maxCount);
void CloseDirectory(DirectoryHandle handle);

Result CreateDirectory(const char* path);
// Fails with 8 when the directory is not empty.
Result DeleteDirectory(const char* path);
Result DeleteDirectoryRecursively(const char* path);
Result RenameDirectory(const char* currentPath, const char* newPath);

} // namespace nn::fs
