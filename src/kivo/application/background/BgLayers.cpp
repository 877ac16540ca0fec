#include "kivo/application/background/BgLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/battle/BattleCameraState.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/BgMemory.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application {

namespace {

using Kivo::Platform::BgResourceProxy;
using ks::util::loadLE32;
using ks::util::loadLEF32;
using Ov::Graphics::CommandContext;

constexpr f32 ZeroStage[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr f32 OneStage[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr u32 EnvironmentTag = 202;
constexpr u32 EnvironmentRecordSize = 48;
constexpr u32 LightSetTag = 204;
constexpr u32 ColourSetTag = 201;
constexpr u32 ColourSetRowSize = 36;
constexpr u32 ObjectPartTag = 200;
constexpr u32 EventObjectTag = 100;
constexpr u32 MarkerPictureTag = 83;
constexpr u32 MapLightEntriesTag = 84;
// The object colour's parameter ids of the graphics manager (the ninth colour of the set).
constexpr int ObjectColourParam = 39;
constexpr f32 MarkerHeight = 5.7155f;

std::string g_layerFileName;

// The draw item's colour stage: 1 white in stage 7, 2 and 3 as they are, else stage 4 cleared.
void SetItemStage(CommandContext& c, i32 mode) {
    if (mode == 1)
        c.SetTexture(7, ZeroStage, OneStage);
    else if (mode != 2 && mode != 3)
        c.SetTexture(4, ZeroStage, ZeroStage);
}

u32 ScaleAlpha(u32 colour, u32 alpha) {
    const u32 a = ((colour >> 24) * alpha) / 255;
    return (colour & 0x00FFFFFFu) | (a << 24);
}

// Row `row` of a table block of the common pack; null when absent or outside the pack.
const u8* CommonTableRow(u32 tag, u32 row, u32 rowSize) {
    const BgManager::CommonBgData* common = g_bgLoadState.commonData.get();
    if (common == nullptr) return nullptr;
    u64 left = 0;
    const u8* block = FindBgCommonBlock(static_cast<const u8*>(common->data), common->size, tag, &left);
    if (block == nullptr || left < 16 || row >= loadLE32(block + 4)) return nullptr;
    const u64 at = u64{loadLE32(block + 8)} + u64{row} * loadLE32(block + 12);
    return at <= left && left - at >= rowSize ? block + at : nullptr;
}

// Block `tag` of a decoded map file {u32 0, u32 n, n offsets, u32 0, n tags}: the first with the
// tag, or null (also when the tables or the block's start lie outside the file).
const u8* MapFileBlock(const u8* data, u64 size, u32 tag, u64* left) {
    if (data == nullptr || size < 12) return nullptr;
    const u64 n = loadLE32(data + 4);
    if (n > (size - 12) / 8) return nullptr;
    for (u64 i = 0; i < n; ++i) {
        if (loadLE32(data + 12 + 4 * n + 4 * i) != tag) continue;
        const u64 at = loadLE32(data + 8 + 4 * i);
        if (at >= size) return nullptr;
        *left = size - at;
        return data + at;
    }
    return nullptr;
}

// Ambience level L shows record 2L + 1 of block 202: record 2 is the one the map overlay is never
// drawn over, so the levels keep to the odd rows and every change of level pulses.
i32 EnvironmentRecordOfLevel(i32 level) {
    return 2 * std::max(level, 0) + 1;
}

bool HasEnvironmentRecord(i32 record) {
    return record >= 0 && CommonTableRow(EnvironmentTag, static_cast<u32>(record), EnvironmentRecordSize) != nullptr;
}

} // namespace

const char* BgMapLabel(u32 mapRow) {
    const BgManager::CommonBgData* common = g_bgLoadState.commonData.get();
    const u8* row = CommonTableRow(LightSetTag, mapRow, BgLightRowSize);
    if (common == nullptr || row == nullptr) return nullptr;
    u64 left = 0;
    const u8* block = FindBgCommonBlock(static_cast<const u8*>(common->data), common->size, LightSetTag, &left);
    const u64 offset = ks::util::loadLE64(row);
    if (block == nullptr || offset == 0 || offset >= left) return nullptr;
    // The text must end inside the pack.
    const char* text = reinterpret_cast<const char*>(block + offset);
    if (std::memchr(text, 0, left - offset) == nullptr) return nullptr;
    const char* label = SkipTextTag(text);
    if (g_textManager != nullptr) label = g_textManager->GetText(label);
    return SkipTextTag(label);
}

bool BgShadingSetOfRow(const u8* row, f32 set[BgShadingSetFloats], f32 extra[3]) {
    if (row == nullptr) return false;
    // Bytes 8-71 as they are, then the nine RGB triples at 72, each with 1.0 as its fourth value.
    for (u32 i = 0; i < 16; ++i)
        set[i] = loadLEF32(row + 8 + 4 * i);
    for (u32 k = 0; k < 9; ++k) {
        for (u32 c = 0; c < 3; ++c)
            set[16 + 4 * k + c] = loadLEF32(row + 72 + 12 * k + 4 * c);
        set[16 + 4 * k + 3] = 1.0f;
    }
    for (u32 i = 0; i < 3; ++i)
        extra[i] = loadLEF32(row + 180 + 4 * i);
    return true;
}

bool BgBattleLightsOfRow(u32 mapRow, BgBattleLights& out) {
    const u8* row = CommonTableRow(LightSetTag, mapRow, BgBattleLightsSize);
    if (row == nullptr) return false;
    const u32 given = loadLE32(row + 192);
    f32 v[11];
    for (u32 i = 0; i < 11; ++i)
        v[i] = loadLEF32(row + 196 + 4 * i);
    out = BgBattleLights{};
    out.hasSun = (given & 1u) != 0;
    out.hasLamp = (given & 2u) != 0;
    if (out.hasSun) std::memcpy(out.sunDirection, v, 12);
    if (out.hasLamp) {
        std::memcpy(out.lampPosition, v + 3, 12);
        std::memcpy(out.lampColour, v + 6, 12);
        out.lampRange = v[9];
        out.lampIntensity = v[10];
    }
    return true;
}

namespace {

void LightEntryColour(const BgLightEntry& entry, f32 out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<f32>(entry.colour[i]) / 255.0f * entry.intensity;
}

} // namespace

void AreaLightParams(const BgLightEntry& entry, f32 out[4]) {
    LightEntryColour(entry, out);
}

void AmbientLightParams(const BgLightEntry& entry, f32 out[4]) {
    LightEntryColour(entry, out);
}

bool BgMapLightsOf(const u8* mapData, u64 size, BgMapLights& out) {
    u64 left = 0;
    const u8* block = MapFileBlock(mapData, size, MapLightEntriesTag, &left);
    if (block == nullptr || left < 16) return false;
    for (int i = 0; i < 2; ++i) {
        BgLightEntry& e = i == 0 ? out.area : out.ambient;
        std::memcpy(e.colour, block + 8 * i, 4);
        e.intensity = loadLEF32(block + 8 * i + 4);
        // A broken intensity lights nothing rather than everything.
        if (!std::isfinite(e.intensity) || e.intensity < 0.0f) e.intensity = 0.0f;
    }
    return true;
}

bool ApplyBgMapLights(const BgMapLights& lights) {
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    if (manager == nullptr) return false;
    f32 area[4], ambient[4];
    AreaLightParams(lights.area, area);
    AmbientLightParams(lights.ambient, ambient);
    for (int c = 0; c < 3; ++c)
        manager->SetBgMaterialParam(ObjectColourParam + c, area[c]);
    manager->SetBgColorAdjust(ambient);
    nn::diag::LogVerbose(1, "bg: the map's own lights: area light %.2f %.2f %.2f, ambient light %.2f %.2f %.2f", area[0],
                         area[1], area[2], ambient[0], ambient[1], ambient[2]);
    return true;
}

bool ApplyBgLightSet(u32 mapRow) {
    f32 set[BgShadingSetFloats];
    f32 extra[3];
    if (!BgShadingSetOfRow(CommonTableRow(LightSetTag, mapRow, BgLightRowSize), set, extra)) return false;
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    if (manager == nullptr) return false;
    manager->SetBgMaterial(set);
    manager->SetBgColorAdjust(extra);
    nn::diag::LogVerbose(1, "bg: map row %u's light set: object colour %.2f %.2f %.2f, adjustment %.2f %.2f %.2f",
                         mapRow, set[48], set[49], set[50], extra[0], extra[1], extra[2]);
    return true;
}

void BgEnvironmentTableOf(const u8* source, const u8* target, f32 t, u32 table[12]) {
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) {
            const u32 word = 4 * (r < 3 ? 3 * k + r : 9 + k);
            table[3 * r + k] = LerpColor(loadLE32(source + word), loadLE32(target + word), t);
        }
}

void BgSkyColoursOfTable(const u32 table[12], f32 level, u32 out[4]) {
    const int a = std::min(static_cast<int>(level < 0.0f ? 0.0f : level), 1);
    const f32 t = std::min(level - static_cast<f32>(a), 1.0f);
    for (int r = 0; r < 4; ++r)
        out[r] = LerpColor(table[3 * r + a], table[3 * r + a + 1], t < 0.0f ? 0.0f : t);
}

void BgShadingColourOf(u32 source, u32 target, f32 t, f32 out[4]) {
    for (int c = 0; c < 3; ++c) {
        const f32 a = static_cast<f32>(static_cast<i8>(source >> (8 * c) & 0xFF));
        const f32 b = static_cast<f32>(static_cast<i8>(target >> (8 * c) & 0xFF));
        out[c] = ((1.0f - t) * a + t * b) / 255.0f;
    }
    out[3] = 0.0f;
}

f32 BgTransitionPulse(const BgEnvironmentTransition& e) {
    if (e.pulse == 0) return 0.0f;
    const f32 n = static_cast<f32>(e.frameCounter);
    const f32 v = e.frameCounter <= 30 ? n / 30.0f : 1.0f - (n - 30.0f) / 30.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

void StartLayerTransition(BgEnvironmentTransition& e, i32 record, i32 level, i32 frames, bool pulse) {
    // The new blend starts from what the last one reached.
    e.sourceRecord = e.targetRecord;
    e.targetRecord = record;
    e.targetLevel = level;
    e.framesPerStep = std::max(frames, 1);
    e.frameCounter = 0;
    e.stepEnd = e.framesPerStep;
    e.stepCount = 1;
    e.stopRequest = 0;
    e.pulse = pulse ? 1 : 0;
    e.flags = static_cast<u8>(e.flags | BgEnvironmentTransition::Running | BgEnvironmentTransition::Active);
}

void StepLayerTransition(BgEnvironmentTransition& e) {
    if ((e.flags & BgEnvironmentTransition::Running) == 0) return;
    ++e.frameCounter;
    e.flags |= BgEnvironmentTransition::Active;
    if (e.frameCounter < e.stepEnd) return;
    e.frameCounter = e.stepEnd;
    if (--e.stepCount > 0) {
        e.stepEnd += e.framesPerStep;
        return;
    }
    e.currentLevel = e.targetLevel;
    e.flags = static_cast<u8>(e.flags & ~BgEnvironmentTransition::Running);
    e.pulse = 0;
    e.stopRequest = 1;
}

void BgEnvironmentTransition::Reset() {
    stepEnd = framesPerStep = frameCounter = battleStep = 0;
    mode = stepCount = 0;
    targetColourSet = sourceColourSet = 0;
    targetRecord = sourceRecord = 1;
    targetLevel = currentLevel = 1;
    for (i32& v : battleValues)
        v = 0;
    flags = 0;
    pulse = 0;
    stopRequest = 0;
    direction = 1;
    appliedLevel = std::numeric_limits<f32>::quiet_NaN();
}

void BgLayers::StepEnvironment(int slot) {
    BgEnvironmentTransition& e = transitions[slot];
    BgResourceProxy& p = slots[slot];
    // 1.
    const f32 t = e.framesPerStep == 0 ? 1.0f
                                       : static_cast<f32>(e.framesPerStep + e.frameCounter - e.stepEnd) /
                                             static_cast<f32>(e.framesPerStep);
    // 2.
    if (!(e.level == e.appliedLevel)) {
        p.ResetColourAnims(e.level);
        e.appliedLevel = e.level;
    }
    // 3. and 4.
    const u8* source = CommonTableRow(EnvironmentTag, static_cast<u32>(e.sourceRecord), EnvironmentRecordSize);
    const u8* target = CommonTableRow(EnvironmentTag, static_cast<u32>(e.targetRecord), EnvironmentRecordSize);
    BgMapRecord& m = g_bgLoadState.map;
    if (source != nullptr && target != nullptr) {
        BgEnvironmentTableOf(source, target, t, p.environment);
        if (slot == 0) {
            u32 sky[4];
            BgSkyColoursOfTable(p.environment, e.level, sky);
            m.sky.top = sky[0];
            m.sky.bottom = sky[1];
            m.sky.base = sky[2];
            m.sky.haze = sky[3];
            m.skyBase = m.sky;
            ApplyMapColourAnimation();
        }
    }
    // 5. Row int(level) of the colour sets: each set is one colour of the row.
    BgMapDrawState& d = g_bgLoadState.draw;
    if ((e.mode & 2) == 0 && slot == 0) {
        const u32 r = e.level < 1.0f ? 0u : static_cast<u32>(std::min(e.level, 4096.0f));
        if (const u8* row = CommonTableRow(ColourSetTag, r, ColourSetRowSize);
            row != nullptr && static_cast<u32>(e.sourceColourSet) < 9 && static_cast<u32>(e.targetColourSet) < 9)
            BgShadingColourOf(loadLE32(row + 4 * e.sourceColourSet), loadLE32(row + 4 * e.targetColourSet), t,
                              d.shadingColour);
        d.blendValue = 0.0f;
        if (e.mode == 1) {
            if (e.targetColourSet == 0)
                d.blendValue = t;
            else if (e.sourceColourSet == 0)
                d.blendValue = 1.0f - t;
        }
    }
    // 6.
    if (e.stopRequest != 0) {
        e.flags &= static_cast<u8>(~BgEnvironmentTransition::Active);
        e.stopRequest = 0;
    }
}

BgLayers::BgLayers() = default;

BgLayers::~BgLayers() {
    if (Kivo::Platform::CurrentMap == &slots[0]) Kivo::Platform::CurrentMap = nullptr;
    if (g_bgMapRenderer == this) g_bgMapRenderer = nullptr;
    if (g_bgMapService == this) g_bgMapService = nullptr;
}

BgLayers& InstallBgLayers() {
    static BgLayers layers;
    g_bgMapRenderer = &layers;
    g_bgMapService = &layers;
    Kivo::Platform::CurrentMap = &layers.slots[0];
    return layers;
}

void SetBgLayerFileName(const char* name) {
    g_layerFileName = name != nullptr ? name : "";
}

int BgLayers::SetUpMap(const u8* mapData, u64 size, bool eventScene) {
    // 1. A map file of blocks, the first of them the map block.
    if (mapData == nullptr || size < 12 || loadLE32(mapData + 4) == 0) return -1;
    const u64 n = loadLE32(mapData + 4);
    if (n > (size - 12) / 8) return -1;
    const u64 first = loadLE32(mapData + 8);
    if (first >= size) return -1;
    // 5.
    if (layerCount >= SlotCount) {
        nn::diag::LogVerbose(0, "bg: the map \"%s\" is refused: both layer slots are filled", g_layerFileName.c_str());
        return -1;
    }
    BgLoadState& s = g_bgLoadState;
    // 2. The map row's light set, before the layer is built (a refused layer keeps it), and the
    // map's own lights over it.
    ApplyBgLightSet(static_cast<u32>(s.map.mapRow));
    if (BgMapLights lights; BgMapLightsOf(mapData, size, lights)) ApplyBgMapLights(lights);
    // 3. No marker until the map's label gives it one.
    BgMapDrawState& d = s.draw;
    d.markerAlpha = 255;
    d.markerBuffer = 0;
    d.eventMapState = 0;
    d.markerTint = 0x80808080u;
    // 4. An event map's object table over its block 100, and the marker placed by the map's label.
    const char* label = nullptr;
    u64 objectsLeft = 0;
    const u8* objects = eventScene ? MapFileBlock(mapData, size, EventObjectTag, &objectsLeft) : nullptr;
    if (objects != nullptr) {
        label = BgMapLabel(static_cast<u32>(s.map.mapRow));
        const MapDecalPlace place = DecalPlaceOfLabel(label);
        d.markerPosition[0] = place.x;
        d.markerPosition[1] = MarkerHeight;
        d.markerPosition[2] = place.z;
        d.markerPosition[3] = 1.0f;
        d.eventMapState = place.state;
    }
    const int slot = layerCount;
    // The proxy writes into the decoded map and points into it: the layer keeps it.
    u8* block = const_cast<u8*>(mapData) + first;
    if (slots[slot].Build(block, size - first, eventScene, true, g_layerFileName.c_str()) != 0) return -1;
    slots[slot].CreateCollision();
    if (s.currentRenderObject && s.currentRenderObject->decodedData == mapData) layerData[slot] = s.currentRenderObject;
    ++layerCount;
    BgResourceProxy& p = slots[slot];
    if (objects != nullptr) {
        eventObjectBlock = objects;
        eventObjectBlockSize = objectsLeft;
    }
    // 6. An event map's blocks with tags below 64 in the slot's object table, by tag (the layer
    // data owns their bytes).
    u32 registered = 0;
    if (eventScene) {
        const u64 n = loadLE32(mapData + 4);
        for (u64 i = 1; i < n; ++i) {
            const u32 tag = loadLE32(mapData + 12 + 4 * n + 4 * i);
            const u64 at = loadLE32(mapData + 8 + 4 * i);
            if (tag >= 64 || at >= size) continue;
            Kivo::Platform::BgResourceSlot& entry = s.objectTables[slot].slots[tag];
            entry.id = static_cast<i32>(tag);
            entry.resource = std::shared_ptr<void>(std::shared_ptr<void>{}, const_cast<u8*>(mapData) + at);
            ++registered;
        }
    }
    // 7. The cell colours and a copy of the third cell table as loaded; a cell whose loaded value
    // is 28 becomes 27 in the map.
    u32 grey = 0, lowered = 0;
    constexpr int Grid = static_cast<int>(BgResourceProxy::GridSize);
    for (int z = 0; z < Grid; ++z)
        for (int x = 0; x < Grid; ++x) {
            const u32 at = static_cast<u32>(z * Grid + x);
            cellTableCopies[slot][at] = p.cellTable3[z][x];
            colourTables[slot][at] = p.GetCellColour(x, z);
            if (colourTables[slot][at] == 0xFF808080u) ++grey;
            if (p.cellTable3[z][x] == 28) {
                p.cellTable3[z][x] = 27;
                ++lowered;
            }
        }
    nn::diag::LogVerbose(1, "bg: layer %d's cell colours: %u of %u cells grey, %u cell(s) of table 3 from 28 to 27",
                         slot, grey, GridCells, lowered);
    // 6. and 8.: the layer's transition from its level, and the first environment step.
    BgEnvironmentTransition& e = transitions[slot];
    e.Reset();
    e.level = static_cast<f32>(s.map.mapPercent) / 100.0f;
    e.flags = BgEnvironmentTransition::SetUp;
    // The map opens in the ambience it is loaded into; only a later change blends.
    e.currentLevel = e.targetLevel = g_ambienceLevel.target;
    if (const i32 record = EnvironmentRecordOfLevel(e.targetLevel); e.targetLevel != 0 && HasEnvironmentRecord(record))
        e.sourceRecord = e.targetRecord = record;
    StepEnvironment(slot);
    if (slot == 0)
        nn::diag::LogVerbose(1,
                             "bg: environment of layer 0: records %d to %d at level %.2f, colour sets %d to %d, "
                             "shading colour %.3f %.3f %.3f, blend %.2f",
                             e.sourceRecord, e.targetRecord, e.level, e.sourceColourSet, e.targetColourSet,
                             s.draw.shadingColour[0], s.draw.shadingColour[1], s.draw.shadingColour[2],
                             s.draw.blendValue);
    // 9. The marker's two strips at its cell's height, coloured from the cells under them.
    markerObject.reset();
    markerPicture.Release();
    markerDrawsLogged = 0;
    overlayDrawsLogged = 0;
    if (d.eventMapState != 0) {
        markerObject = s.currentRenderObject && s.currentRenderObject->decodedData == mapData
                           ? s.currentRenderObject
                           : std::make_shared<BgManager::RenderObject>();
        const int cx = static_cast<int>(d.markerPosition[0] / s.cellWidthX);
        const int cz = static_cast<int>(d.markerPosition[2] / s.cellWidthZ);
        const f32 y = static_cast<f32>(std::max(p.GetCellHeightUnits(cx, cz), 0)) * BgResourceProxy::HeightUnit + 0.03f;
        for (int b = 0; b < 2; ++b) {
            markerObject->markerBuffers[b] = std::make_unique<u8[]>(BgManager::RenderObject::MarkerBufferSize);
            FillDecalStrip(markerObject->markerBuffers[b].get(), d.markerPosition[0], d.markerPosition[2], y);
        }
        RecolourMarker();
        u64 left = 0;
        if (u8* picture = const_cast<u8*>(MapFileBlock(mapData, size, MarkerPictureTag, &left));
            picture != nullptr && markerPicture.SetData(picture, left, "bg marker", 0))
            nn::diag::LogVerbose(1, "bg: the event marker shows its picture (%ux%u)", markerPicture.GetWidth(),
                                 markerPicture.GetHeight());
    }
    if (objects != nullptr)
        nn::diag::LogVerbose(1,
                             "bg: event map: label \"%s\", marker state %u at (%.1f, %.4f, %.1f), event objects over "
                             "block 100 (%llu bytes)",
                             label != nullptr ? label : "", d.eventMapState, d.markerPosition[0], d.markerPosition[1],
                             d.markerPosition[2], static_cast<unsigned long long>(objectsLeft));
    if (registered != 0)
        nn::diag::LogVerbose(1, "bg: layer %d's object table: %u block(s) of the map by their tags", slot, registered);
    if (slot == 0) {
        // The battle's current map and the draw's view of it.
        BgMapRecord& m = s.map;
        for (int i = 0; i < BgLayerTextureCount; ++i) {
            m.layerTextures[i] = p.LayerTexture(i);
            m.layerCommonTags[i] = p.CommonTextureId(i);
        }
        m.extentX = p.extent[0];
        m.extentZ = p.extent[2];
        m.passParams = BgPassParams{p.gridLineWidth, p.gridColourA, p.gridColourB};
        s.draw.modelCount = static_cast<u32>(p.meshes.size());
        // The parts step, the colour animations run towards the level's colours and the panels
        // take the map's colours once before their first draw.
        if (eventScene) p.SetEventMapObjectTrigger(0);
        s.draw.layerAnimationSwitch = 1;
        s.draw.colorTransitionSwitch = 1;
        s.draw.recolorRequest = 1;
        s.draw.active = 1;
        ResetBgFades();
        ClearBgMarkers();
        s.draw.transitionPending = 0;
        // The order tables sort by cell again only once the backdrop has seen the new camera.
        s.depthOrder = nullptr;
        s.draw.hazeFactor = 1.0f;
        s.draw.hazeStep = 0.0f;
        Kivo::Graphics::g_drawStages[BgHazeDrawStage].enabled = 1;
        g_battleCameraState.mapValue = BattleCameraState::MapSetUpValue;
        CollectBgMapEntries(s.mapEntries, s.map.mapId);
        if (s.mapEntries.count != 0) {
            char indices[96] = "";
            u32 at = 0;
            for (u32 i = 0; i < BgMapEntries::IndexCount && at + 6 < sizeof indices; ++i)
                if (s.mapEntries.rows[i] != nullptr)
                    at += static_cast<u32>(std::snprintf(indices + at, sizeof indices - at, " %u", i));
            nn::diag::LogVerbose(1, "bg: map %d's entries: %u collected, at index%s", s.map.mapId, s.mapEntries.count,
                                 indices);
        }
        nn::diag::LogVerbose(1, "bg: layer 0 is map \"%s\" (%ux%u, height %u)", g_layerFileName.c_str(), p.width,
                             p.depth, p.height);
    }
    return slot;
}

void BgLayers::ReleaseAllLayers(int) {
    JoinBackgroundTask(1);
    for (int i = 0; i < SlotCount; ++i) {
        if (i < layerCount) transitions[i].Reset();
        slots[i].Reset();
        Kivo::Platform::ResetSharedPointer(layerData[i]);
        std::fill(std::begin(colourTables[i]), std::end(colourTables[i]), 0u);
        std::fill(std::begin(cellTableCopies[i]), std::end(cellTableCopies[i]), i16{0});
    }
    for (int i = 0; i < layerCount; ++i)
        Kivo::Platform::InitBgSlotTable(g_bgLoadState.objectTables[i]);
    layerCount = 0;
    eventObjectBlock = nullptr;
    eventObjectBlockSize = 0;
    markerObject.reset();
    markerPicture.Release();
    g_bgLoadState.draw.eventMapState = 0;
    g_bgLoadState.draw.active = 0;
    g_bgLoadState.draw.modelCount = 0;
    g_bgLoadState.draw.layerAnimationSwitch = 0;
    g_bgLoadState.draw.colorTransitionSwitch = 0;
}

const u32* BgLayers::CellColourTable(int slot) const {
    return slot >= 0 && slot < layerCount ? colourTables[slot] : nullptr;
}

const i16* BgLayers::CellTableCopy(int slot) const {
    return slot >= 0 && slot < layerCount ? cellTableCopies[slot] : nullptr;
}

void BgLayers::AnimateLayers() {
    if (layerCount > 0) slots[0].StepParts();
}

void BgLayers::UpdateLayers() {
    if (layerCount == 0) return;
    BgEnvironmentTransition& e = transitions[0];
    if (const i32 level = g_ambienceLevel.target; level != e.targetLevel) {
        const i32 record = EnvironmentRecordOfLevel(level);
        if (HasEnvironmentRecord(record)) {
            nn::diag::LogVerbose(1,
                                 "bg: layer 0's environment blends from record %d to record %d (ambience level %d) "
                                 "over %d frames, the overlay pulsing",
                                 e.targetRecord, record, level, AmbienceLevelRecord::BlendFrames);
            StartLayerTransition(e, record, level, AmbienceLevelRecord::BlendFrames, true);
            overlayDrawsLogged = 0;
        } else {
            // Nothing to blend towards: the environment stays as it is.
            e.targetLevel = e.currentLevel = level;
        }
    }
    StepLayerTransition(e);
    if (e.stopRequest != 0)
        nn::diag::LogVerbose(1, "bg: layer 0's environment reaches record %d after %d frames", e.targetRecord,
                             e.frameCounter);
}

void BgLayers::StepColorTransition() {
    if (layerCount == 0) return;
    if ((transitions[0].flags & BgEnvironmentTransition::Active) != 0) StepEnvironment(0);
    slots[0].UpdateColourAnims();
}

void BgLayers::RecolorCells() {
    for (int i = 0; i < layerCount; ++i)
        slots[i].RefreshPanelColours();
    if (g_bgLoadState.draw.eventMapState != 0) RecolourMarker();
}

void BgLayers::RecolourMarker() {
    BgManager::RenderObject* o = markerObject.get();
    if (o == nullptr || layerCount == 0) return;
    const BgMapDrawState& d = g_bgLoadState.draw;
    const u32 alpha = static_cast<u32>(std::clamp(d.markerAlpha, 0, 255));
    for (int b = 0; b < 2; ++b) {
        u8* strip = o->markerBuffers[b].get();
        if (strip == nullptr) continue;
        for (u32 i = 0; i < BgManager::RenderObject::MarkerVertexCount; ++i) {
            u8* v = strip + BgManager::RenderObject::MarkerVertexSize * i;
            const f32 x = loadLEF32(v + 8), z = loadLEF32(v + 16);
            u32 corners[4] = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
            slots[0].GetCornerColours(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(z)), corners);
            u32 colour = alpha << 24;
            for (int c = 0; c < 3; ++c) {
                u32 sum = 0;
                for (u32 corner : corners)
                    sum += (corner >> (8 * c)) & 0xFF;
                colour |= (sum / 4) << (8 * c);
            }
            std::memcpy(v + 4, &colour, 4);
        }
        o->markerBufferAlpha[b] = static_cast<i32>(alpha);
    }
}

void BgLayers::DrawEventMarker(CommandContext& c, u32 a) {
    BgMapDrawState& d = g_bgLoadState.draw;
    const u32 product = (d.markerTint >> 24) * a;
    d.markerAlpha = static_cast<i32>(product / 128);
    if (d.markerAlpha < 1) return;
    BgManager::RenderObject* o = markerObject.get();
    const int b = d.markerBuffer & 1;
    u8* strip = o != nullptr ? o->markerBuffers[b].get() : nullptr;
    if (strip == nullptr) return;
    if (o->markerBufferAlpha[b] != d.markerAlpha) {
        const u8 value = product >= 32640 ? 255 : static_cast<u8>(d.markerAlpha);
        for (u32 i = 0; i < BgManager::RenderObject::MarkerVertexCount; ++i)
            strip[BgManager::RenderObject::MarkerVertexSize * i + 7] = value;
        o->markerBufferAlpha[b] = d.markerAlpha;
    }
    c.SetStateFlag(1, false);
    c.SetStateFlag(0x80, true);
    c.SetStateFlag(2, true);
    c.SetStateFlag(8, true);
    c.SetTexture(4, ZeroStage, ZeroStage);
    // The event objects' entries would draw here: the map's block 100 gives none this program
    // can draw.
    // The marker's own picture with its first palette; without one no texture, so the strips take
    // no texture another pass left bound.
    if (!markerPicture.BindBackEnd(c, 0)) c.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
    (void)markerPicture.LoadClut(c, 0);
    c.SetState1F(1);
    c.SetMatrix(Identity);
    c.SetState2A(0x25);
    c.SetVertexData(strip);
    c.Draw(4, static_cast<i32>(BgManager::RenderObject::MarkerVertexCount));
    c.SetState1F(2);
    if (markerDrawsLogged < 2) {
        ++markerDrawsLogged;
        nn::diag::LogVerbose(1, "bg: event marker drawn from strip %d at alpha %d", b, d.markerAlpha);
    }
    d.markerBuffer = b ^ 1;
}

void BgLayers::DrawModels(CommandContext& c) {
    BgResourceProxy& p = slots[0];
    if (!p.loaded) return;
    // 1. The parts whose frame changed, into their part textures.
    p.DrawParts(c, CurrentFramePicture());
    p.meshStageFlag = g_bgLoadState.map.params.meshStage == 0 ? 0xFF : 0;
    // 2.
    c.SetStateFlag(0x10, true);
    c.SetStateFlag(8, true);
    c.SetStateFlag(2, true);
    c.SetState1B(7);
    c.SetStateFlag(1, true);
    c.SetStateFlag(0x40, true);
    c.PushInt(4);
    const u32 stencil[7] = {1, 0, 0, 6, 1, 255, 255};
    c.Append(0x2E, sizeof stencil, stencil);
    if ((p.meshStageFlag & 0x80) == 0) {
        c.SetStateFlag(0x80, true);
        c.PushInt(5);
        // The second stage reads the frame before this one.
        c.PushTextureSlot(14, Kivo::Platform::GetOtherScreenBuffer().target);
    }
    Kivo::Platform::BindClutSlot(c, p.paletteSlots[0]);
    // 3.
    for (const BgResourceProxy::Mesh& mesh : p.meshes) {
        c.SetState2A(0x100);
        for (const BgResourceProxy::DrawItem& item : mesh.items) {
            SetItemStage(c, item.stageMode);
            const u32 t = static_cast<u32>(item.texture);
            if (item.texture != -1 && t < p.textureSetA.size()) {
                c.PushTextureSlot(0, p.textureSetA[t]);
                c.PushTextureSlot(4, t < p.textureSetC.size() ? p.textureSetC[t].get() : nullptr);
            }
            const BgResourceProxy::Group& g = mesh.groups[static_cast<u32>(item.group)];
            c.SetVertexData(mesh.vertices + g.firstByte);
            c.Draw(3, static_cast<i32>(g.vertexCount));
        }
    }
    // 4.
    c.SetStateFlag(0x10, false);
    c.SetStateFlag(0x40, false);
    c.PushTextureSlot(4, static_cast<Ov::Graphics::Texture*>(nullptr));
    c.SetStateFlag(0x80, true);
    c.PushInt(0);
    for (const BgResourceProxy::Mesh& mesh : p.meshes)
        for (const BgResourceProxy::SubMesh& sub : mesh.subMeshes) {
            c.SetState2A(0x22);
            for (const BgResourceProxy::DrawItem& item : sub.items) {
                SetItemStage(c, item.stageMode);
                const u32 t = static_cast<u32>(item.texture);
                c.PushTextureSlot(0, item.texture >= 0 && t < sub.textures.size() ? sub.textures[t] : nullptr);
                c.PushTextureSlot(4, static_cast<Ov::Graphics::Texture*>(nullptr));
                const BgResourceProxy::Group& g = sub.groups[static_cast<u32>(item.group)];
                c.SetVertexData(sub.vertices + g.firstByte);
                c.Draw(3, static_cast<i32>(g.vertexCount));
            }
        }
}

void BgLayers::DrawBrightnessPass(CommandContext& c, int type, u32 alpha) {
    BgResourceProxy& p = slots[0];
    if (!p.loaded || p.panelOrder.empty()) return;
    // A map with fewer than two mesh textures has no panel texture.
    if (type != 2 && p.textureSetA.size() < 2) return;
    const BgPassParams& pass = g_bgLoadState.map.passParams;
    p.gridLineWidth = pass.lineWidth;
    const u32 colourA = ScaleAlpha(pass.colorA, alpha);
    const u32 colourB = ScaleAlpha(pass.colorB, alpha);
    // 2.
    c.SetStateFlag(0x10, true);
    c.SetStateFlag(2, true);
    c.SetStateFlag(1, false);
    c.SetState1B(7);
    Kivo::Platform::BindClutSlot(c, p.paletteSlots[0]);
    if (type != 2) {
        c.SetStateFlag(8, true);
        c.PushTextureSlot(0, p.textureSetA[1]);
        c.PushTextureSlot(4, static_cast<Ov::Graphics::Texture*>(nullptr));
    } else {
        c.SetStateFlag(8, false);
    }
    // 3.
    const f32 a = static_cast<f32>(alpha) / 255.0f;
    const f32 stageA[4] = {a, a, a, 1.0f};
    const f32 stageB[4] = {1 - a, 1 - a, 1 - a, 1.0f};
    c.SetTexture(6, stageA, stageB);
    // 4. Per-frame geometry comes from the frame's buffer; the layer's vectors keep their size.
    const u32 panels = static_cast<u32>(p.panelOrder.size());
    const bool vertices = type == 0 || type == 1 || (type == 2 && !p.keepPanelVertices);
    const bool outlines = type == 0 || type == 2;
    u8* v = vertices ? c.AllocateRaw(u64{panels} * BgResourceProxy::PanelVerticesSize) : nullptr;
    u8* o = outlines ? c.AllocateRaw(u64{panels} * BgResourceProxy::OutlineBlockSize) : nullptr;
    for (u32 k = 0; k < panels; ++k) {
        if (v != nullptr) p.BuildPanelVertices(k, v + u64{k} * BgResourceProxy::PanelVerticesSize);
        if (o != nullptr) p.BuildPanelOutline(k, colourA, colourB, o + u64{k} * BgResourceProxy::OutlineBlockSize);
    }
    // 5.
    if (type != 2 && v != nullptr) {
        c.SetMatrix(Identity);
        c.SetStateFlag(8, true);
        c.SetState2A(0x100);
        c.SetVertexData(v);
        c.Draw(3, static_cast<i32>(6 * panels));
    }
    if (type != 1 && o != nullptr) {
        c.PushInt(0);
        c.SetMatrix(Identity);
        c.SetStateFlag(0x10, false);
        c.SetTexture(4, ZeroStage, ZeroStage);
        c.SetStateFlag(8, false);
        c.SetState2A(0x24);
        c.SetVertexData(o);
        c.Draw(3, static_cast<i32>(24 * panels));
    }
    // 6.
    c.SetTexture(4, ZeroStage, ZeroStage);
    c.PushTextureSlot(4, static_cast<Ov::Graphics::Texture*>(nullptr));
}

void BgLayers::SetRenderAlpha(CommandContext& c, u32 alpha) {
    DrawEventMarker(c, alpha);
}

void BgLayers::DrawMapOverlay(CommandContext& c, f32 t1, f32 t2) {
    const BgResourceProxy& p = slots[0];
    const BgManager::CommonBgData* common = g_bgLoadState.commonData.get();
    if (layerCount == 0 || !p.loaded || p.width == 0 || p.depth == 0) return;
    const u32 alpha = static_cast<u32>(BgTransitionPulse(transitions[0]) * 255.0f);
    // One quad a cell top, the texture repeating every OverlayCells cells
    // and drifting by (t1, t2) cells.
    constexpr f32 OverlayCells = 4.0f;
    // Over the panels (0.02) and an event marker (0.03).
    constexpr f32 OverlayLift = 0.05f;
    constexpr u32 Stride = 24;
    const u32 cells = u32{p.width} * p.depth;
    u8* v = c.AllocateRaw(u64{cells} * 6 * Stride);
    if (v == nullptr) return;
    const u32 colour = 0x00FFFFFFu | (alpha << 24);
    u32 quads = 0;
    for (int z = 0; z < p.depth; ++z)
        for (int x = 0; x < p.width; ++x) {
            const i32 units = p.GetCellHeightUnits(x, z);
            if (units < 0) continue;
            const f32 y = static_cast<f32>(units) * BgResourceProxy::HeightUnit + OverlayLift;
            static constexpr int Corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& k : Corners) {
                const f32 cx = static_cast<f32>(x + k[0]), cz = static_cast<f32>(z + k[1]);
                const f32 vertex[2] = {(cx + t1) / OverlayCells, (cz + t2) / OverlayCells};
                u8* out = v + (u64{quads} * 6 + static_cast<u64>(&k - Corners)) * Stride;
                std::memcpy(out, vertex, 8);
                std::memcpy(out + 8, &colour, 4);
                const f32 position[3] = {cx, y, cz};
                std::memcpy(out + 12, position, 12);
            }
            ++quads;
        }
    if (quads == 0) return;
    c.SetStateFlag(1, false);
    c.SetStateFlag(0x80, true);
    c.SetStateFlag(2, true);
    c.SetStateFlag(8, true);
    c.SetTexture(4, ZeroStage, ZeroStage);
    c.PushTextureSlot(0, common != nullptr ? common->overlayTexture.get() : nullptr);
    c.SetState2A(0x26);
    c.SetVertexData(v);
    c.Draw(3, static_cast<i32>(6 * quads));
    if (overlayDrawsLogged < 2 || alpha == 255) {
        ++overlayDrawsLogged;
        nn::diag::LogVerbose(1, "bg: map overlay over %u cells at alpha %u (frame %d of the transition)", quads, alpha,
                             transitions[0].frameCounter);
    }
}

