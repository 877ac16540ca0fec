#include "kivo/application/background/BgManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCameraState.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/BgMemory.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr const char* BgTag = "Kivo/Application/Bg/BgManager";

// Truncation toward zero, clamped to 0-31 before the conversion (NaN counts as 0).
u32 GridCoordinate(f32 value, f32 width) {
    const f32 v = value / width;
    if (!(v >= 1.0f)) return 0;
    if (v >= 31.0f) return 31;
    return static_cast<u32>(v);
}

void StepBlend(f32& value, f32& increment, bool clearColorAtZero) {
    value += increment;
    if (clearColorAtZero ? value <= 0.0f : value < 0.0f) {
        value = 0.0f;
        increment = 0.0f;
        if (clearColorAtZero) g_bgLoadState.blendAColor = 0;
    } else if (value > 1.0f) {
        value = 1.0f;
        increment = 0.0f;
    }
}

i32 CurrentWatchedCount() {
    const Battle* battle = GetCurrentBattle();
    return battle != nullptr ? battle->watchedCount : 0;
}

void SwitchCurrentTrackedId(u32, bool on) {
    if (Battle* battle = GetCurrentBattle()) battle->SetTrackedId(on);
}

f32 CurrentGridOpacity() {
    return g_battleManager.gridOpacity;
}

f32 CurrentCameraZoom() {
    return g_battleManager.camera.scale;
}

// The background callbacks take no user pointer; the pair rides in the read's user word.
struct BgCallbacks {
    void* (*allocate)(u64 size);
    void (*receive)(void* data, u64 size);
};

bool ReadThroughFileLayer(const Kivo::Platform::GameFileRequest& request, void* (*allocate)(u64),
                          void (*receive)(void*, u64)) {
    BgCallbacks callbacks{allocate, receive};
    return Kivo::Platform::ReadGameFile(
        request, [](u64 size, void* user) { return static_cast<BgCallbacks*>(user)->allocate(size); },
        [](void* data, u64 size, void* user) { static_cast<BgCallbacks*>(user)->receive(data, size); }, &callbacks);
}

} // namespace

BgLoadState g_bgLoadState;
BgMapService* g_bgMapService = nullptr;
BgBattleLink g_bgBattleLink{CurrentWatchedCount, SwitchCurrentTrackedId, CurrentGridOpacity, CurrentCameraZoom,
                            nullptr};
BgManager::ModelLoader g_bgModelLoader = nullptr;

bool BgManager::LoadBgCommonData() {
    // The map render object's holder comes with the common data and stays until the release.
    g_bgLoadState.mapRenderHolder = 1;
    g_bgLoadState.backgroundAlpha = 1.0f;
    // Both layer slots empty, and the two object tables.
    if (g_bgMapService != nullptr) g_bgMapService->ReleaseAllLayers(0);
    for (Kivo::Platform::BgSlotTable& table : g_bgLoadState.objectTables)
        Kivo::Platform::InitBgSlotTable(table);
    // The backdrop first, the map in the stage of the ground, the sky haze over both. Each runs
    // ahead of its stage's own draw and order table.
    const std::pair<int, Kivo::Graphics::DrawStageCallback> callbacks[] = {
        {BgBackdropDrawStage, DrawBgBackdrop}, {BgMapDrawStage, DrawBgMap}, {BgHazeDrawStage, DrawSkyGradient}};
    for (const auto& [entry, callback] : callbacks) {
        const Kivo::Graphics::DrawStage& stage = Kivo::Graphics::g_drawStages[entry];
        Kivo::Graphics::SetDrawLayerEntry(entry, stage.draw, stage.user, callback, stage.postDraw, 1);
    }
    if (!ReadThroughFileLayer({CommonFileId, CommonFileIndex, ReadFlags}, AllocateCommonData, ReceiveCommonData)) {
        // A missing pack is an empty one: maps load with their defaults.
        nn::diag::LogVerbose(0, "bg: the common background pack %u/%u could not be read; it is taken as empty",
                             CommonFileId, CommonFileIndex);
        return false;
    }
    const CommonBgData* common = g_bgLoadState.commonData.get();
    const u8* pack = common != nullptr ? static_cast<const u8*>(common->data) : nullptr;
    const u64 size = common != nullptr ? common->size : 0;
    const u64 n = pack != nullptr && size >= 8 ? loadLE32(pack + 4) : 0;
    std::string tags;
    for (u64 i = 0; size >= 12 && n <= (size - 12) / 8 && i < n; ++i)
        tags += (i == 0 ? "" : " ") + std::to_string(loadLE32(pack + 12 + 4 * n + 4 * i));
    nn::diag::LogVerbose(1, "bg: common background pack read: %llu bytes, blocks %s",
                         static_cast<unsigned long long>(size), tags.c_str());
    CreateCommonTextures();
    return true;
}

