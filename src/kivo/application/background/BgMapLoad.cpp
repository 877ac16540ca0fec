#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/battle/BattleCameraState.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/ScreenColourPair.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/zip/Zip.h"

namespace Kivo::Application {

namespace {

constexpr const char* BgTag = "Kivo/Application/Bg/BgManager";

// Where the named map file lands: area "BG", alignment 16; an empty file is refused.
struct NamedFileBuffer {
    void* data = nullptr;
    u64 size = 0;
};

void* AllocateNamedFile(u64 size, void* user) {
    if (size == 0) return nullptr;
    auto* buffer = static_cast<NamedFileBuffer*>(user);
    buffer->data = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, BgTag, __LINE__);
    return buffer->data;
}

void ReceiveNamedFile(void* data, u64 size, void* user) {
    auto* buffer = static_cast<NamedFileBuffer*>(user);
    buffer->data = data;
    buffer->size = size;
}

// The model file goes through the map callbacks, which take no user word.
void* AllocateModel(u64 size, void*) {
    return BgManager::AllocateMapData(size);
}

void ReceiveModel(void* data, u64 size, void*) {
    BgManager::ReceiveMapData(data, size);
}

// Decodes the packed map entry into a new buffer of area "BG"; false on a malformed entry.
bool DecodeMap(const void* packed, u64 packedSize, u8** decoded, u64* decodedSize) {
    const Ov::Zip::PackedEntry entry{packed, packedSize, Ov::Zip::EntryFormatZip};
    u64 size = 0;
    if (!Ov::Zip::GetDecodedSize(entry, &size)) return false;
    if (size == 0 || size > std::numeric_limits<u32>::max()) return false;
    void* block = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, BgTag, __LINE__);
    if (block == nullptr) return false;
    if (!Ov::Zip::ReadEntry(entry, block, static_cast<u32>(size))) {
        Ov::Memory::Free(block);
        return false;
    }
    *decoded = static_cast<u8*>(block);
    *decodedSize = size;
    return true;
}

} // namespace

BgMapFileTable g_bgMapFileTable;

namespace {

struct MapFileTableStore {
    std::vector<BgMapFileRow> rows;
    std::vector<std::string> names;
};
MapFileTableStore g_mapFileTableStore;

constexpr u32 MapFileRowSize = 40;
constexpr u32 MapFileNameSize = 32;

} // namespace

bool InstallBgMapFileTable(const u8* data, u64 size) {
    MapFileTableStore& store = g_mapFileTableStore;
    store.rows.clear();
    store.names.clear();
    g_bgMapFileTable = BgMapFileTable{};
    if (data == nullptr || size < 16) return false;
    const u32 count = loadLE32(data + 4);
    const u32 first = loadLE32(data + 8);
    const u32 stride = loadLE32(data + 12);
    if (stride < MapFileRowSize || first < 16 || first > size || count > (size - first) / stride) return false;
    store.names.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* row = data + first + static_cast<u64>(i) * stride;
        const char* name = reinterpret_cast<const char*>(row + 8);
        u32 length = 0;
        while (length < MapFileNameSize && name[length] != '\0')
            ++length;
        store.names.emplace_back(name, length);
    }
    for (u32 i = 0; i < count; ++i) {
        const u8* row = data + first + static_cast<u64>(i) * stride;
        store.rows.push_back({static_cast<i32>(loadLE32(row)), loadLEF32(row + 4), store.names[i].c_str()});
    }
    g_bgMapFileTable = BgMapFileTable{store.rows.data(), static_cast<u32>(store.rows.size())};
    return true;
}

bool LoadBgMapFileTable() {
    std::vector<u8> bytes;
    const bool read = Kivo::Platform::ReadGameFile(
        {BgManager::CommonFileId, BgMapFileTableIndex, BgManager::ReadFlags},
        [](u64 size, void* user) -> void* {
            auto* b = static_cast<std::vector<u8>*>(user);
            b->resize(size);
            return b->data();
        },
        [](void*, u64 size, void* user) { static_cast<std::vector<u8>*>(user)->resize(size); }, &bytes);
    if (!read || !InstallBgMapFileTable(bytes.data(), bytes.size())) {
        nn::diag::LogVerbose(0, "bg: the map file table %u/%u could not be read; no map can be loaded",
                             BgManager::CommonFileId, BgMapFileTableIndex);
        return false;
    }
    nn::diag::LogVerbose(1, "bg: map file table read (%u maps)", g_bgMapFileTable.count);
    return true;
}
BgSpriteList g_bgSpriteList;
BgMapRenderer* g_bgMapRenderer = nullptr;

