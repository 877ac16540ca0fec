#include "kivo/application/data/SystemDataManager.h"

namespace Kivo::Application {

SystemDataManager g_systemData;

bool SystemDataManager::Load(const void* bytes, u64 size) {
    Release();
    if (!bytes || size < HeaderSize) return false;
    return block_.Assign(bytes, size, Ov::Memory::MS_STAGE, "Kivo/Application/System/SystemData", 239);
}

void SystemDataManager::Release() { block_.Reset(); }

DataTable SystemDataManager::SubTable(u32 at) const {
    if (block_.empty() || static_cast<u64>(at) + 4 > block_.size()) return {};
    return DataTable::At(block_.data(), block_.size(), loadLE32(block_.data() + at));
}

void ReleaseSystemData() { g_systemData.Release(); }

} // namespace Kivo::Application