int EventObjectPartId(int objectNumber) {
    if (objectNumber < 0) return -1;
    const u8* row = CommonTableRow(ObjectPartTag, static_cast<u32>(objectNumber), 1);
    return row != nullptr ? *row : -1;
}

namespace {

Kivo::Platform::BgResourceProxy* LoadedLayer0() {
    Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    return map != nullptr && map->loaded ? map : nullptr;
}

} // namespace

void SetEventMapObjectTrigger(int objectNumber) {
    const int id = EventObjectPartId(objectNumber);
    if (Kivo::Platform::BgResourceProxy* map = LoadedLayer0(); map != nullptr && id >= 0)
        map->SetEventMapObjectTrigger(id);
}

void ReverseEventMapObjectTrigger(int objectNumber) {
    const int id = EventObjectPartId(objectNumber);
    if (Kivo::Platform::BgResourceProxy* map = LoadedLayer0(); map != nullptr && id >= 0)
        map->ReverseEventMapObjectTrigger(id);
}

int GetPartsState(int objectNumber) {
    const int id = EventObjectPartId(objectNumber);
    const Kivo::Platform::BgResourceProxy* map = LoadedLayer0();
    return map != nullptr && id >= 0 ? map->GetPartsState(id) : 3;
}

} // namespace Kivo::Application