BgMapRecord::BgMapRecord() {
    for (int i = 0; i < 16; ++i)
        modelMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

const u8* FindBgCommonBlock(const u8* pack, u64 packSize, u32 tag, u64* bytesLeft) {
    if (pack == nullptr || packSize < 12) return nullptr;
    const u64 n = loadLE32(pack + 4);
    // Offsets at 8, a word, then the tags: 12 + 8n bytes in all.
    if (n > (packSize - 12) / 8) return nullptr;
    for (u64 i = 0; i < n; ++i) {
        if (loadLE32(pack + 12 + 4 * n + 4 * i) != tag) continue;
        const u64 offset = loadLE32(pack + 8 + 4 * i);
        if (offset >= packSize) return nullptr;
        if (bytesLeft != nullptr) *bytesLeft = packSize - offset;
        return pack + offset;
    }
    return nullptr;
}

bool ReadBgMapParams(const u8* pack, u64 packSize, u32 row, BgMapParams& out) {
    u64 left = 0;
    const u8* block = FindBgCommonBlock(pack, packSize, BgMapParamsTag, &left);
    if (block == nullptr || left < 16) return false;
    const u32 rowCount = loadLE32(block + 4);
    const i32 first = static_cast<i32>(loadLE32(block + 8));
    const i32 stride = static_cast<i32>(loadLE32(block + 12));
    if (row >= rowCount || first < 0 || stride < 0) return false;
    const u64 at = static_cast<u64>(first) + static_cast<u64>(row) * static_cast<u64>(stride);
    if (at > left || left - at < BgMapParamsRowSize) return false;
    const u8* p = block + at;
    BgMapParams params;
    params.modelIndex = static_cast<i32>(loadLE32(p + 0));
    params.backdropScale = loadLEF32(p + 4);
    params.backdropOffsetX = loadLEF32(p + 8);
    params.backdropOffsetY = loadLEF32(p + 12);
    params.backdropShift = loadLEF32(p + 16);
    for (int i = 0; i < 8; ++i)
        params.shaderParams[i] = loadLE32(p + 20 + 4 * i);
    params.tint[0] = p[52];
    params.tint[1] = p[53];
    params.tint[2] = p[54];
    params.meshStage = p[55];
    out = params;
    return true;
}

int FindMapRow(int id, f32 fraction) {
    const BgMapFileTable& table = g_bgMapFileTable;
    if (table.rows == nullptr) return 0;
    for (u32 i = 0; i < table.count; ++i)
        if (table.rows[i].mapId == id && table.rows[i].fraction == fraction) return static_cast<int>(i);
    int best = -1;
    f32 bestDistance = 1000.0f;
    for (u32 i = 0; i < table.count; ++i) {
        if (table.rows[i].mapId != id) continue;
        const f32 distance = std::fabs(table.rows[i].fraction - fraction);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best < 0 ? 0 : best;
}

namespace {

// Steps 1-2 of a load: the map's row of the map file table and of block 206; the row's file
// name, or null when the row names none or both layer slots are filled.
const char* PickMapFile(int map, int variant) {
    BgLoadState& s = g_bgLoadState;
    BgMapRecord& m = s.map;
    m.mapId = map;
    m.mapPercent = variant;
    m.mapRow = FindMapRow(map, static_cast<f32>(variant) / 100.0f);
    const BgMapFileTable& table = g_bgMapFileTable;
    const char* name = nullptr;
    if (table.rows != nullptr && static_cast<u32>(m.mapRow) < table.count) name = table.rows[m.mapRow].fileName;
    if (name == nullptr || name[0] == '\0') return nullptr;
    // Both layer slots filled: the load is refused before anything is read.
    if (const auto* layers = dynamic_cast<const BgLayers*>(g_bgMapRenderer); layers != nullptr && layers->IsFull())
        return nullptr;
    SetBgLayerFileName(name);
    // A map without its row keeps the defaults: no model, unscaled backdrop.
    m.params = BgMapParams{};
    if (const BgManager::CommonBgData* common = s.commonData.get())
        ReadBgMapParams(static_cast<const u8*>(common->data), common->size, static_cast<u32>(m.mapRow), m.params);
    std::memcpy(s.draw.tint, m.params.tint, sizeof(s.draw.tint));
    nn::diag::LogVerbose(1, "bg: map %d at %d%% is row %d (\"%s\")", map, variant, m.mapRow, name);
    return name;
}

// Slot 1's jobs of the spread load. The read stores the packed file; the decode makes the
// decoded map of the loading render object. Neither touches anything else.
void* AllocateCompressed(u64 size, void*) {
    if (size == 0) return nullptr;
    g_bgLoadState.compressedBuffer = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, BgTag, __LINE__);
    return g_bgLoadState.compressedBuffer;
}

void ReceiveCompressed(void*, u64 size, void*) {
    g_bgLoadState.compressedSize = size;
    g_bgLoadState.readDone.store(1, std::memory_order_release);
}

const char* g_loadName = nullptr;
u64 g_textureSize = 0;

void ReadJob(void*) {
    BgLoadState& s = g_bgLoadState;
    if (!Kivo::Platform::ReadNamedGameFile(g_loadName, BgManager::ReadFlags, AllocateCompressed, ReceiveCompressed,
                                           nullptr)) {
        s.readFailed.store(1, std::memory_order_relaxed);
        s.readDone.store(1, std::memory_order_release);
    }
}

void DecodeJob(void*) {
    BgLoadState& s = g_bgLoadState;
    u8* decoded = nullptr;
    u64 decodedSize = 0;
    if (s.compressedBuffer != nullptr && DecodeMap(s.compressedBuffer, s.compressedSize, &decoded, &decodedSize)) {
        s.loadingObject->decodedData = decoded;
        s.loadingObject->decodedSize = decodedSize;
    }
}

void ExtraTextureJob(void*) {
    BgLoadState& s = g_bgLoadState;
    const Kivo::Platform::GameFileRequest request{BgManager::ModelFileId, static_cast<u16>(s.map.params.modelIndex),
                                                  BgManager::ReadFlags};
    const bool ok = Kivo::Platform::ReadGameFile(
        request, [](u64 size, void*) { return BgManager::AllocateUpdateData(size); },
        [](void* data, u64 size, void*) {
            g_textureSize = size;
            BgManager::ReceiveUpdateData(data, size);
        },
        nullptr);
    if (!ok) s.readDone.store(1, std::memory_order_release);
}

int FailLoad() {
    BgLoadState& s = g_bgLoadState;
    Ov::Memory::Free(s.compressedBuffer);
    s.compressedBuffer = nullptr;
    s.loadingObject.reset();
    s.loadState = BgManager::LoadFailed;
    return s.loadState;
}

} // namespace

void BgManager::RequestLoad(int mapId, int percent) {
    BgLoadState& s = g_bgLoadState;
    s.map.mapId = mapId;
    s.map.mapPercent = percent;
    s.loadState = LoadStart;
}

int BgManager::LoadUpdate() {
    BgLoadState& s = g_bgLoadState;
    switch (s.loadState) {
    case LoadStart: {
        g_loadName = PickMapFile(s.map.mapId, s.map.mapPercent);
        if (g_loadName == nullptr) return FailLoad();
        Ov::Memory::Free(s.compressedBuffer);
        s.compressedBuffer = nullptr;
        s.compressedSize = 0;
        s.readFailed.store(0, std::memory_order_relaxed);
        s.readDone.store(0, std::memory_order_release);
        if (!PostBackgroundTask(1, ReadJob)) return FailLoad();
        s.loadState = LoadReading;
        return s.loadState;
    }
    case LoadReading:
        if (s.readDone.load(std::memory_order_acquire) == 0 || !IsBackgroundTaskDone(1)) return s.loadState;
        if (s.readFailed.load(std::memory_order_relaxed) != 0 || s.compressedBuffer == nullptr) return FailLoad();
        s.loadingObject = std::make_shared<RenderObject>();
        if (!PostBackgroundTask(1, DecodeJob)) return FailLoad();
        s.loadState = LoadDecoding;
        return s.loadState;
    case LoadDecoding:
        if (!IsBackgroundTaskDone(1)) return s.loadState;
        Ov::Memory::Free(s.compressedBuffer);
        s.compressedBuffer = nullptr;
        if (s.loadingObject == nullptr || s.loadingObject->decodedData == nullptr) return FailLoad();
        SetCurrentBgRenderObject(std::move(s.loadingObject));
        s.loadingObject.reset();
        if (s.map.params.modelIndex > 0 && s.map.params.modelIndex <= 0xFFFF && s.mapRenderHolder != 0) {
            Ov::Memory::Free(s.textureData);
            s.textureData = nullptr;
            s.readDone.store(0, std::memory_order_release);
            if (PostBackgroundTask(1, ExtraTextureJob)) {
                s.loadState = LoadExtraTexture;
                return s.loadState;
            }
        }
        s.mapRenderObject.reset();
        s.loadState = LoadDone;
        return s.loadState;
    case LoadExtraTexture:
        if (s.readDone.load(std::memory_order_acquire) == 0 || !IsBackgroundTaskDone(1)) return s.loadState;
        // The entry goes to the model holder as the blocking load's does; a failed read empties it.
        if (s.textureData != nullptr) {
            ReceiveMapData(s.textureData, g_textureSize);
            s.textureData = nullptr;
        } else {
            s.mapRenderObject.reset();
        }
        s.loadState = LoadDone;
        return s.loadState;
    default:
        return s.loadState;
    }
}

bool BgManager::IsBgLoadDone() {
    BgLoadState& s = g_bgLoadState;
    if (s.pendingLoads == 0) return true;
    const int state = LoadUpdate();
    if (state != LoadDone && state != LoadFailed) return false;
    s.loadDone = true;
    s.pendingLoads = 0;
    return true;
}

void CollectBgMapEntries(BgMapEntries& out, int mapId, const DataTable& table) {
    out = BgMapEntries{};
    if (!table.RowsInside()) return;
    for (i32 r = 0; r < table.Count(); ++r) {
        const DataRow row = table.Row(r);
        if (row.U16(0) != static_cast<u32>(mapId) || row.U8(14) == 0) continue;
        const u8 index = row.U8(15);
        if (out.rows[index] == nullptr) ++out.count;
        out.rows[index] = row.data();
    }
}

void CollectBgMapEntries(BgMapEntries& out, int mapId) {
    CollectBgMapEntries(out, mapId, g_battleDataManager.mapEntryTable());
}

int BgManager::SetUpMap(bool eventScene) {
    const RenderObject* object = g_bgLoadState.currentRenderObject.get();
    if (object == nullptr || object->decodedData == nullptr || g_bgMapRenderer == nullptr) return -1;
    // A new map starts without an effect's screen colours.
    Kivo::Platform::ResetScreenColourPair();
    return g_bgMapRenderer->SetUpMap(object->decodedData, object->decodedSize, eventScene);
}

int BgManager::LoadMap(int map, int variant, bool flag) {
    BgLoadState& s = g_bgLoadState;
    BgMapRecord& m = s.map;
    const char* name = PickMapFile(map, variant);
    if (name == nullptr) return -1;

    NamedFileBuffer file;
    if (!Kivo::Platform::ReadNamedGameFile(name, ReadFlags, AllocateNamedFile, ReceiveNamedFile, &file)) {
        Ov::Memory::Free(file.data);
        return -1;
    }

    if (m.params.modelIndex > 0xFFFF) {
        s.mapRenderObject.reset(); // no such index in file 150
    } else if (m.params.modelIndex > 0 && s.mapRenderHolder != 0) {
        const Kivo::Platform::GameFileRequest model{ModelFileId, static_cast<u16>(m.params.modelIndex), ReadFlags};
        // A model that cannot be read leaves the map without one, not with the previous map's.
        if (!Kivo::Platform::ReadGameFile(model, AllocateModel, ReceiveModel, nullptr)) s.mapRenderObject.reset();
    }

    SetCurrentBgRenderObject(std::make_shared<RenderObject>());
    RenderObject* current = s.currentRenderObject.get();
    u8* decoded = nullptr;
    u64 decodedSize = 0;
    const bool ok = DecodeMap(file.data, file.size, &decoded, &decodedSize);
    Ov::Memory::Free(file.data);
    if (!ok) return -1;
    current->decodedData = decoded;
    current->decodedSize = decodedSize;

    if (g_bgMapRenderer == nullptr) return 0;
    return ActivateMapBackground(flag);
}

} // namespace Kivo::Application