u32 BgManager::CreateCommonTextures() {
    CommonBgData* common = g_bgLoadState.commonData.get();
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (common == nullptr || common->data == nullptr || graphics == nullptr) return 0;
    const u8* pack = static_cast<const u8*>(common->data);
    auto make = [&](u32 tag) -> std::shared_ptr<Ov::Graphics::Texture> {
        u64 left = 0;
        const u8* block = FindBgCommonBlock(pack, common->size, tag, &left);
        if (block == nullptr || left == 0) return nullptr;
        // Descriptor 0: a plain texture.
        return graphics->GetTextureFromBtx(block, left, Ov::Graphics::BtxDescription{});
    };
    u32 made = 0;
    std::string ids;
    for (u32 tag = 0; tag < BgCommonTextureTagLimit; ++tag) {
        std::shared_ptr<Ov::Graphics::Texture> texture = make(tag);
        if (!texture) continue;
        if (!common->AddEntry(tag, 0, texture)) break;
        ids += (ids.empty() ? "" : " ") + std::to_string(tag);
        ++made;
    }
    const u32 own = made;
    common->overlayTexture = make(BgOverlayTextureTag);
    if (common->overlayTexture) ++made;
    std::shared_ptr<Ov::Graphics::Texture> environment = make(BgEnvironmentTextureTag);
    if (environment) {
        graphics->SetExtraTexture(environment);
        ++made;
    }
    std::shared_ptr<Ov::Graphics::Texture> first = make(BgEnvironmentPairTags[0]),
                                           second = make(BgEnvironmentPairTags[1]);
    if (first || second) {
        graphics->SetExtraTexturePair(first, second);
        made += (first ? 1u : 0u) + (second ? 1u : 0u);
    }
    nn::diag::LogVerbose(1,
                         "bg: common textures: %u of blocks 0-31 (%s), overlay %s, environment texture %s, "
                         "environment pair %s/%s",
                         own, ids.empty() ? "none" : ids.c_str(), common->overlayTexture ? "made" : "none",
                         environment ? "set" : "none", first ? "set" : "none", second ? "set" : "none");
    // The map rows' label texts of block 204 (an event map's marker is placed by its label).
    u64 left = 0;
    if (const u8* lights = FindBgCommonBlock(static_cast<const u8*>(common->data), common->size, 204, &left);
        lights != nullptr && left >= 16) {
        const u32 rows = std::min<u32>(loadLE32(lights + 4), 4096);
        u32 labelled = 0;
        std::string first;
        for (u32 r = 0; r < rows; ++r)
            if (const char* label = BgMapLabel(r)) {
                if (labelled++ == 0) first = "row " + std::to_string(r) + " \"" + label + "\"";
            }
        nn::diag::LogVerbose(1, "bg: block 204: %u of %u map rows labelled%s%s", labelled, rows,
                             labelled != 0 ? ", first " : "", first.c_str());
    }
    return made;
}

std::shared_ptr<Ov::Graphics::Texture> BgManager::GetCommonTexture(int id) {
    if (id < 0 || id >= static_cast<int>(BgCommonTextureTagLimit)) return nullptr;
    return std::static_pointer_cast<Ov::Graphics::Texture>(FindCommonBgEntry(static_cast<u8>(id)).second);
}

BgManager::RenderObject::~RenderObject() {
    Ov::Memory::Free(decodedData);
    decodedData = nullptr;
    decodedSize = 0;
}

BgManager::CommonBgData::~CommonBgData() {
    for (u32 i = entryCount; i > 0; --i)
        entries[i - 1].~Entry();
    Ov::Memory::Free(entries);
    entries = nullptr;
    entryCount = 0;
    entryCapacity = 0;
    // The loaded block belongs to this record once received.
    Ov::Memory::Free(data);
    data = nullptr;
}

