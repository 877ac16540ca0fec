#include "kivo/framework/SaveLoadManager.h"

#include "nn/diag/Log.h"

#include <cstring>

#include "ov/io/FileManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

SaveLoadManager* g_saveLoadManager = nullptr;

namespace {

Ov::IO::SaveEntryBuffer Entry(const SaveLoadManager::SaveBuffer& b) {
    Ov::IO::SaveEntryBuffer e;
    e.data = b.data;
    e.size = b.data != nullptr ? b.size : 0;
    return e;
}

// A buffer the save IO filled; the operation owns it from now on.
SaveLoadManager::SaveBuffer Taken(Ov::IO::SaveEntryBuffer& e) {
    SaveLoadManager::SaveBuffer b;
    b.data = e.data;
    b.size = e.data != nullptr ? e.size : 0;
    b.owned = e.owned != 0;
    e = Ov::IO::SaveEntryBuffer{};
    return b;
}

void Release(SaveLoadManager::GameParams& p) {
    SaveLoadManager::ReleaseBuffer(p.header);
    SaveLoadManager::ReleaseBuffer(p.thumbnail);
    SaveLoadManager::ReleaseBuffer(p.slotInfo);
    SaveLoadManager::ReleaseBuffer(p.image);
}

// Loaded buffers the operation never took over (a request that failed half-way).
void ReleaseEntry(Ov::IO::SaveEntryBuffer& e) {
    if (e.owned != 0) Ov::Memory::Free(e.data);
    e = Ov::IO::SaveEntryBuffer{};
}

} // namespace

void SaveLoadManager::ReleaseBuffer(SaveBuffer& buffer) {
    if (buffer.owned && buffer.data != nullptr) Ov::Memory::Free(buffer.data);
    buffer = SaveBuffer{};
}

SaveLoadManager::SaveBuffer SaveLoadManager::CopyBuffer(const void* data, u32 size, u32 capacity, u32 alignment) {
    SaveBuffer b;
    if (capacity < size) capacity = size;
    b.data = Ov::Memory::Allocate(capacity == 0 ? 1 : capacity, alignment, Ov::Memory::MS_SAVELOAD,
                                  "Kivo/Framework/System/SaveLoadManager", 0);
    if (b.data == nullptr) return SaveBuffer{};
    if (size != 0 && data != nullptr) std::memcpy(b.data, data, size);
    b.size = size;
    return b;
}

SaveLoadManager::Operation::~Operation() {
    if (request) request->CancelAndWait();
    request.reset();
}

// Save ------------------------------------------------------------------------

SaveLoadManager::SaveOp::~SaveOp() {
    // The buffers the save IO reads must outlive its request.
    if (request) request->CancelAndWait();
    request.reset();
    Release(game);
    ReleaseBuffer(system.image);
}

bool SaveLoadManager::SaveOp::Start(Ov::IO::SaveIoManager& io) {
    gameData = Ov::IO::GameSaveData{};
    gameData.slot = u32(game.slot);
    gameData.capacity = game.fileSize;
    gameData.info2 = Entry(game.header);
    gameData.info3 = Entry(game.thumbnail);
    gameData.info4 = Entry(game.slotInfo);
    gameData.body = Entry(game.image);
    systemData = Ov::IO::SystemSaveData{};
    Ov::IO::SystemSaveData* sys = nullptr;
    if (system.image.data != nullptr) {
        systemData.capacity = system.fileSize;
        systemData.version = 0x01000022;
        systemData.data = system.image.data;
        systemData.size = system.image.size;
        sys = &systemData;
    }
    request = io.Save(&gameData, sys);
    return request != nullptr;
}

u64 SaveLoadManager::SaveOp::TimeValue() const {
    return request ? request->GetValue() : 0;
}

SaveLoadManager::SystemSaveOp::~SystemSaveOp() {
    if (request) request->CancelAndWait();
    request.reset();
    ReleaseBuffer(system.image);
}

bool SaveLoadManager::SystemSaveOp::Start(Ov::IO::SaveIoManager& io) {
    systemData = Ov::IO::SystemSaveData{};
    systemData.capacity = system.fileSize;
    systemData.version = 0x01000022;
    systemData.data = system.image.data;
    systemData.size = system.image.size;
    request = io.Save(nullptr, &systemData);
    return request != nullptr;
}

