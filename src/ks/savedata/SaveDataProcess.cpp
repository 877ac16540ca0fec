#include "ks/savedata/SaveDataProcess.h"

#include <cstdio>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/account/Account.h"
#include "nn/diag/Abort.h"
#include "nn/fs/FileSystem.h"

namespace ks::savedata {

u32 mapPlatformResult(nn::Result r) {
    if (r.IsSuccess()) return SaveDataResultSuccess;
    // Only the file system's failures carry a meaning here; anything else is still a failure.
    if (r.GetModule() != nn::fs::ResultModule) return SaveDataResultFailure;
    const int d = r.GetDescription();
    if (d == nn::fs::ResultDescription_PathNotFound) return SaveDataResultNotFound;
    if (d == nn::fs::ResultDescription_PathAlreadyExists) return SaveDataResultAlreadyExists;
    if (d == nn::fs::ResultDescription_TargetLocked) return SaveDataResultLocked;
    if (nn::fs::IsUsableSpaceNotEnough(r)) return SaveDataResultStorageFull;
    return SaveDataResultFailure;
}

namespace {

// The user the system selected for the program, else the one the player picks.
bool takeUser(nn::account::Uid* uid) {
    *uid = nn::account::InvalidUid;
    nn::account::UserHandle handle{};
    if (nn::account::TryOpenPreselectedUser(&handle)) {
        if (nn::account::GetUserId(uid, handle).IsFailure()) *uid = nn::account::InvalidUid;
        nn::account::CloseUser(handle);
    }
    if (*uid == nn::account::InvalidUid) {
        if (nn::account::ShowUserSelector(uid, nn::account::UserSelectionSettings()).IsFailure())
            *uid = nn::account::InvalidUid;
    }
    return *uid != nn::account::InvalidUid;
}

constexpr nn::fs::WriteOption FlushOption() {
    return nn::fs::WriteOption::MakeValue(nn::fs::WriteOptionFlag_Flush);
}

} // namespace

void SaveDataProcessBase::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

SaveDataProcessBase::SaveDataProcessBase(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file,
                                         const char* mountName)
    : pool(pool), file(file), mountName(mountName) {}

SaveDataProcessBase::~SaveDataProcessBase() {
    // A process dropped half-way still leaves the storage unmounted; its changes are not committed.
    unmount();
    setBody(nullptr);
    setEntryList(nullptr);
}

void SaveDataProcessBase::setBody(SaveDataBody* b) {
    if (body != nullptr) body->releaseReference();
    body = b;
}

void SaveDataProcessBase::setEntryList(SaveDateFsEntryList* list) {
    if (entryList != nullptr) entryList->releaseReference();
    entryList = list;
}

bool SaveDataProcessBase::mountUserSaveData(bool ensure) {
    nn::account::Uid uid;
    if (mountName == nullptr || !takeUser(&uid)) {
        result = SaveDataResultFailure;
        return false;
    }
    if (ensure) {
        nn::Result r = nn::fs::EnsureSaveData(uid);
        if (r.IsFailure()) {
            result = mapPlatformResult(r);
            return false;
        }
    }
    nn::Result r = nn::fs::MountSaveData(mountName, uid);
    if (nn::fs::IsFsResult(r, nn::fs::ResultDescription_TargetNotFound)) {
        // The user has no save data yet: nothing of it can exist.
        result = SaveDataResultNotFound;
        return false;
    }
    NN_ABORT_UNLESS_RESULT_SUCCESS(r);
    mounted = 1;
    return true;
}

void SaveDataProcessBase::unmount() {
    if (mounted == 0) return;
    nn::fs::Unmount(mountName);
    mounted = 0;
}

bool SaveDataProcessBase::makePath(char* out, u64 size, const char* fileName) {
    const int n = std::snprintf(out, size, "%s:/%s", mountName, fileName != nullptr ? fileName : "");
    if (n < 0 || static_cast<u64>(n) >= size) {
        result = SaveDataResultFailure;
        return false;
    }
    return true;
}

// Save.

SaveDataSaveProcess::SaveDataSaveProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file,
                                         const char* mountName, const void* data, u64 size)
    : SaveDataProcessBase(pool, file, mountName), sourceData(data), sourceSize(size) {}

