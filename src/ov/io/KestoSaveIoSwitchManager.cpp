#include "ov/io/KestoSaveIoSwitchManager.h"

#include <functional>
#include <string>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"
#include "nn/diag/Abort.h"
#include "nn/fs/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/io/SaveFileStorage.h"

namespace Ov::IO::Kesto {

namespace {

constexpr i64 kDirectoryBatch = 256;

// A save file's modification time, the time value the game shows beside the slot; 0 when the
// file cannot be looked at.
u64 fileTime(const char* name) {
    std::string path = std::string(SaveFile::Root) + name;
    u64 seconds = 0;
    return nn::fs::GetFileModifiedTime(&seconds, path.c_str()).IsSuccess() ? seconds : 0;
}

nn::account::Uid currentUser() {
    const ks::system::System::UserRecord* user = ks::system::System::getInstance().getUser();
    return user != nullptr ? user->uid : nn::account::InvalidUid;
}

// The game slots named in "SAVE_DATA:/", in directory order. With `limit` set, only files
// (size other than 0) whose slot is below maxSlots. A missing directory gives nothing;
// failing to read an existing one stops the program.
template <class Visit> void walkGameFiles(ks::memory::MemoryPool* pool, bool limit, u32 maxSlots, Visit visit) {
    nn::fs::DirectoryHandle directory{};
    const nn::Result opened = nn::fs::OpenDirectory(&directory, SaveFile::Root, nn::fs::OpenDirectoryMode_All);
    if (nn::fs::IsPathNotFound(opened)) return;
    NN_ABORT_UNLESS_RESULT_SUCCESS(opened);
    auto* entries = static_cast<nn::fs::DirectoryEntry*>(
        pool != nullptr ? pool->allocate(sizeof(nn::fs::DirectoryEntry) * kDirectoryBatch, 8) : nullptr);
    NN_ABORT_UNLESS(entries != nullptr);
    for (;;) {
        i64 count = 0;
        NN_ABORT_UNLESS_RESULT_SUCCESS(nn::fs::ReadDirectory(&count, entries, directory, kDirectoryBatch));
        if (count <= 0) break;
        for (i64 i = 0; i < count; ++i) {
            const nn::fs::DirectoryEntry& e = entries[i];
            if (limit && e.fileSize == 0) continue;
            u32 slot = 0;
            if (!SaveFile::parseGameFileName(e.name, slot)) continue;
            if (limit && slot >= maxSlots) continue;
            visit(slot, e.name);
        }
    }
    nn::fs::CloseDirectory(directory);
    ks::memory::free(entries);
}

} // namespace

// Mount cycle -----------------------------------------------------------------

SaveMountCycle::SaveMountCycle(KestoSaveIoManager& owner, bool withExitSection, bool writes)
    : manager(owner), exitSection(withExitSection) {
    manager.storageMutex.lock();
    if (exitSection) ks::system::System::getInstance().enterExitRequestHandling();
    const nn::account::Uid user = currentUser();
    // Reading never creates the storage, so a start-up that ends early leaves the save
    // directory as it found it.
    if (writes) {
        const nn::Result ensured = nn::fs::EnsureSaveData(user);
        if (nn::fs::IsUsableSpaceNotEnough(ensured)) NN_ABORT_UNLESS_RESULT_SUCCESS(ensured);
    }
    // Without a user or a usable save directory the operations fail; the game goes on.
    const nn::Result mountedResult = nn::fs::MountSaveData(SaveFile::MountName, user);
    mounted = mountedResult.IsSuccess();
    absent = !writes && nn::fs::IsFsResult(mountedResult, nn::fs::ResultDescription_TargetNotFound);
    if (!mounted && !absent)
        nn::diag::LogVerbose(0, "kivo: the save storage could not be mounted (module %d, description %d)",
                             mountedResult.GetModule(), mountedResult.GetDescription());
}

SaveMountCycle::~SaveMountCycle() {
    if (mounted) {
        if (dirty) Commit();
        nn::fs::Unmount(SaveFile::MountName);
    }
    if (exitSection) ks::system::System::getInstance().leaveExitRequestHandling();
    manager.storageMutex.unlock();
}

void SaveMountCycle::Commit() {
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::fs::Commit(SaveFile::MountName));
}