void SaveLoadManager::SystemSaveOp::OnComplete() {
    nn::diag::LogVerbose(1, "save/load: system data saved (%llu bytes)",
                         static_cast<unsigned long long>(system.image.size));
}

// Loads -----------------------------------------------------------------------

SaveLoadManager::LoadOp::~LoadOp() {
    if (request) request->CancelAndWait();
    request.reset();
    ReleaseEntry(gameData.info2);
    ReleaseEntry(gameData.info3);
    ReleaseEntry(gameData.info4);
    ReleaseEntry(gameData.body);
    Release(game);
}

bool SaveLoadManager::LoadOp::Start(Ov::IO::SaveIoManager& io) {
    gameData = Ov::IO::GameSaveData{};
    gameData.slot = u32(game.slot);
    request = io.LoadGameData(&gameData);
    return request != nullptr;
}

void SaveLoadManager::LoadOp::OnComplete() {
    game.header = Taken(gameData.info2);
    game.thumbnail = Taken(gameData.info3);
    game.slotInfo = Taken(gameData.info4);
    game.image = Taken(gameData.body);
    if (callback) callback(*this);
}

u32 SaveLoadManager::LoadOp::MapResult(u32 result) const {
    return result == u32(Ov::IO::SaveIoError::NotFound) ? 3 : result;
}

SaveLoadManager::SystemLoadOp::~SystemLoadOp() {
    if (request) request->CancelAndWait();
    request.reset();
    ReleaseEntry(loadData.body);
    ReleaseBuffer(system.image);
}

bool SaveLoadManager::SystemLoadOp::Start(Ov::IO::SaveIoManager& io) {
    loadData = Ov::IO::SystemLoadData{};
    loadData.resetFlag = &resetByte;
    request = io.LoadSystemData(&loadData);
    return request != nullptr;
}

void SaveLoadManager::SystemLoadOp::OnComplete() {
    system.image = Taken(loadData.body);
    // The flag asks the system load window for its notice: set only when the platform's
    // storage reported that it reset the system data, not on every load.
    if (done != nullptr) *done = resetByte != 0;
    if (callback) callback(*this);
}

bool SaveLoadManager::DeleteOp::Start(Ov::IO::SaveIoManager& io) {
    request = io.DeleteGameData(u32(slot));
    return request != nullptr;
}

bool SaveLoadManager::EnumGameDataOp::Start(Ov::IO::SaveIoManager& io) {
    request_.entries.clear();
    request_.maxSlots = SlotCount;
    request = io.EnumGameData(&request_);
    return request != nullptr;
}

bool SaveLoadManager::TransPS4GameDataOp::Start(Ov::IO::SaveIoManager& io) {
    request = io.TransferGameData(u32(game.slot), u32(targetSlot), 0);
    return request != nullptr;
}

// The request record ------------------------------------------------------------

Ov::IO::SaveIoManager* SaveLoadManager::GetSaveIo() const {
    if (saveIo != nullptr) return saveIo;
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    return files != nullptr ? files->GetSaveIoManager() : nullptr;
}

void SaveLoadManager::Install(Operation* op) {
    Operation* old = operation;
    state = StateIdle;
    operation = op;
    delete old;
    Update();
}

void SaveLoadManager::Update() {
    if (operation == nullptr) return;
    if (state == StateIdle) {
        resultCode = 0;
        resultDetail = 0;
        resultKind = 2;
        Ov::IO::SaveIoManager* io = GetSaveIo();
        if (io == nullptr || !operation->Start(*io)) {
            // No save IO, or it had no room for the request.
            resultCode = u32(Ov::IO::SaveIoError::Other);
            state = StateError;
            return;
        }
        state = StateRunning;
        return;
    }
    if (state != StateRunning) return;
    const Ov::IO::SaveIoOp* request = operation->request.get();
    if (request == nullptr || request->IsPending()) return;
    resultCode = operation->MapResult(request->GetResultCode());
    resultDetail = request->GetValue();
    resultKind = request->GetWord();
    if (resultCode != 0) {
        state = StateError;
        return;
    }
    // Detached first: a completion step may install the next operation.
    Operation* done = operation;
    operation = nullptr;
    state = StateIdle;
    done->OnComplete();
    delete done;
}

void SaveLoadManager::ClearOperation() {
    Operation* old = operation;
    operation = nullptr;
    state = StateIdle;
    delete old;
}

} // namespace Kivo::Framework