bool BgManager::CommonBgData::AddEntry(u32 tag, u64 value, std::shared_ptr<void> object) {
    if (entryCount == entryCapacity) {
        const u32 grown = entryCapacity == 0 ? 16 : entryCapacity * 2;
        void* block = Ov::Memory::Allocate(sizeof(Entry) * grown, alignof(Entry), Ov::Memory::MS_BG, BgTag, __LINE__);
        if (block == nullptr) return false;
        Entry* moved = static_cast<Entry*>(block);
        for (u32 i = 0; i < entryCount; ++i) {
            ::new (&moved[i]) Entry(std::move(entries[i]));
            entries[i].~Entry();
        }
        Ov::Memory::Free(entries);
        entries = moved;
        entryCapacity = grown;
    }
    Entry* e = ::new (&entries[entryCount]) Entry;
    e->tag = tag;
    e->value = value;
    e->object = std::move(object);
    ++entryCount;
    return true;
}

void* BgManager::AllocateCommonData(u64 size) {
    return Kivo::Platform::AllocBgMemory(size);
}

void BgManager::ReceiveCommonData(void* data, u64 size) {
    BgLoadState& s = g_bgLoadState;
    if (!s.commonData) s.commonData = std::make_shared<CommonBgData>();
    if (s.commonData->data != nullptr && s.commonData->data != data) Ov::Memory::Free(s.commonData->data);
    s.commonData->size = size;
    s.commonData->data = data;
}

void* BgManager::AllocateUpdateData(u64 size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, BgTag, 1651);
}

void BgManager::ReceiveUpdateData(void* data, u64 size) {
    (void)size;
    g_bgLoadState.textureData = data;
    // The loader polls the word from the main thread; the pointer must be visible first.
    g_bgLoadState.readDone.store(1, std::memory_order_release);
}

void* BgManager::AllocateMapData(u64 size) {
    if (size == 0) return nullptr; // an empty model file builds nothing
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, BgTag, 2572);
}

void BgManager::ReceiveMapData(void* data, u64 size) {
    BgLoadState& s = g_bgLoadState;
    u32 status = 0;
    std::shared_ptr<RenderObject> built;
    if (g_bgModelLoader != nullptr && data != nullptr) built = g_bgModelLoader(data, size, 0, &status);
    s.mapLoadStatus = status;
    s.mapRenderObject = std::move(built);
    Ov::Memory::Free(data);
}

void BgManager::SetCurrentBgRenderObject(std::shared_ptr<RenderObject> object) {
    Kivo::Platform::SetBgSharedResource(g_bgLoadState.currentRenderObject, std::move(object));
}

const u8* BgManager::FindBgChunk100() {
    const BgLoadState& s = g_bgLoadState;
    const u8* block = s.currentLayerBlock;
    const u64 size = s.currentLayerBlockSize;
    if (block == nullptr || size < 8) return nullptr;
    const u64 n = loadLE32(block + 4);
    if (n > (size - 8) / 8) return nullptr; // both tables must lie inside the block
    for (u64 i = 0; i < n; ++i) {
        if (loadLE32(block + 8 + 4 * n + 4 * i) != 100) continue;
        const u64 offset = loadLE32(block + 8 + 4 * i);
        return offset < size ? block + offset : nullptr;
    }
    return nullptr;
}

std::pair<u64, std::shared_ptr<void>> BgManager::FindCommonBgEntry(u8 tag) {
    const CommonBgData* c = g_bgLoadState.commonData.get();
    if (c != nullptr) {
        for (u32 i = 0; i < c->entryCount; ++i)
            if (c->entries[i].tag == tag) return {c->entries[i].value, c->entries[i].object};
    }
    return {0, nullptr};
}

u32 GetCellIndex(const f32 position[3]) {
    const BgLoadState& s = g_bgLoadState;
    const u32 column = GridCoordinate(position[0], s.cellWidthX);
    const u32 row = GridCoordinate(position[2], s.cellWidthZ);
    return 1023 - column - row * 32;
}