bool SaveDataSaveProcess::prepare() {
    SaveDataBody* b = SaveDataBody::createForWrite(file, SaveDataSource{sourceData, sourceSize}, pool);
    setBody(b);
    if (b == nullptr || b->validate() != SaveDataBody::ValidateOk) {
        result = SaveDataResultFailure;
        return false;
    }
    return true;
}

void SaveDataSaveProcess::step() {
    stepMountedWork(true, [this] { writeFile(); });
}

void SaveDataSaveProcess::writeFile() {
    if (body == nullptr) {
        result = SaveDataResultFailure;
        return;
    }
    char path[PathBytes];
    if (!makePath(path, sizeof(path), file.fileName)) return;
    const i64 imageSize = static_cast<i64>(body->getImageSize());

    nn::fs::DirectoryEntryType type;
    nn::Result r = nn::fs::GetEntryType(&type, path);
    if (nn::fs::IsPathNotFound(r)) r = nn::fs::CreateFile(path, imageSize);
    if (r.IsFailure()) {
        result = mapPlatformResult(r);
        return;
    }
    nn::fs::FileHandle h;
    r = nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Write);
    if (r.IsFailure()) {
        result = mapPlatformResult(r);
        return;
    }
    i64 size = 0;
    r = nn::fs::GetFileSize(&size, h);
    if (r.IsSuccess() && size != imageSize) r = nn::fs::SetFileSize(h, imageSize);
    if (r.IsSuccess()) r = nn::fs::WriteFile(h, 0, body->getImage(), body->getImageSize(), FlushOption());
    nn::fs::CloseFile(h);
    if (r.IsSuccess()) r = nn::fs::CommitSaveData(mountName);
    result = mapPlatformResult(r);
}

// Load.

SaveDataLoadProcess::SaveDataLoadProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file,
                                         const char* mountName)
    : SaveDataProcessBase(pool, file, mountName) {}

void SaveDataLoadProcess::step() {
    stepMountedWork(false, [this] { readFile(); });
}

void SaveDataLoadProcess::readFile() {
    char path[PathBytes];
    if (!makePath(path, sizeof(path), file.fileName)) return;
    nn::fs::FileHandle h;
    nn::Result r = nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Read);
    if (r.IsFailure()) {
        result = mapPlatformResult(r);
        return;
    }
    i64 size = 0;
    r = nn::fs::GetFileSize(&size, h);
    if (r.IsFailure() || size < 0) {
        result = r.IsFailure() ? mapPlatformResult(r) : SaveDataResultFailure;
        nn::fs::CloseFile(h);
        return;
    }
    SaveDataBody* b = SaveDataBody::createForRead(file, static_cast<u64>(size), pool);
    setBody(b);
    if (b == nullptr) {
        result = SaveDataResultFailure;
    } else {
        r = size != 0 ? nn::fs::ReadFile(h, 0, b->getImage(), static_cast<std::size_t>(size)) : nn::ResultSuccess();
        if (r.IsFailure()) {
            result = mapPlatformResult(r);
        } else {
            switch (b->validate()) {
            case SaveDataBody::ValidateOk:
                result = SaveDataResultSuccess;
                break;
            case SaveDataBody::ValidateOtherFormat:
                result = SaveDataResultOtherFormat;
                break;
            default:
                result = SaveDataResultDamaged;
                break;
            }
        }
    }
    nn::fs::CloseFile(h);
}

// Copy.

SaveDataCopyProcess::SaveDataCopyProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& source,
                                         const SaveDataFileDesc& target, const char* mountName)
    : SaveDataProcessBase(pool, source, mountName), target(target) {}

SaveDataCopyProcess::~SaveDataCopyProcess() {
    if (save != nullptr) save->releaseReference();
    if (load != nullptr) load->releaseReference();
}