namespace Kivo::Platform {

int PrefetchEntryFiles(u32 mapId, int percent) {
    using namespace Kivo::Application;
    FileSystem* fs = g_fileSystem;
    const BgMapFileTable& table = g_bgMapFileTable;
    if (fs == nullptr || table.rows == nullptr || mapId == 0) return 0;
    const int row = FindMapRow(static_cast<int>(mapId), static_cast<f32>(percent) / 100.0f);
    if (row < 0 || static_cast<u32>(row) >= table.count || table.rows[row].mapId != static_cast<i32>(mapId)) return 0;
    const char* name = table.rows[row].fileName;
    if (name == nullptr || name[0] == '\0') return 0;
    int started = 0;
    // A prefetch request flagged 32 belongs to the file layer once started, as Prefetch's do.
    if (FileDesc* desc = fs->Open(name, 32)) {
        desc->StartPrefetch();
        ++started;
    }
    BgMapParams params;
    if (const BgManager::CommonBgData* common = g_bgLoadState.commonData.get())
        ReadBgMapParams(static_cast<const u8*>(common->data), common->size, static_cast<u32>(row), params);
    if (params.modelIndex > 0 && params.modelIndex <= 0xFFFF &&
        fs->Prefetch(BgManager::ModelFileId, static_cast<u16>(params.modelIndex)))
        ++started;
    nn::diag::LogVerbose(1, "bg: map %u at %d%%: %d of its files prefetched (\"%s\")", mapId, percent, started, name);
    return started;
}

} // namespace Kivo::Platform