// Operations ------------------------------------------------------------------
//
// After Finish the requester may delete the operation at once: nothing below touches the
// operation's members after it, only the cycle on the worker's stack.

void SaveSwitchOp::Execute() {
    SaveMountCycle cycle(*manager, true);
    if (!cycle.mounted) return Finish(SaveIoError::Other);
    u8* work = manager->GetWorkBuffer();
    const u32 workSize = manager->GetWorkSize();
    SaveIoError error = SaveIoError::Success;
    if (system != nullptr) {
        status.store(SaveIoStatus_SystemData, std::memory_order_release);
        error = SaveFileStorage::saveSystem(*system, work, workSize);
        if (error == SaveIoError::Success) SaveMountCycle::Commit();
    }
    if (error == SaveIoError::Success && game != nullptr) {
        status.store(SaveIoStatus_GameData, std::memory_order_release);
        error = SaveFileStorage::saveGame(*game, work, workSize);
        if (error == SaveIoError::Success) {
            SaveMountCycle::Commit();
            u64 seconds = 0;
            if (nn::fs::GetFileModifiedTime(&seconds, SaveFile::gamePath(game->slot).text).IsSuccess())
                value.store(seconds, std::memory_order_release);
        }
    }
    Finish(error);
}

void SystemLoadSwitchOp::Execute() {
    status.store(SaveIoStatus_SystemData, std::memory_order_release);
    SaveMountCycle cycle(*manager, false, false);
    if (cycle.absent) return Finish(SaveIoError::NotFound);
    if (!cycle.mounted) return Finish(SaveIoError::Other);
    Finish(SaveFileStorage::loadSystem(*request, manager->GetWorkBuffer(), manager->GetWorkSize(), manager->GetPool()));
}

void GameLoadSwitchOp::Execute() {
    status.store(SaveIoStatus_GameData, std::memory_order_release);
    SaveMountCycle cycle(*manager, false, false);
    if (cycle.absent) return Finish(SaveIoError::NotFound);
    if (!cycle.mounted) return Finish(SaveIoError::Other);
    Finish(SaveFileStorage::loadGame(*request, manager->GetWorkBuffer(), manager->GetWorkSize(), manager->GetPool()));
}

void DeleteSwitchOp::Execute() {
    SaveMountCycle cycle(*manager, true);
    if (!cycle.mounted) return Finish(SaveIoError::Other);
    const SaveIoError error = SaveFileStorage::deleteGame(slot);
    cycle.dirty = true;
    Finish(error);
}

void EnumGameDataSwitchOp::Execute() {
    SaveMountCycle cycle(*manager, false, false);
    if (cycle.absent) return Finish(SaveIoError::Success);
    if (!cycle.mounted) return Finish(SaveIoError::Other);
    EnumGameDataRequest& r = *request;
    r.entries.reserve(r.maxSlots);
    walkGameFiles(manager->GetPool(), true, r.maxSlots, [&](u32 slot, const char* name) {
        r.entries.push_back({slot, fileTime(name)});
    });
    Finish(SaveIoError::Success);
}

bool KestoLoadGameInfoOp::ReadInfoFile() {
    const char* why = nullptr;
    const SaveFile::Path path = SaveFile::gamePath(slot);
    const SaveIoError error =
        SaveFileStorage::read(path.text, manager->GetWorkBuffer(), manager->GetWorkSize(), length, &why);
    if (error == SaveIoError::Success) return true;
    if (error == SaveIoError::Broken) SaveFileStorage::reportDamage(path.text, why);
    callback(error, LoadGameInfoResult{});
    return false;
}

bool KestoLoadGameInfoOp::ParseInfoFile() {
    SaveEntryBuffer storage[3];
    LoadGameInfoResult found;
    const char* why = nullptr;
    const SaveIoError error =
        parseGameInfoImage(manager->GetWorkBuffer(), length, storage, found, manager->GetPool(), &why);
    if (error != SaveIoError::Success) {
        if (error == SaveIoError::Broken) SaveFileStorage::reportDamage(SaveFile::gamePath(slot).text, why);
        callback(error, LoadGameInfoResult{});
        return false;
    }
    callback(SaveIoError::Success, found);
    releaseGameInfo(storage);
    return true;
}