void SaveDataCopyProcess::step() {
    switch (state) {
    case 0:
        if (load == nullptr) {
            load = new (pool, 16u) SaveDataLoadProcess(pool, file, mountName);
            if (load == nullptr) {
                result = SaveDataResultFailure;
                state = 3;
                break;
            }
            load->addReference();
            load->prepare();
        }
        load->step();
        if (load->isDone()) {
            result = load->getResult();
            state = result != SaveDataResultSuccess ? 3 : 1;
        }
        break;
    case 1: {
        SaveDataBody* loaded = load->getBody();
        save = new (pool, 16u)
            SaveDataSaveProcess(pool, target, mountName, loaded->getPayload(), loaded->getPayloadSize());
        if (save == nullptr) {
            result = SaveDataResultFailure;
            state = 3;
            break;
        }
        save->addReference();
        if (!save->prepare()) {
            result = SaveDataResultFailure;
            state = 3;
            break;
        }
        state = 2;
        break;
    }
    case 2:
        save->step();
        if (save->isDone()) {
            result = save->getResult();
            state = 3;
        }
        break;
    default:
        break;
    }
}

// Remove.

SaveDataRemoveProcess::SaveDataRemoveProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file,
                                             const char* mountName)
    : SaveDataProcessBase(pool, file, mountName) {}

void SaveDataRemoveProcess::step() {
    switch (state) {
    case 0:
        result = SaveDataResultSuccess;
        if (!mountUserSaveData(false)) {
            // Without save data there is nothing to remove.
            if (result == SaveDataResultNotFound) result = SaveDataResultSuccess;
            state = 3;
            break;
        }
        state = 1;
        break;
    case 1: {
        state = 2;
        char path[PathBytes];
        if (!makePath(path, sizeof(path), file.fileName)) break;
        nn::Result r = nn::fs::DeleteFile(path);
        if (r.IsFailure() && !nn::fs::IsPathNotFound(r)) {
            result = mapPlatformResult(r);
            break;
        }
        result = mapPlatformResult(nn::fs::CommitSaveData(mountName));
        break;
    }
    case 2:
        unmount();
        state = 3;
        break;
    default:
        break;
    }
}

// Exist.

SaveDataExistProcess::SaveDataExistProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file,
                                           const char* mountName)
    : SaveDataProcessBase(pool, file, mountName) {}

void SaveDataExistProcess::step() {
    switch (state) {
    case 0:
        result = SaveDataResultSuccess;
        state = mountUserSaveData(false) ? 3 : 5;
        break;
    case 3:
        result = SaveDataResultSuccess;
        state = 4;
        break;
    case 4:
        unmount();
        state = 5;
        break;
    default:
        break;
    }
}

// List.

SaveDataListProcess::SaveDataListProcess(ks::memory::MemoryPool* pool, const char* mountName)
    : SaveDataProcessBase(pool, SaveDataFileDesc{}, mountName) {}

void SaveDataListProcess::step() {
    stepMountedWork(false, [this] { readRoot(); });
}

void SaveDataListProcess::readRoot() {
    char path[PathBytes];
    if (!makePath(path, sizeof(path), "")) return;
    nn::fs::DirectoryHandle d;
    nn::Result r = nn::fs::OpenDirectory(&d, path, nn::fs::OpenDirectoryMode_All);
    if (r.IsFailure()) {
        result = mapPlatformResult(r);
        return;
    }
    result = SaveDataResultFailure;
    i64 count = 0;
    if (nn::fs::GetDirectoryEntryCount(&count, d).IsSuccess() && count >= 0) {
        // One spare entry so that an empty root still gets a work array.
        const u64 bytes = (static_cast<u64>(count) + 1) * sizeof(nn::fs::DirectoryEntry);
        auto* work = static_cast<nn::fs::DirectoryEntry*>(pool != nullptr ? pool->allocate(bytes, 16) : nullptr);
        if (work != nullptr) {
            i64 read = 0;
            if (nn::fs::ReadDirectory(&read, work, d, count).IsSuccess() && read >= 0 && read <= count) {
                SaveDateFsEntryList* list = SaveDateFsEntryList::create(work, static_cast<u64>(read), pool);
                if (list != nullptr) {
                    setEntryList(list);
                    result = SaveDataResultSuccess;
                }
            }
            pool->free(work);
        }
    }
    nn::fs::CloseDirectory(d);
}

} // namespace ks::savedata
