#pragma once
// The save/load request record: the one current save or load operation, started when it is
// installed and polled once per game frame. Each operation hands its parameter records to the
// platform save IO and keeps the request handle; releasing an operation whose request still
// runs first cancels it and waits until the save IO no longer touches its buffers.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "ov/io/SaveIoManager.h"

namespace Kivo::Framework {

class SaveLoadManager {
public:
    enum State : u32 { StateIdle = 0, StateRunning = 1, StateError = 2 };

    // A buffer handed to or filled by the save IO; owned ones are freed with the operation.
    struct SaveBuffer {
        void* data = nullptr;
        u32 size = 0;
        bool owned = true;
    };
    static void ReleaseBuffer(SaveBuffer& buffer);
    // A copy of `size` bytes in area 18 (null data when out of memory).
    static SaveBuffer CopyBuffer(const void* data, u32 size, u32 capacity, u32 alignment = 16);

    class Operation {
    public:
        Operation() = default;
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        // Cancels a request still queued, waits for one that runs, then releases the handle.
        virtual ~Operation();
        // Hands the parameters to the save IO and keeps the request handle; false when the save
        // IO made no request.
        virtual bool Start(Ov::IO::SaveIoManager& io) = 0;
        virtual void OnComplete() {}
        // The result the windows report for the save IO's result.
        virtual u32 MapResult(u32 result) const { return result; }
        Ov::IO::SaveIoOpPtr request;
    };

    // The game-file parameters of a save, a load or a transfer: header, thumbnail, slot
    // information and game image.
    struct GameParams {
        int slot = 0;
        u32 flags = 0;
        u32 fileSize = 0;
        SaveBuffer header, thumbnail, slotInfo, image;
    };
    struct SystemParams {
        u32 fileSize = 0x40000;
        SaveBuffer image;
    };

    class SaveOp : public Operation {
    public:
        ~SaveOp() override;
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override {
            if (callback) callback(*this);
        }
        // The request's 64-bit value: the saved file's modification time.
        u64 TimeValue() const;
        GameParams game;
        SystemParams system;
        std::function<void(SaveOp&)> callback;

    private:
        Ov::IO::GameSaveData gameData;
        Ov::IO::SystemSaveData systemData;
    };

    class SystemSaveOp : public Operation {
    public:
        ~SystemSaveOp() override;
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override;
        SystemParams system;

    private:
        Ov::IO::SystemSaveData systemData;
    };

    class LoadOp : public Operation {
    public:
        ~LoadOp() override;
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override;
        // A slot without a file is an empty slot (3).
        u32 MapResult(u32 result) const override;
        GameParams game;
        std::function<void(LoadOp&)> callback;

    private:
        Ov::IO::GameSaveData gameData;
    };

    class SystemLoadOp : public Operation {
    public:
        ~SystemLoadOp() override;
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override;
        SystemParams system;
        bool* done = nullptr;
        std::function<void(SystemLoadOp&)> callback;

    private:
        Ov::IO::SystemLoadData loadData;
        u8 resetByte = 0;
    };

    class DeleteOp : public Operation {
    public:
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override {
            if (callback) callback(*this);
        }
        int slot = 0;
        std::function<void(DeleteOp&)> callback;
    };

    class EnumGameDataOp : public Operation {
    public:
        static constexpr u32 SlotCount = 102;
        EnumGameDataOp() { request_.entries.reserve(SlotCount); }
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override {
            if (callback) callback(*this);
        }
        const std::vector<Ov::IO::EnumGameDataEntry>& Entries() const { return request_.entries; }
        std::function<void(EnumGameDataOp&)> callback;

    private:
        Ov::IO::EnumGameDataRequest request_;
    };

    // Another console's save taken over: the save IO here answers with a request that is done
    // at once and fills nothing.
    class TransPS4GameDataOp : public Operation {
    public:
        bool Start(Ov::IO::SaveIoManager& io) override;
        void OnComplete() override {
            if (callback) callback(*this);
        }
        GameParams game;
        SystemParams system;
        int targetSlot = -1;
        std::function<void(TransPS4GameDataOp&)> callback;
    };

    SaveLoadManager() = default;
    SaveLoadManager(const SaveLoadManager&) = delete;
    SaveLoadManager& operator=(const SaveLoadManager&) = delete;
    ~SaveLoadManager() { Finalize(); }

    // The save IO the operations use; null takes the file manager's.
    void SetSaveIo(Ov::IO::SaveIoManager* io) { saveIo = io; }
    Ov::IO::SaveIoManager* GetSaveIo() const;

    // Makes `op` the current operation: the old one is destroyed (after its request is
    // cancelled or finished), then Update starts the new one at once.
    void Install(Operation* op);
    // State 0 with an operation: clears the results, sets the word to 2, starts it, state 1.
    // State 1 once the request is done: takes the results; result 0 completes and deletes the
    // operation (state 0), anything else keeps it in state 2. State 2: nothing.
    void Update();
    // Deletes the operation and clears the state.
    void ClearOperation();
    void Finalize() { ClearOperation(); }
    static bool HasError(const SaveLoadManager* manager) { return manager != nullptr && manager->state == StateError; }
    Operation* Current() const { return operation; }

    u32 state = StateIdle;
    u32 resultCode = 0;
    u64 resultDetail = 0;
    u32 resultKind = 0;

private:
    Operation* operation = nullptr;
    Ov::IO::SaveIoManager* saveIo = nullptr;
};

extern SaveLoadManager* g_saveLoadManager;

} // namespace Kivo::Framework