u32 GetCellIndexSwapped(const f32 position[3]) {
    const BgLoadState& s = g_bgLoadState;
    const u32 column = GridCoordinate(position[2], s.cellWidthZ);
    const u32 row = GridCoordinate(position[0], s.cellWidthX);
    return 1023 - column - row * 32;
}

void BgManager::UpdateBgPerStep(f32 dt) {
    (void)dt;
    BgLoadState& s = g_bgLoadState;
    if (s.draw.active == 0) return;
    if (s.draw.layerAnimationSwitch != 0 && g_bgMapService != nullptr) g_bgMapService->AnimateLayers();
    s.draw.hazeFactor += s.draw.hazeStep;
    if (s.draw.hazeFactor <= 0.0f) {
        s.draw.hazeFactor = 0.0f;
        s.draw.hazeStep = 0.0f;
        Kivo::Graphics::g_drawStages[BgHazeDrawStage].enabled = 0;
    } else if (s.draw.hazeFactor > 1.0f) {
        s.draw.hazeFactor = 1.0f;
        s.draw.hazeStep = 0.0f;
    }
    // The background fade towards grey, within 0 and 1.
    s.draw.fade += s.draw.fadeStep;
    if (s.draw.fade < 0.0f || s.draw.fade > 1.0f) {
        s.draw.fade = s.draw.fade < 0.0f ? 0.0f : 1.0f;
        s.draw.fadeStep = 0.0f;
    }
    StepBlend(s.blendA, s.blendAIncrement, true);
    StepBlend(s.blendB, s.blendBIncrement, false);
    if (s.trackedId != 0 && g_bgBattleLink.watchedCount != nullptr) {
        const i32 watched = g_bgBattleLink.watchedCount();
        if (watched > 0 && s.trackedOn == 0) {
            if (g_bgBattleLink.switchTrackedId != nullptr) g_bgBattleLink.switchTrackedId(s.trackedId, true);
            s.trackedOn = 1;
        } else if (watched <= 0 && s.trackedOn != 0) {
            if (g_bgBattleLink.switchTrackedId != nullptr) g_bgBattleLink.switchTrackedId(s.trackedId, false);
            s.trackedOn = 0;
        }
    }
    if (g_bgMapService != nullptr) g_bgMapService->UpdateLayers();
    if (s.alphaFade.mode == BgFadeOut) {
        ++s.alphaFade.counter;
        if (s.alphaFade.counter < s.alphaFade.length) {
            s.backgroundAlpha =
                static_cast<f32>(s.alphaFade.length - s.alphaFade.counter) / static_cast<f32>(s.alphaFade.length);
        } else {
            s.alphaFade.mode = BgFadeIdleCovered;
            s.alphaFade.counter = 0;
            s.backgroundAlpha = 0.0f;
        }
    } else if (s.alphaFade.mode == BgFadeIn) {
        ++s.alphaFade.counter;
        if (s.alphaFade.counter < s.alphaFade.length) {
            s.backgroundAlpha = static_cast<f32>(s.alphaFade.counter) / static_cast<f32>(s.alphaFade.length);
        } else {
            s.alphaFade.mode = BgFadeIdleClear;
            s.alphaFade.counter = 0;
            s.backgroundAlpha = 1.0f;
        }
    }
    // The map's clock, for its shading block; it stands still with the animations.
    if (s.draw.layerAnimationSwitch != 0) {
        s.draw.backgroundTime += 1.0f / 60.0f;
        if (s.draw.backgroundTime > 10000.0f) s.draw.backgroundTime -= 10000.0f;
    }
}

void BgManager::StartFadeUp(int frames) {
    BgMapDrawState& d = g_bgLoadState.draw;
    if (frames <= 0) {
        d.fade = 1.0f;
        d.fadeStep = 0.0f;
    } else {
        d.fadeStep = 1.0f / static_cast<f32>(frames);
    }
}

void BgManager::StartFadeDown(int frames) {
    BgMapDrawState& d = g_bgLoadState.draw;
    if (frames <= 0) {
        d.fade = 0.0f;
        d.fadeStep = 0.0f;
    } else {
        d.fadeStep = -1.0f / static_cast<f32>(frames);
    }
}

void BgManager::StartAlphaFadeOut(u32 frames) {
    BgLoadState& s = g_bgLoadState;
    if (s.alphaFade.mode == BgFadeIdleCovered || s.alphaFade.mode == BgFadeOut) return;
    s.alphaFade.mode = BgFadeOut;
    s.alphaFade.counter = 0;
    s.alphaFade.length = frames;
    s.backgroundAlpha = 1.0f;
}

