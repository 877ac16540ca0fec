#include "ov/io/SaveFileStorage.h"

#include <cstdio>
#include <cstring>

#include "nn/diag/Log.h"
#include "nn/fs/FileSystem.h"

namespace Ov::IO {
namespace {

SaveIoError openOrCreateFailure(nn::Result r) {
    if (nn::fs::IsPathNotFound(r)) return SaveIoError::NotFound;
    if (nn::fs::IsUsableSpaceNotEnough(r)) return SaveIoError::StorageFull;
    return SaveIoError::Other;
}

SaveIoError writeFailure(nn::Result r) {
    return nn::fs::IsUsableSpaceNotEnough(r) ? SaveIoError::StorageFull : SaveIoError::Other;
}

bool isMissing(const char* path) {
    nn::fs::DirectoryEntryType type{};
    return nn::fs::IsPathNotFound(nn::fs::GetEntryType(&type, path));
}

} // namespace

namespace {

// Writes the image over the existing `path` from offset 0.
SaveIoError overwrite(const char* path, const void* image, u32 length) {
    nn::fs::FileHandle handle{};
    const nn::Result opened = nn::fs::OpenFile(&handle, path, nn::fs::OpenMode_Write);
    if (opened.IsFailure()) return openOrCreateFailure(opened);
    const nn::Result written =
        nn::fs::WriteFile(handle, 0, image, length, nn::fs::WriteOption::MakeValue(nn::fs::WriteOptionFlag_Flush));
    nn::fs::CloseFile(handle);
    return written.IsFailure() ? writeFailure(written) : SaveIoError::Success;
}

// Creates `path` at `capacity` bytes and fills it from offset 0; a failure leaves no file.
SaveIoError createAndWrite(const char* path, const void* image, u32 length, u32 capacity) {
    const nn::Result created = nn::fs::CreateFile(path, capacity);
    if (created.IsFailure()) return openOrCreateFailure(created);
    const SaveIoError written = overwrite(path, image, length);
    if (written != SaveIoError::Success) nn::fs::DeleteFile(path);
    return written;
}

i64 existingSize(const char* path) {
    nn::fs::FileHandle handle{};
    if (nn::fs::OpenFile(&handle, path, nn::fs::OpenMode_Read).IsFailure()) return -1;
    i64 size = -1;
    if (nn::fs::GetFileSize(&size, handle).IsFailure()) size = -1;
    nn::fs::CloseFile(handle);
    return size;
}

} // namespace

SaveIoError SaveFileStorage::write(const char* path, const void* image, u32 length, u32 capacity) {
    if (length > capacity) return SaveIoError::Other;
    if (isMissing(path)) return createAndWrite(path, image, length, capacity);
    if (existingSize(path) == i64(capacity)) return overwrite(path, image, length);
    // A file of another size (short, damaged, or saved without the battle part) is replaced by
    // a full-size one written beside it; until it is complete the old file stays as it was.
    // Named so that the slot listing never takes it for a save.
    const size_t rootLength = std::strlen(SaveFile::Root);
    if (std::strncmp(path, SaveFile::Root, rootLength) != 0) return SaveIoError::Other;
    char temporary[SaveFile::PathCapacity + 8];
    std::snprintf(temporary, sizeof temporary, "%sNEW-%s", SaveFile::Root, path + rootLength);
    nn::fs::DeleteFile(temporary);
    const SaveIoError written = createAndWrite(temporary, image, length, capacity);
    if (written != SaveIoError::Success) return written;
    if (nn::fs::DeleteFile(path).IsFailure() || nn::fs::RenameFile(temporary, path).IsFailure()) {
        nn::fs::DeleteFile(temporary);
        return SaveIoError::Other;
    }
    return SaveIoError::Success;
}

void SaveFileStorage::reportDamage(const char* path, const char* why) {
    nn::diag::LogVerbose(1, "save: %s is damaged: %s", path, why != nullptr ? why : "it cannot be read");
}

SaveIoError SaveFileStorage::read(const char* path, void* buffer, u32 capacity, u32& length, const char** why) {
    length = 0;
    std::memset(buffer, 0xCD, capacity);
    if (isMissing(path)) return SaveIoError::NotFound;
    nn::fs::FileHandle handle{};
    const nn::Result opened = nn::fs::OpenFile(&handle, path, nn::fs::OpenMode_Read);
    if (opened.IsFailure()) return nn::fs::IsPathNotFound(opened) ? SaveIoError::NotFound : SaveIoError::Other;
    i64 size = 0;
    const bool sized = nn::fs::GetFileSize(&size, handle).IsSuccess() && size >= 0;
    if (!sized || static_cast<u64>(size) > capacity ||
        (size != 0 && nn::fs::ReadFile(handle, 0, buffer, static_cast<size_t>(size)).IsFailure())) {
        nn::fs::CloseFile(handle);
        std::memset(buffer, 0xCD, capacity);
        if (why != nullptr)
            *why = !sized                                ? "its size cannot be read"
                   : static_cast<u64>(size) > capacity ? "the file is larger than any save"
                                                         : "its bytes cannot be read";
        return SaveIoError::Broken;
    }
    nn::fs::CloseFile(handle);
    length = static_cast<u32>(size);
    return SaveIoError::Success;
}

SaveIoError SaveFileStorage::saveGame(const GameSaveData& game, u8* work, u32 workSize) {
    u32 length = 0;
    const SaveIoError assembled = assembleGameImage(work, workSize, game, length);
    if (assembled != SaveIoError::Success) return assembled;
    return write(SaveFile::gamePath(game.slot).text, work, length, game.capacity);
}

SaveIoError SaveFileStorage::saveSystem(const SystemSaveData& system, u8* work, u32 workSize) {
    u32 length = 0;
    const SaveIoError assembled = assembleSystemImage(work, workSize, system, length);
    if (assembled != SaveIoError::Success) return assembled;
    return write(SaveFile::systemPath().text, work, length, system.capacity);
}

SaveIoError SaveFileStorage::loadGame(GameSaveData& game, u8* work, u32 workSize, ks::memory::MemoryPool* pool) {
    u32 length = 0;
    const char* why = nullptr;
    const SaveFile::Path path = SaveFile::gamePath(game.slot);
    SaveIoError result = SaveFileStorage::read(path.text, work, workSize, length, &why);
    if (result == SaveIoError::Success) result = parseGameImage(work, length, game, pool, &why);
    if (result == SaveIoError::Broken) reportDamage(path.text, why);
    return result;
}

SaveIoError SaveFileStorage::loadSystem(SystemLoadData& system, u8* work, u32 workSize, ks::memory::MemoryPool* pool) {
    if (system.resetFlag != nullptr) *system.resetFlag = 0;
    u32 length = 0;
    const char* why = nullptr;
    const SaveFile::Path path = SaveFile::systemPath();
    SaveIoError result = SaveFileStorage::read(path.text, work, workSize, length, &why);
    if (result == SaveIoError::Success) result = parseSystemImage(work, length, system, pool, &why);
    if (result == SaveIoError::Broken) reportDamage(path.text, why);
    return result;
}

SaveIoError SaveFileStorage::loadGameInfo(u32 slot, SaveEntryBuffer (&storage)[3], LoadGameInfoResult& result, u8* work,
                                          u32 workSize, ks::memory::MemoryPool* pool) {
    result = LoadGameInfoResult{};
    for (SaveEntryBuffer& b : storage)
        b = SaveEntryBuffer{};
    u32 length = 0;
    const char* why = nullptr;
    const SaveFile::Path path = SaveFile::gamePath(slot);
    SaveIoError read = SaveFileStorage::read(path.text, work, workSize, length, &why);
    if (read == SaveIoError::Success) read = parseGameInfoImage(work, length, storage, result, pool, &why);
    if (read == SaveIoError::Broken) reportDamage(path.text, why);
    return read;
}

SaveIoError SaveFileStorage::deleteGame(u32 slot) {
    const nn::Result r = nn::fs::DeleteFile(SaveFile::gamePath(slot).text);
    return r.IsFailure() && !nn::fs::IsPathNotFound(r) ? SaveIoError::Other : SaveIoError::Success;
}

} // namespace Ov::IO