void KestoLoadGameInfoOp::Execute() {
    SaveMountCycle cycle(*manager, false, false);
    if (cycle.absent) return callback(SaveIoError::NotFound, LoadGameInfoResult{});
    if (!cycle.mounted) return callback(SaveIoError::Other, LoadGameInfoResult{});
    if (ReadInfoFile()) ParseInfoFile();
}

void LoadGameInfoSwitchOp::Execute() {
    if (ReadInfoFile()) ParseInfoFile();
}

LoadGameInfoBatchSwitchOp::~LoadGameInfoBatchSwitchOp() {
    while (KestoSaveIoOp* op = loads.popFront())
        delete op;
}

void LoadGameInfoBatchSwitchOp::Execute() {
    SaveMountCycle cycle(*manager, false, false);
    while (KestoSaveIoOp* op = loads.popFront()) {
        if (cycle.mounted)
            op->Execute();
        else
            static_cast<KestoLoadGameInfoOp*>(op)->callback(cycle.absent ? SaveIoError::NotFound : SaveIoError::Other,
                                                            LoadGameInfoResult{});
        delete op;
    }
}

// Factories -------------------------------------------------------------------

KestoSaveIoSwitchManager::~KestoSaveIoSwitchManager() {
    while (KestoSaveIoOp* op = pendingInfoLoads.popFront())
        delete op;
}

SaveIoOpPtr KestoSaveIoSwitchManager::Save(GameSaveData* game, SystemSaveData* system) {
    SaveSwitchOp* op = MakeOp<SaveSwitchOp>(0, false, game, system);
    Enqueue(op);
    return SaveIoOpPtr(op);
}

SaveIoOpPtr KestoSaveIoSwitchManager::LoadSystemData(SystemLoadData* request) {
    SystemLoadSwitchOp* op = MakeOp<SystemLoadSwitchOp>(0, false, request);
    Enqueue(op);
    return SaveIoOpPtr(op);
}

SaveIoOpPtr KestoSaveIoSwitchManager::LoadGameData(GameSaveData* request) {
    GameLoadSwitchOp* op = MakeOp<GameLoadSwitchOp>(0, false, request);
    Enqueue(op);
    return SaveIoOpPtr(op);
}

SaveIoOpPtr KestoSaveIoSwitchManager::DeleteGameData(u32 slot) {
    DeleteSwitchOp* op = MakeOp<DeleteSwitchOp>(0, false, slot);
    Enqueue(op);
    return SaveIoOpPtr(op);
}

SaveIoOpPtr KestoSaveIoSwitchManager::EnumGameData(EnumGameDataRequest* request) {
    EnumGameDataSwitchOp* op = MakeOp<EnumGameDataSwitchOp>(0, false, request);
    Enqueue(op);
    return SaveIoOpPtr(op);
}

void KestoSaveIoSwitchManager::LoadGameInfo(u32 slot, LoadGameInfoCallback callback) {
    // The callback runs on a worker, where a throw would end the program.
    if (!callback) throw std::bad_function_call();
    LoadGameInfoSwitchOp* op =
        MakeOp<LoadGameInfoSwitchOp>(1, true, slot, static_cast<LoadGameInfoCallback&&>(callback));
    if (op != nullptr) pendingInfoLoads.pushBack(op);
}

void KestoSaveIoSwitchManager::FlushGameInfoLoads() {
    LoadGameInfoBatchSwitchOp* batch = MakeOp<LoadGameInfoBatchSwitchOp>(1, true);
    if (batch == nullptr) return;
    while (KestoSaveIoOp* op = pendingInfoLoads.popFront())
        batch->loads.pushBack(op);
    Enqueue(batch);
}

std::vector<u32> KestoSaveIoSwitchManager::ListGameSlots() {
    std::vector<u32> slots;
    slots.reserve(256);
    SaveMountCycle cycle(*this, false, false);
    if (!cycle.mounted) return slots;
    walkGameFiles(pool, false, 0, [&](u32 slot, const char*) { slots.push_back(slot); });
    return slots;
}

} // namespace Ov::IO::Kesto