void BgManager::StartAlphaFadeIn(u32 frames) {
    BgLoadState& s = g_bgLoadState;
    if (s.alphaFade.mode == BgFadeIdleClear || s.alphaFade.mode == BgFadeIn) return;
    s.alphaFade.mode = BgFadeIn;
    s.alphaFade.counter = 0;
    s.alphaFade.length = frames;
    s.backgroundAlpha = 0.0f;
}

void BgManager::StartBlendB(u32 frames) {
    BgLoadState& s = g_bgLoadState;
    if (frames == 0) {
        s.blendB = 1.0f;
        s.blendBIncrement = 0.0f;
    } else {
        s.blendBIncrement = 1.0f / static_cast<f32>(frames);
    }
}

void BgManager::StartBlendBReverse(u32 frames) {
    BgLoadState& s = g_bgLoadState;
    if (frames == 0) {
        s.blendB = 0.0f;
        s.blendBIncrement = 0.0f;
    } else {
        s.blendBIncrement = -1.0f / static_cast<f32>(frames);
    }
}

void BgManager::AddBgMarker(u8 flag, u8 height, f32 x, f32 z, f32 size) {
    for (BgMarker& m : g_bgLoadState.markers) {
        if (m.used != 0) continue;
        m.used = 1;
        m.x = x;
        m.z = z;
        m.size = size;
        m.flag = flag & 1;
        m.height = height;
        return;
    }
}

void BgManager::ReleaseAll(int argument) {
    BgLoadState& s = g_bgLoadState;
    if (argument != 0 && s.currentRenderObject) {
        // Kept for the draws that may still read it; the oldest goes when the list is full.
        BgLoadState::RetainedObject* slot = &s.retained[0];
        for (BgLoadState::RetainedObject& r : s.retained) {
            if (!r.object) {
                slot = &r;
                break;
            }
            if (r.draws > slot->draws) slot = &r;
        }
        slot->object = s.currentRenderObject;
        slot->draws = 0;
    } else if (argument == 0) {
        DropRetainedObjects();
    }
    s.currentRenderObject.reset();
    if (g_bgMapService != nullptr) g_bgMapService->ReleaseAllLayers(argument);
    JoinBackgroundTask(1);
    ResetBgFades();
    ClearBgMarkers();
    s.depthOrder = nullptr;
    g_battleCameraState.mapValue = 0.0f;
    s.mapEntries = BgMapEntries{};
}

void ClearBgMarkers() {
    for (BgMarker& m : g_bgLoadState.markers)
        m = BgMarker{};
}

void ResetBgFades() {
    BgLoadState& s = g_bgLoadState;
    s.backgroundAlpha = 1.0f;
    s.alphaFade = {};
    s.draw.fade = 0.0f;
    s.draw.fadeStep = 0.0f;
}

void BgManager::ReleaseBgState() {
    BgLoadState& s = g_bgLoadState;
    ReleaseAll(1);
    DropRetainedObjects();
    if (g_bgMapService != nullptr) g_bgMapService->ClearLayerBookkeeping();
    if (s.layers != nullptr) {
        for (u32 i = s.layerCount; i > 0; --i) {
            BgLayerResource* layer = s.layers[i - 1];
            if (layer == nullptr) continue;
            layer->~BgLayerResource();
            Ov::Memory::Free(layer);
        }
        Ov::Memory::Free(s.layers);
        s.layers = nullptr;
        s.layerCount = 0;
    }
    for (MenuDynamicTexture*& bank : s.textureBanks) {
        if (bank == nullptr) continue;
        for (int i = BgTextureBankSize; i > 0; --i)
            bank[i - 1].~MenuDynamicTexture();
        Ov::Memory::Free(bank);
        bank = nullptr;
    }
    s.commonData.reset();
    s.mapRenderObject.reset();
    s.mapRenderHolder = 0;
    // Slot 1 has been joined: the update buffer is no longer written.
    Ov::Memory::Free(s.textureData);
    s.textureData = nullptr;
    s.readDone.store(0, std::memory_order_relaxed);
}

