#include "kivo/application/data/SystemDataManager.h"

#include <cstdio>

#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SystemDataManager g_systemData;

bool SystemDataManager::Load(const void* bytes, u64 size) {
    Release();
    if (!bytes || size < HeaderSize) return false;
    return block_.Assign(bytes, size, Ov::Memory::MS_STAGE, "Kivo/Application/System/SystemData", 239);
}

namespace {

struct ReadTarget {
    LoadedBlock* block;
    u64 received = 0;
    bool refused = false;
};

void* AllocateSystemData(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    void* data = t->block->Allocate(size, Ov::Memory::MS_STAGE, "Application/System/SystemData", 239);
    if (!data) t->refused = true;
    return data;
}

void ReceiveSystemData(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->block->data() ? size : 0;
}

} // namespace

bool SystemDataManager::Read(std::string* error) {
    Release();
    ReadTarget target{&block_};
    const bool read = Kivo::Platform::ReadGameFile({FileId, FileIndex, 32, 1}, AllocateSystemData, ReceiveSystemData,
                                                   &target);
    if (!read || target.received == 0) {
        if (error) *error = target.refused ? "no room for it in the \"STAGE\" area" : "could not be read";
        Release();
        return false;
    }
    block_.Shrink(target.received);
    if (target.received < HeaderSize) {
        if (error) *error = "shorter than its header";
        Release();
        return false;
    }
    return true;
}

void SystemDataManager::Release() { block_.Reset(); }

DataTable SystemDataManager::SubTable(u32 at) const {
    if (block_.empty() || static_cast<u64>(at) + 4 > block_.size()) return {};
    return DataTable::At(block_.data(), block_.size(), loadLE32(block_.data() + at));
}

void ReleaseSystemData() { g_systemData.Release(); }

void LoadSystemDataPack() {
    if (g_systemData.IsLoaded()) return;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element element;
    if (fs == nullptr || !fs->Resolve(SystemDataManager::FileId, SystemDataManager::FileIndex, &element)) {
        std::fprintf(stderr, "kivo: the content lists no system data file %u/%u; starting without it\n",
                     SystemDataManager::FileId, SystemDataManager::FileIndex);
        return;
    }
    std::string error;
    if (!g_systemData.Read(&error)) {
        std::fprintf(stderr, "kivo: system data %u/%u: %s; starting without it\n", SystemDataManager::FileId,
                     SystemDataManager::FileIndex, error.c_str());
        return;
    }
    nn::diag::LogVerbose(1, "kivo: read system data %u/%u", SystemDataManager::FileId, SystemDataManager::FileIndex);
}

} // namespace Kivo::Application
