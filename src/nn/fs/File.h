#pragma once
#include <cstddef>
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/fs/FsResult.h"

namespace nn::fs {

// An open file. Zero is never a valid handle; a closed handle stays invalid (its slot is
// reused under a new generation), so a stale handle fails instead of reaching another file.
struct FileHandle {
    u64 handle;
};

enum OpenMode : int {
    OpenMode_Read = 1,
    OpenMode_Write = 2,
    OpenMode_AllowAppend = 4, // writes may extend the file; without it they must stay inside it
    OpenMode_ReadWrite = OpenMode_Read | OpenMode_Write,
    OpenMode_All = OpenMode_Read | OpenMode_Write | OpenMode_AllowAppend,
};

enum WriteOptionFlag : int {
    WriteOptionFlag_Flush = 1,
};

struct WriteOption {
    int flags;
    static constexpr WriteOption MakeValue(int flags) { return WriteOption{flags}; }
};

enum DirectoryEntryType : u8 {
    DirectoryEntryType_Directory = 0,
    DirectoryEntryType_File = 1,
};

// Creates an empty file of the given size (zero-filled). Fails with 2 when the path exists.
Result CreateFile(const char* path, i64 size);
Result DeleteFile(const char* path);
Result RenameFile(const char* currentPath, const char* newPath);
Result GetEntryType(DirectoryEntryType* outType, const char* path);
// The modification time of a file in seconds since 1970 (the host has no other stamp).
Result GetFileModifiedTime(u64* outSeconds, const char* path);

// mode: OpenMode bits; at least read or write.
Result OpenFile(FileHandle* outHandle, const char* path, int mode);
void CloseFile(FileHandle handle);

// Reads exactly size bytes at offset; fewer bytes available fails with OutOfRange.
Result ReadFile(FileHandle handle, i64 offset, void* buffer, std::size_t size);
// Reads up to size bytes at offset; reaching the end is not an error (*outReadSize says how much).
Result ReadFile(std::size_t* outReadSize, FileHandle handle, i64 offset, void* buffer, std::size_t size);
// Without OpenMode_AllowAppend a write that would end past the file's end fails and the file
// is left as it was.
Result WriteFile(FileHandle handle, i64 offset, const void* buffer, std::size_t size, const WriteOption& option);
Result FlushFile(FileHandle handle);
Result GetFileSize(i64* outSize, FileHandle handle);
Result SetFileSize(FileHandle handle, i64 size);

} // namespace nn::fs