bool CreateBgLayerArray(u32 count) {
    BgLoadState& s = g_bgLoadState;
    if (s.layers == nullptr && count != 0) {
        void* block = Ov::Memory::Allocate(sizeof(BgLayerResource*) * count, 16, Ov::Memory::MS_BG, BgTag, __LINE__);
        if (block == nullptr) return false;
        std::memset(block, 0, sizeof(BgLayerResource*) * count);
        s.layers = static_cast<BgLayerResource**>(block);
        s.layerCount = count;
    }
    for (MenuDynamicTexture*& bank : s.textureBanks) {
        if (bank != nullptr) continue;
        void* block = Ov::Memory::Allocate(sizeof(MenuDynamicTexture) * BgTextureBankSize, 16, Ov::Memory::MS_BG, BgTag,
                                           __LINE__);
        if (block == nullptr) return false;
        bank = static_cast<MenuDynamicTexture*>(block);
        for (int i = 0; i < BgTextureBankSize; ++i)
            ::new (&bank[i]) MenuDynamicTexture;
    }
    return true;
}

void BgManager::DropRetainedObjects() {
    for (BgLoadState::RetainedObject& r : g_bgLoadState.retained)
        r = {};
}

void BgManager::StepFrameColors() {
    for (BgLoadState::RetainedObject& r : g_bgLoadState.retained)
        if (r.object && ++r.draws >= BgLoadState::RetainedDraws) r = {};
    BgMapDrawState& d = g_bgLoadState.draw;
    if (d.active == 0) return;
    if (d.colorTransitionSwitch != 0 && g_bgMapService != nullptr) g_bgMapService->StepColorTransition();
    if (d.recolorRequest != 0) {
        if (g_bgMapService != nullptr) {
            g_bgMapService->RecolorCells();
            if (d.objectCount != 0) g_bgMapService->RecolorObjects(d.objectCount, d.tintAlpha);
        }
        d.recolorRequest = 0;
    }
}

void BgManager::PrepareMapDraw() {
    BgMapDrawState& d = g_bgLoadState.draw;
    if (d.active == 0) return;
    // The map row's eight shader parameters, handed over as the words they are.
    if (Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance()) {
        const u32* words = g_bgLoadState.map.params.shaderParams;
        for (int i = 0; i < 8; ++i) {
            f32 value = 0.0f;
            std::memcpy(&value, &words[i], sizeof value);
            manager->SetFloatParameter(i, value);
        }
    }
    d.mapFlag = d.secondSwitch == 0 ? 0xFF : 0;
}

void ResetBgLoadState() {
    BgManager::ReleaseBgState();
    BgLoadState& s = g_bgLoadState;
    s.textureData = nullptr;
    s.readDone.store(0, std::memory_order_relaxed);
    s.mapLoadStatus = 0;
    s.currentRenderObject.reset();
    s.currentLayerBlock = nullptr;
    s.currentLayerBlockSize = 0;
    s.alphaFade.mode = BgFadeIdleClear;
    s.alphaFade.counter = 0;
    s.alphaFade.length = 0;
    s.backgroundAlpha = 1.0f;
    s.blendA = 0.0f;
    s.blendAIncrement = 0.0f;
    s.blendAColor = 0;
    s.blendB = 0.0f;
    s.blendBIncrement = 0.0f;
    s.cellWidthX = 1.0f;
    s.heightStep = BgManager::HeightStep;
    s.cellWidthZ = 1.0f;
    for (BgMarker& m : s.markers)
        m = BgMarker{};
    s.trackedId = 0;
    s.trackedOn = 0;
    s.draw = BgMapDrawState{};
    s.depthOrder = nullptr;
    s.loadState = BgManager::LoadIdle;
    s.pendingLoads = 0;
    s.loadDone = false;
    Ov::Memory::Free(s.compressedBuffer);
    s.compressedBuffer = nullptr;
    s.compressedSize = 0;
    s.readFailed.store(0, std::memory_order_relaxed);
    s.loadingObject.reset();
    s.map = BgMapRecord{};
}

void ReleaseBgLoadState() {
    BgManager::ReleaseBgState();
    // The current render object is the renderer's; it goes with the state at teardown too.
    g_bgLoadState.currentRenderObject.reset();
}

} // namespace Kivo::Application
