#include "kivo/application/event/MapActivation.h"

#include <cmath>
#include <cstring>

#include <algorithm>

#include "ks/util/LittleEndian.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "qs/QsEffControl.h"

namespace Kivo::Application {

MapActivation g_mapActivation;
u32 g_cellColourTable[MapCellGrid][MapCellGrid] = {};

namespace {

constexpr u32 CommonTags[4] = {200, 201, 202, 204};
constexpr f32 DecalSquare = 2.25f;

// The block of `tag` with the bytes left behind it, or null; `bad` when its offset is outside.
const u8* BlockOf(const u8* data, u64 size, u32 count, u32 tag, u64* left, bool* bad) {
    for (u32 i = 0; i < count; ++i) {
        if (loadLE32(data + 12 + 4 * u64{count} + 4 * u64{i}) != tag) continue;
        const u64 offset = loadLE32(data + 8 + 4 * u64{i});
        if (offset >= size) {
            *bad = true;
            return nullptr;
        }
        *left = size - offset;
        return data + offset;
    }
    return nullptr;
}

const char* MapLabel() {
    const BgMapFileTable& t = g_bgMapFileTable;
    const i32 row = g_bgLoadState.map.mapRow;
    if (t.rows == nullptr || row < 0 || static_cast<u32>(row) >= t.count || t.rows[row].fileName == nullptr) return "";
    const char* name = t.rows[row].fileName;
    const char* slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

void StoreU16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void StoreU32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}
void StoreF32(u8* p, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    StoreU32(p, bits);
}

// The map's rows of common event block 2: {u16 map id, ..., byte 14 in use, byte 15 slot}.
void CollectMapObjectRows(MapActivation& a, i32 mapId) {
    a.objectCount = 0;
    a.objectRows.fill(-1);
    const DataTable t = g_eventDataManager.CommonTable(2);
    if (!t.present() || t.Stride() < 16 || !t.RowsInside()) return;
    for (i32 r = 0; r < t.Count(); ++r) {
        const DataRow row = t.Row(r);
        if (row.U16(0) != static_cast<u32>(mapId) || row.U8(14) == 0) continue;
        ++a.objectCount;
        a.objectRows[row.U8(15)] = static_cast<i16>(r);
    }
}

// The map effect of a decal of state 2: the effect the game constant names, bound to the
// current battle record, made active and started at the decal.
void StartMapEffect(MapActivation& a, int mapId) {
    if (a.effectHandle != 0) QsEffRelease(a.effectHandle);
    a.effectHandle = 0;
    const DataRow row = g_battleDataManager.gameConstantTable().Row(MapDecalEffectConstant + mapId);
    const i32 id = row.valid() ? row.I32(0) : -1;
    if (id < 0) return;
    const QsEffHandle h = EffectCreate(static_cast<u32>(id), 0);
    if (h == 0) {
        nn::diag::LogVerbose(0, "event: the map effect %d could not be created", id);
        return;
    }
    QsEffSetUserData(h, GetCurrentBattle());
    QsEffSetActive(h, true);
    QsEffStartParams p;
    InitEffectStartParams(p, h, 1);
    p.origin = QsVec4{a.decalX, 0.0f, a.decalZ, 1.0f};
    const bool started = EffectStart(&p) != 0;
    a.effectHandle = h;
    nn::diag::LogVerbose(1, "event: the map effect %d starts at the decal (%.1f, %.1f)%s", id, a.decalX, a.decalZ,
                         started ? "" : " (it could not start)");
}

} // namespace

bool ReadMapSet(const u8* data, u64 size, MapSetView& out) {
    out = MapSetView{};
    if (data == nullptr || size < 8) return false;
    const u64 n = loadLE32(data + 4);
    if (n == 0) return false;
    // A table that does not fit leaves only the layer set-up to judge the map.
    if (size < 12 || n > (size - 12) / 8) {
        out.refused = "block table";
        return true;
    }
    out.blockCount = static_cast<u32>(n);
    for (u64 i = 2; i < n; ++i) {
        const u32 tag = loadLE32(data + 12 + 4 * n + 4 * i);
        if (tag >= 64) continue;
        ++out.texturePackBlocks;
        const u64 offset = loadLE32(data + 8 + 4 * i);
        if (offset >= size) {
            out.refused = "texture pack block";
            continue;
        }
        out.texturePacks.push_back({tag, data + offset, size - offset});
    }
    u64 left = 0;
    bool bad = false;
    if (const u8* b = BlockOf(data, size, out.blockCount, MapAnimationIndexTag, &left, &bad)) {
        const u32 count = left >= 4 ? loadLE32(b) : 0;
        if (left < 4 || count > left - 4 || count > 256) {
            out.refused = "animation index table";
        } else {
            out.animationIndex = b + 4;
            out.animationCount = count;
        }
    } else if (bad) {
        out.refused = "animation index table";
    }
    bad = false;
    if (const u8* b = BlockOf(data, size, out.blockCount, MapDecalPictureTag, &left, &bad)) {
        if (left < 4 || std::memcmp(b, "btx", 3) != 0) {
            out.refused = "decal picture";
        } else {
            out.decalPicture = b;
            out.decalPictureSize = left;
        }
    } else if (bad) {
        out.refused = "decal picture";
    }
    bad = false;
    if (const u8* b = BlockOf(data, size, out.blockCount, MapColourOffsetsTag, &left, &bad)) {
        const u64 count = left >= 4 ? loadLE32(b) : 0;
        if (left < 4 || count == 0 || count > MapColourOffsetsMaxRows || count * MapColourOffsetsRowSize > left - 4) {
            out.refused = "colour offset table";
        } else {
            out.colourOffsets = b + 4;
            out.colourOffsetCount = static_cast<u32>(count);
        }
    } else if (bad) {
        out.refused = "colour offset table";
    }
    return true;
}

void ReadCommonBgTables(const u8* pack, u64 size, CommonBgTables& out) {
    out = CommonBgTables{};
    if (pack == nullptr || size < 12) return;
    const u64 n = loadLE32(pack + 4);
    if (n > (size - 12) / 8) {
        out.refused = "common background pack";
        return;
    }
    static const char* const Names[4] = {"common background block 200", "common background block 201",
                                         "common background block 202", "common background block 204"};
    for (int k = 0; k < 4; ++k) {
        u64 left = 0;
        bool bad = false;
        const u8* b = BlockOf(pack, size, static_cast<u32>(n), CommonTags[k], &left, &bad);
        if (b == nullptr) {
            if (bad) out.refused = Names[k];
            continue;
        }
        const u64 at = left >= 12 ? static_cast<u64>(loadLE32(b + 8)) : ~u64{0};
        if (at > left) {
            out.refused = Names[k];
            continue;
        }
        out.tables[k] = b + at;
        out.sizes[k] = left - at;
        if (k == 3) {
            // The light set table: a count at 4 and 192-byte records, as many as fit.
            const u32 count = loadLE32(b + 4);
            const u64 stride = left >= 16 ? loadLE32(b + 12) : 0;
            const u64 fit = stride >= 192 ? (left - at) / stride : 0;
            out.lightSetCount = static_cast<u32>(std::min<u64>(count, fit));
        }
    }
}

MapDecalPlace DecalPlaceOfLabel(const char* label) {
    MapDecalPlace p;
    if (label == nullptr) return p;
    if (std::strncmp(label, "021_04", 6) == 0) return {12.0f, 7.0f, 1};
    if (std::strncmp(label, "020_39", 6) == 0) return {10.0f, 7.0f, 1};
    return p;
}

void FillDecalStrip(u8* out, f32 x, f32 z, f32 y) {
    // Up the first column, down the next, and so on: two vertices per row and column edge, one
    // more at each turn to join the columns.
    u32 v = 0;
    auto put = [&](int column, int row) {
        u8* p = out + MapDecalVertexSize * v++;
        StoreU16(p, static_cast<u16>(column * 32768 / 4));
        StoreU16(p + 2, static_cast<u16>(row * 32768 / 4));
        StoreU32(p + 4, 0xFFFFFFFFu);
        StoreF32(p + 8, x + DecalSquare * static_cast<f32>(column));
        StoreF32(p + 12, y);
        StoreF32(p + 16, z + DecalSquare * static_cast<f32>(row));
    };
    for (int c = 0; c < 4; ++c) {
        const bool up = c % 2 == 0;
        for (int k = 0; k <= 4; ++k) {
            const int row = up ? k : 4 - k;
            put(c, row);
            put(c + 1, row);
        }
        if (c < 3) put(c + 1, up ? 4 : 0);
    }
    while (v < MapDecalVertexCount)
        put(4, 0);
}

void CopyHeightsForRenderer(const i16 heights[MapCellGrid][MapCellGrid], u8* out) {
    // Groups of four rows per column, the columns one after another.
    u64 at = 0;
    for (int group = 0; group < MapCellGrid / 4; ++group)
        for (int x = 0; x < MapCellGrid; ++x)
            for (int k = 0; k < 4; ++k, at += 2)
                StoreU16(out + at, static_cast<u16>(heights[4 * group + k][x]));
}

int ActivateMapBackground(bool eventScene) {
    MapActivation& a = g_mapActivation;
    BgLoadState& s = g_bgLoadState;
    // 1.
    const BgManager::RenderObject* object = s.currentRenderObject.get();
    MapSetView set;
    if (object == nullptr || !ReadMapSet(object->decodedData, object->decodedSize, set)) return -1;
    if (set.refused != nullptr)
        nn::diag::LogVerbose(0, "bg: the map's %s is damaged; the background is activated without it", set.refused);
    a.active = 1;
    a.ready = 0;
    // 2.
    if (const BgManager::CommonBgData* c = s.commonData.get()) {
        ReadCommonBgTables(static_cast<const u8*>(c->data), c->size, a.common);
        if (a.common.refused != nullptr)
            nn::diag::LogVerbose(0, "bg: %s is damaged; the background is activated without it", a.common.refused);
    }
    // 4.
    a.colourByte = 255;
    a.decalState = 0;
    a.counter = 0;
    a.colour = 0x80808080u;
    // 5. Only a story scene lays out the decal.
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    a.decalTexture.reset();
    if (eventScene && set.decalPicture != nullptr) {
        if (g != nullptr)
            a.decalTexture = g->GetTextureFromBtx(set.decalPicture, set.decalPictureSize, Ov::Graphics::BtxDescription{});
        const MapDecalPlace place = DecalPlaceOfLabel(MapLabel());
        a.decalX = place.x;
        a.decalZ = place.z;
        a.decalPair[0] = 5.715480f;
        a.decalPair[1] = 1.0f;
        a.decalState = place.state;
        if (place.state == 2) StartMapEffect(a, s.map.mapId);
    } else {
        a.decalX = a.decalZ = 0.0f;
    }
    // 3., 6. and 7.: the layer set-up hands the map row's light set over and enables the layer.
    const int layer = BgManager::SetUpMap(eventScene);
    if (layer < 0) {
        a.active = 0;
        return -1;
    }
    a.layer = layer;
    // The index table the scene commands look groups up in.
    a.animationIndex.assign(set.animationIndex, set.animationIndex + set.animationCount);
    // The colour offsets the map's render colours follow the ambience by.
    std::vector<BgLevelColourOffsets>& offsets = s.map.colourOffsets;
    offsets.assign(set.colourOffsetCount, BgLevelColourOffsets{});
    for (u32 i = 0; i < set.colourOffsetCount; ++i)
        for (int c = 0; c < 4; ++c) {
            const u8* row = set.colourOffsets + MapColourOffsetsRowSize * i;
            offsets[i].map.v[c] = static_cast<i8>(row[c]);
            offsets[i].sky.v[c] = static_cast<i8>(row[4 + c]);
        }
    ResetMapColourAnimation();
    s.map.sky = s.map.skyBase; // no earlier map's offsets stay on these colours
    // 8. A story scene's set binds its texture packs into the layer's dynamic textures.
    a.texturePacks.clear();
    if (eventScene) {
        for (const MapSetView::TexturePackBlock& b : set.texturePacks) {
            Kivo::Framework::MenuResourceManager::Slot slot;
            if (!LoadTexturePack(slot, b.data, b.size, "map texture pack", static_cast<i32>(b.tag))) {
                nn::diag::LogVerbose(0, "bg: the map's texture pack %u has no texture; it is left out", b.tag);
                continue;
            }
            nn::diag::LogVerbose(1, "event: map texture pack %u loaded into the layer's dynamic texture %u (%u texture(s))",
                                 b.tag, b.tag, TexturePackTextureCount(slot));
            a.texturePacks.emplace_back(b.tag, std::move(slot));
        }
    }
    // 9.
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    a.heightCopy.assign(MapHeightCopySize, 0);
    if (map != nullptr) CopyHeightsForRenderer(map->heightTable, a.heightCopy.data());
    a.workBuffer.assign(MapWorkBufferSize, 0);
    // 11.
    a.decalStrips[0].clear();
    a.decalStrips[1].clear();
    if (a.decalState != 0 && eventScene && map != nullptr) {
        const int cx = static_cast<int>(a.decalX / s.cellWidthX);
        const int cz = static_cast<int>(a.decalZ / s.cellWidthZ);
        const f32 h = static_cast<f32>(map->GetCellHeightUnits(cx, cz)) * 0.40824896f + 0.03f;
        for (std::vector<u8>& strip : a.decalStrips) {
            strip.assign(MapDecalVertexCount * MapDecalVertexSize, 0);
            FillDecalStrip(strip.data(), a.decalX, a.decalZ, h);
        }
    }
    // 12.
    a.fog = -30;
    CollectMapObjectRows(a, s.map.mapId);
    BuildCellColourTable();
    // 13.
    a.ready = 1;
    nn::diag::LogVerbose(1,
                         "event: map %d activated on layer %d (%s scene): decal state %u at (%.1f, %.1f), %u animation "
                         "groups, %u map-object rows, %u light records",
                         s.map.mapId, layer, eventScene ? "event" : "battle", a.decalState, a.decalX, a.decalZ,
                         static_cast<u32>(a.animationIndex.size()), a.objectCount, a.common.lightSetCount);
    return layer;
}

namespace {

int AnimationIdOf(int index) {
    const std::vector<u8>& t = g_mapActivation.animationIndex;
    if (index < 0 || static_cast<u64>(index) >= t.size()) return -1;
    return t[static_cast<u64>(index)];
}

} // namespace

void PlayMapAnimationForward(int index) {
    const int id = AnimationIdOf(index);
    if (id < 0 || Kivo::Platform::CurrentMap == nullptr) return;
    Kivo::Platform::CurrentMap->SetEventMapObjectTrigger(id);
}

void PlayMapAnimationBackward(int index) {
    const int id = AnimationIdOf(index);
    if (id < 0 || Kivo::Platform::CurrentMap == nullptr) return;
    Kivo::Platform::CurrentMap->ReverseEventMapObjectTrigger(id);
}

int GetMapAnimationState(int index) {
    const int id = AnimationIdOf(index);
    if (id < 0 || Kivo::Platform::CurrentMap == nullptr) return 3;
    return Kivo::Platform::CurrentMap->GetPartsState(id);
}

void BuildCellColourTable() {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    for (int y = 0; y < MapCellGrid; ++y)
        for (int x = 0; x < MapCellGrid; ++x)
            g_cellColourTable[y][x] =
                map != nullptr ? map->GetCellColour(x, y) : Kivo::Platform::BgResourceProxy::GreyColour;
}

u32 CellColourAt(f32 x, f32 z) {
    const BgLoadState& s = g_bgLoadState;
    if (g_mapActivation.ready == 0 || s.cellWidthX <= 0.0f || s.cellWidthZ <= 0.0f) return 0xFFFFFFFFu;
    const f32 cx = std::floor(x / s.cellWidthX), cz = std::floor(z / s.cellWidthZ);
    if (!(cx >= 0.0f && cx < MapCellGrid && cz >= 0.0f && cz < MapCellGrid)) return 0xFFFFFFFFu;
    return g_cellColourTable[static_cast<int>(cz)][static_cast<int>(cx)];
}

} // namespace Kivo::Application
