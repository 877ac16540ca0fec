#pragma once
// The console's save operations over the "SAVE_DATA" save storage. Each operation runs in one
// mount cycle: storage mutex, exit-request section for saves and deletes, mount, work, result
// and done, commit when dirty, unmount.
#include "ov/io/SaveIoManager.h"

namespace Ov::IO::Kesto {

class KestoSaveIoSwitchManager;

// One mount of "SAVE_DATA" held by the current thread, with the storage mutex. Storage-full at
// mount time and a failed commit stop the program; a mount that fails makes the operation fail.
class SaveMountCycle {
public:
    // A cycle that only reads does not create the user's storage: where there is none yet, it is
    // `absent` and the operation answers as over an empty storage.
    SaveMountCycle(KestoSaveIoManager& owner, bool exitSection, bool writes = true);
    // Commits when dirty, unmounts, leaves the exit-request section, unlocks.
    ~SaveMountCycle();
    SaveMountCycle(const SaveMountCycle&) = delete;
    SaveMountCycle& operator=(const SaveMountCycle&) = delete;

    // Commits at once (a save commits after each file it writes).
    static void Commit();

    bool dirty = false;
    bool mounted = false; // false: the operation fails with Other, unless absent
    bool absent = false;  // a reading cycle found no storage for the user

private:
    KestoSaveIoManager& manager;
    bool exitSection;
};

class SaveSwitchOp : public KestoSaveIoOp {
public:
    SaveSwitchOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex, bool deleteWhenRun,
                 GameSaveData* gameData, SystemSaveData* systemData)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), game(gameData), system(systemData) {}
    void Execute() override;
    const char* GetName() const override { return "SaveSwitchOp"; }

    GameSaveData* game;
    SystemSaveData* system;
};

class SystemLoadSwitchOp : public KestoSaveIoOp {
public:
    SystemLoadSwitchOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex,
                       bool deleteWhenRun, SystemLoadData* loadRequest)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), request(loadRequest) {}
    void Execute() override;
    const char* GetName() const override { return "SystemLoadSwitchOp"; }

    SystemLoadData* request;
};

class GameLoadSwitchOp : public KestoSaveIoOp {
public:
    GameLoadSwitchOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex, bool deleteWhenRun,
                     GameSaveData* loadRequest)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), request(loadRequest) {}
    void Execute() override;
    const char* GetName() const override { return "GameLoadSwitchOp"; }

    GameSaveData* request;
};

class KestoDeleteIoOp : public KestoSaveIoOp {
public:
    KestoDeleteIoOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex, bool deleteWhenRun,
                    u32 gameSlot)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), slot(gameSlot) {}

    u32 slot;
};

class DeleteSwitchOp : public KestoDeleteIoOp {
public:
    using KestoDeleteIoOp::KestoDeleteIoOp;
    void Execute() override;
    const char* GetName() const override { return "DeleteSwitchOp"; }
};

class EnumGameDataSwitchOp : public KestoSaveIoOp {
public:
    EnumGameDataSwitchOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex,
                         bool deleteWhenRun, EnumGameDataRequest* enumRequest)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), request(enumRequest) {}
    void Execute() override;
    const char* GetName() const override { return "EnumGameDataSwitchOp"; }

    EnumGameDataRequest* request;
};

// A game-info load: reads the game file and hands kinds 2, 3 and 4 to the callback, whose
// buffers live only during the call.
class KestoLoadGameInfoOp : public KestoSaveIoOp {
public:
    KestoLoadGameInfoOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex,
                        bool deleteWhenRun, u32 gameSlot, LoadGameInfoCallback infoCallback)
        : KestoSaveIoOp(owner, sourcePool, queueIndex, deleteWhenRun), slot(gameSlot),
          callback(static_cast<LoadGameInfoCallback&&>(infoCallback)) {}
    // Its own mount cycle around the two steps (no exit-request section).
    void Execute() override;
    // Reads the file into the work buffer; on an error calls the callback with it.
    virtual bool ReadInfoFile();
    // Decodes the info entries and calls the callback.
    virtual bool ParseInfoFile();

    u32 slot;
    LoadGameInfoCallback callback;
    u32 length = 0;
};

class LoadGameInfoSwitchOp : public KestoLoadGameInfoOp {
public:
    using KestoLoadGameInfoOp::KestoLoadGameInfoOp;
    // Runs inside its batch's mount cycle.
    void Execute() override;
    const char* GetName() const override { return "LoadGameInfoSwitchOp"; }
};

// Runs the info loads it took over in one mount cycle, deleting each after it ran.
class LoadGameInfoBatchSwitchOp : public KestoSaveIoOp {
public:
    using KestoSaveIoOp::KestoSaveIoOp;
    // Loads never run (a cancelled or dropped batch) are deleted with it.
    ~LoadGameInfoBatchSwitchOp() override;
    void Execute() override;
    const char* GetName() const override { return "LoadGameInfoBatchSwitchOp"; }

    ks::fnd::IntrusiveList<KestoSaveIoOp> loads;
};

class KestoSaveIoSwitchManager : public KestoSaveIoManager {
public:
    explicit KestoSaveIoSwitchManager(const SaveIoManagerDesc& desc) : KestoSaveIoManager(desc) {}
    // Drops the info loads still waiting for a flush, then the base ends the workers.
    ~KestoSaveIoSwitchManager() override;

    SaveIoOpPtr Save(GameSaveData* game, SystemSaveData* system) override;
    SaveIoOpPtr LoadSystemData(SystemLoadData* request) override;
    SaveIoOpPtr LoadGameData(GameSaveData* request) override;
    SaveIoOpPtr DeleteGameData(u32 slot) override;
    SaveIoOpPtr EnumGameData(EnumGameDataRequest* request) override;
    // An empty callback throws std::bad_function_call here, on the caller's thread.
    void LoadGameInfo(u32 slot, LoadGameInfoCallback callback) override;
    void FlushGameInfoLoads() override;
    std::vector<u32> ListGameSlots() override;

    // Main thread only, between flushes.
    ks::fnd::IntrusiveList<KestoSaveIoOp> pendingInfoLoads;
};

} // namespace Ov::IO::Kesto
