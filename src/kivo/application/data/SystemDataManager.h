#pragma once
// System data: game resource 300, index 0, kept for the whole run. Its header holds u32
// offsets of its sub-tables, each from the start of the data.
#include <string>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/LoadedBlock.h"

namespace Kivo::Application {

class SystemDataManager {
public:
    // Header bytes that hold the offsets of the sub-tables read by the game core.
    static constexpr u32 ConditionalValueTableAt = 8;
    static constexpr u32 ConditionTableAt = 12;
    static constexpr u32 AliasTableAt = 44;
    static constexpr u32 HeaderSize = 48;
    static constexpr u16 FileId = 300;
    static constexpr u16 FileIndex = 0;

    SystemDataManager() = default;
    SystemDataManager(const SystemDataManager&) = delete;
    SystemDataManager& operator=(const SystemDataManager&) = delete;

    // The receive callback of the resource 300 read: keeps a copy of the bytes (area
    // "STAGE"). False, with nothing held, when the header does not fit or the area is full.
    bool Load(const void* bytes, u64 size);
    // Reads file 300/0 through the game file layer into the held block. False, with nothing held
    // and the reason in `error`, when the read fails or the header does not fit.
    bool Read(std::string* error);
    void Release();
    bool IsLoaded() const { return !block_.empty(); }
    const u8* Data() const { return block_.data(); }

    // The sub-table whose offset stands at header byte `at`; absent when unloaded or out of
    // the data.
    DataTable SubTable(u32 at) const;
    DataTable ConditionalValueTable() const { return SubTable(ConditionalValueTableAt); }
    DataTable ConditionTable() const { return SubTable(ConditionTableAt); }
    // Rows of four 64-bit offsets from the table start: the label to replace, then the
    // replacement for platform variants 1, 2 and 3 (read with DataRow::Label).
    DataTable AliasTable() const { return SubTable(AliasTableAt); }

private:
    LoadedBlock block_;
};

extern SystemDataManager g_systemData;

// Frees the held system data.
void ReleaseSystemData();

// Start-up: reads the system data pack once; does nothing while one is held. Content that does
// not list the file starts without it (conditions and label aliases then read as unset), and a
// damaged pack is reported and not kept.
void LoadSystemDataPack();

} // namespace Kivo::Application
