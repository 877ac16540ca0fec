#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapModelObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuInputState.h"
#include "ov/input/InputManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr u16 WorldFile = 800;
constexpr u16 MinimapFile = 850;
constexpr u32 ReadFlags = 32;
constexpr int SceneDrawStage = 12;
constexpr u32 MinimapPicture = 0x6001;
constexpr u32 FramePicture0 = 0x6010;
constexpr u32 FramePictureLast = 0x6020;
constexpr u32 MinimapRoutes = 0x7FFF;
constexpr f32 Zero4[4] = {0, 0, 0, 0};
// Where the army stands when the objects are made.
constexpr u32 ArmyStartPoint = 17;
// The overview's navigation rows in the system data.
constexpr u32 NavigationWord = 6;

template <typename T> bool ReadAt(const u8* data, u64 size, u64 at, T& out) {
    if (data == nullptr || at > size || size - at < sizeof(T)) return false;
    std::memcpy(&out, data + at, sizeof(T));
    return true;
}

// The keyed pack {u32 word, i32 n, u32 offset[n + 1], u32 id[n]}: entry i's bytes, or false
// when its offsets leave the pack.
struct KeyedPack {
    u8* data = nullptr;
    u64 size = 0;
    u32 count = 0;
    bool Parse(u8* bytes, u64 bytesSize) {
        data = bytes;
        size = bytesSize;
        i32 n = 0;
        if (!ReadAt(bytes, bytesSize, 4, n) || n < 0) return false;
        const u64 need = 8 + 4ull * (static_cast<u64>(n) + 1) + 4ull * static_cast<u64>(n);
        if (need > bytesSize) return false;
        count = static_cast<u32>(n);
        return true;
    }
    u32 Id(u32 i) const {
        u32 id = 0;
        ReadAt(data, size, 8 + 4ull * (count + 1) + 4ull * i, id);
        return id;
    }
    bool Entry(u32 i, u8*& bytes, u64& bytesSize) const {
        u32 a = 0, b = 0;
        if (!ReadAt(data, size, 8 + 4ull * i, a) || !ReadAt(data, size, 8 + 4ull * (i + 1), b)) return false;
        if (a > b || b > size) return false;
        bytes = data + a;
        bytesSize = b - a;
        return true;
    }
};

void ResetSlot(Framework::MenuResourceManager::Slot& slot) {
    slot.id = -1;
    slot.resource = nullptr;
    slot.reference.reset();
    slot.entries.clear();
}

// Sprite layers draw in the 480 x 270 layout space, ribbons and models in the camera's: this
// host's programs take every vertex through the pushed matrices.
void UseCameraLens(Ov::Graphics::CommandContext& context) {
    // The ground parts are painted in their order: a route's colour pass lies on its own
    // shadow at the same height and would fight it for depth.
    context.SetState13(1, 0);
    f32 projection[16];
    std::memcpy(projection, g_gameCamera.projection, sizeof projection);
    // Depth into the device's 0..1 range, as the battle map's scene does.
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
    context.PushMatrixA(projection);
    context.PushMatrixB(g_gameCamera.view);
}

// The sky, sprites and screen pictures lie in the menu space at depth 0, the near plane of this
// host's lens: they neither test nor write depth, or the ground drawn after them would vanish.
void UseSceneMenuLens(Ov::Graphics::CommandContext& context) {
    Framework::UseMenuSpaceLens(context);
    context.SetState13(0, 0);
}

bool DrawsInCameraSpace(int layer) {
    return layer == WorldmapObjectManager::TerrainLayer || layer == WorldmapObjectManager::WorldRouteLayer ||
           layer == WorldmapObjectManager::MinimapRouteLayer;
}

} // namespace

i32 StoredRows(const DataTable& t) {
    if (!t.present() || t.Count() <= 0) return 0;
    const i64 stride = t.Stride(), row0 = t.Row0Offset();
    const i64 room = static_cast<i64>(t.end() - t.base());
    if (row0 < 0 || row0 >= room || stride < 0) return 0;
    if (stride == 0) return 1;
    return static_cast<i32>(std::min<i64>(t.Count(), (room - row0) / stride));
}

bool ReadWorldmapTable(WorldmapTable& out, u8* data, u64 size, u32 rowBytes, const char* file, u32 entry) {
    u32 rows = 0, offset = 0, stride = 0;
    out = WorldmapTable{};
    if (!ReadAt(data, size, 4, rows) || !ReadAt(data, size, 8, offset) || !ReadAt(data, size, 12, stride) ||
        stride < rowBytes || offset < 16 || offset > size || (rows != 0 && (size - offset) / stride < rows - 1) ||
        (rows != 0 && size - offset - static_cast<u64>(rows - 1) * stride < rowBytes)) {
        nn::diag::LogVerbose(
            0,
            "kivo: world map: %s entry %u: table of %u rows (row 0 at %u, %u bytes a row) does not fit "
            "its %llu bytes; left out",
            file, entry, rows, offset, stride, static_cast<unsigned long long>(size));
        return false;
    }
    out.base = data + offset;
    out.rows = rows;
    out.stride = stride;
    return true;
}

WorldmapObjectManager::WorldmapObjectManager() {
    std::fill(std::begin(keyedIds), std::end(keyedIds), 0xFFFFFFFFu);
}

WorldmapObjectManager::~WorldmapObjectManager() {
    ReleaseWorldmapObjects(*this);
}

void WorldmapObjectManager::Empty() {
    ReleaseWorldmapObjects(*this);
}

const char* WorldmapObjectManager::LoadName() const {
    return loadName.c_str();
}

BasePointObjectLayer* WorldmapObjectManager::CurrentBasePointLayer() const {
    return static_cast<BasePointObjectLayer*>(layers[minimapMode != 0 ? MinimapPointLayer : WorldPointLayer]);
}

RouteObjectLayer* WorldmapObjectManager::CurrentRouteLayer() const {
    return static_cast<RouteObjectLayer*>(layers[minimapMode != 0 ? MinimapRouteLayer : WorldRouteLayer]);
}

MenuDynamicTexture* WorldmapObjectManager::SlotTexture(int slot) const {
    if (slot < 0 || slot >= TextureSlotCount) return nullptr;
    return static_cast<MenuDynamicTexture*>(textureSlots[slot].resource);
}

bool WorldmapObjectManager::GetLimits(int which, f32 out[4]) const {
    if (limits == nullptr) return false;
    const u32 rect = 2 * (minimapMode != 0 ? 1 : 0) + static_cast<u32>(which);
    std::memcpy(out, limits + 16 + 16 * rect, 16);
    return true;
}

u32 WorldmapObjectManager::MinimapCount() const {
    u32 n = 0;
    std::memcpy(&n, minimapTable + 4, 4);
    return n;
}

void WorldmapObjectManager::SetMinimapCount(u32 count) {
    // The table holds 100 records; a longer area list is cut.
    if (count > MaxMinimapPoints) {
        nn::diag::LogVerbose(0, "kivo: world map: an area of %u base points keeps its first %u", count,
                             MaxMinimapPoints);
        count = MaxMinimapPoints;
    }
    std::memcpy(minimapTable + 4, &count, 4);
}

bool WorldmapObjectManager::StartRequest(u16 file, u16 index) {
    char name[32];
    std::snprintf(name, sizeof name, "%u/%u", file, index);
    loadName = name;
    pendingFile = file;
    pendingIndex = index;
    pendingRequest = 1;
    Kivo::Platform::FileDesc* desc =
        Kivo::Platform::g_fileSystem != nullptr ? Kivo::Platform::g_fileSystem->Read(file, index, ReadFlags) : nullptr;
    // A full request ring: asked again at the next poll.
    if (desc == nullptr) return false;
    pendingRequest = 0;
    request = desc;
    const bool world = file == WorldFile;
    desc->Setup(
        [this, world](unsigned long size) -> void* {
            void* block = WorldmapMemory::Allocate(size, world ? 807 : 1324);
            if (world) {
                worldPack = static_cast<u8*>(block);
                worldPackSize = block != nullptr ? size : 0;
            } else {
                receivedSize = size;
                minimapPack = static_cast<u8*>(block);
                minimapPackSize = block != nullptr ? size : 0;
            }
            return block;
        },
        [this, world](void*, unsigned long size) {
            if (world) receivedSize = size;
        },
        Kivo::Platform::FormatZip);
    return true;
}

void WorldmapObjectManager::LoadProcPreparePack() {
    DestroyLayers();
    layers[TerrainLayer] = new WorldmapObjectLayer(1);
    layers[CharacterLayer] = new WorldmapObjectLayer(5);
    minimapMode = 0;
    minimapLoaded = 0;
    state = WorldPackRequested;
    WorldmapMemory::Free(worldPack);
    worldPack = nullptr;
    worldPackSize = 0;
    (void)StartRequest(WorldFile, 0);
}

void WorldmapObjectManager::LoadProcPrepareMinimap(int pack, int variant) {
    state = MinimapPackRequested;
    WorldmapMemory::Free(minimapPack);
    minimapPack = nullptr;
    minimapPackSize = 0;
    (void)StartRequest(MinimapFile, static_cast<u16>(pack * 100 + variant));
}

WorldmapObjectManager::Poll WorldmapObjectManager::PollLoad() {
    if (pendingRequest != 0 && !StartRequest(pendingFile, pendingIndex)) return Poll::Waiting;
    if (request == nullptr) return state == Loaded ? Poll::Done : Poll::Waiting;
    const u32 bits = request->state.load();
    if ((bits & Kivo::Platform::FileEnded) == 0) return Poll::Waiting;
    request->Release();
    request = nullptr;
    const bool failed = (bits & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0;
    if (failed) {
        nn::diag::LogVerbose(0, "kivo: world map: file %s could not be read; nothing of it is used", LoadName());
        return Poll::Failed;
    }
    return ProcessLoadedPack(loadName.c_str()) ? Poll::Done : Poll::Failed;
}

bool WorldmapObjectManager::ProcessLoadedPack(const char* name) {
    if (name != loadName.c_str()) loadName = name != nullptr ? name : "";
    u8* data = state == MinimapPackRequested ? minimapPack : worldPack;
    const u64 size = state == MinimapPackRequested ? minimapPackSize : worldPackSize;
    KeyedPack pack;
    if (data == nullptr || !pack.Parse(data, size)) {
        nn::diag::LogVerbose(0, "kivo: world map: file %s %s; nothing of it is used", LoadName(),
                             data == nullptr ? "could not be read" : "is not a keyed pack");
        return false;
    }
    if (state == MinimapPackRequested) {
        ClearKeyedTextures();
        for (u32 i = 0; i < pack.count; ++i) {
            u8* e = nullptr;
            u64 n = 0;
            if (!pack.Entry(i, e, n)) {
                nn::diag::LogVerbose(0, "kivo: world map: %s entry %u lies outside the file; left out", LoadName(), i);
                continue;
            }
            HandleMinimapEntry(pack.Id(i), e, n, i);
        }
        minimapLoaded = 1;
        nn::diag::LogVerbose(1, "kivo: world map: area pack %s: %u entries, %u minimap routes", LoadName(), pack.count,
                             minimapRouteTable.rows);
    } else {
        for (u32 i = 0; i < pack.count; ++i) {
            u8* e = nullptr;
            u64 n = 0;
            if (!pack.Entry(i, e, n)) {
                nn::diag::LogVerbose(0, "kivo: world map: %s entry %u lies outside the file; left out", LoadName(), i);
                continue;
            }
            HandleWorldEntry(pack.Id(i), e, n, i);
        }
        currentPointTable = worldPointTable;
        currentRouteTable = worldRouteTable;
        nn::diag::LogVerbose(1,
                             "kivo: world map: world pack %s: %u entries, %u base points, %u routes, camera record %s, "
                             "sky %08x to %08x",
                             LoadName(), pack.count, worldPointTable.rows, worldRouteTable.rows,
                             cameraRecord != nullptr ? "applied" : "missing", skyTop, skyBottom);
    }
    state = Loaded;
    return true;
}

void WorldmapObjectManager::HandleWorldEntry(u32 type, u8* data, u64 size, u32 entry) {
    const char* file = LoadName();
    if (type <= 22) {
        ResetSlot(textureSlots[type]);
        if (!LoadTexturePack(textureSlots[type], data, size, nullptr, -1))
            nn::diag::LogVerbose(0, "kivo: world map: %s entry %u (texture slot %u) holds no picture", file, entry,
                                 type);
        return;
    }
    switch (type) {
    case 23:
        if (ReadWorldmapTable(worldPointTable, data, size, PointRecordBytes, file, entry))
            BuildBasePointLayer(worldPointTable);
        return;
    case 24:
        if (ReadWorldmapTable(worldRouteTable, data, size, RouteRecordView::Size, file, entry))
            BuildRouteLayer(worldRouteTable);
        return;
    case 25:
        if (size < WorldmapCameraRecordView::Size) break;
        WorldmapCameraObject::ApplyRecord(cameraState, data);
        cameraRecord = data;
        return;
    case 26:
        if (size < 36) break;
        sceneRecord = data;
        std::memcpy(&skyTop, data + 20, 4);
        std::memcpy(&skyBottom, data + 24, 4);
        std::memcpy(&g_worldmapRouteColours[0], data + 28, 4);
        std::memcpy(&g_worldmapRouteColours[1], data + 32, 4);
        return;
    case 27:
        if (size < 80) break;
        limits = data;
        return;
    case 28: {
        mainModel = data;
        mainModelSize = size;
        WorldmapMainModelObject* model = nullptr;
        if (Framework::ModelContainer* c = Framework::g_modelContainer) {
            const i32 slot = c->AddModel(Ov::Memory::MS_BG);
            if (slot >= 0) {
                Framework::ModelEntry* record = c->GetEntry(static_cast<u32>(slot));
                if (record->Load(data, static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu))))
                    model = new WorldmapMainModelObject(record, static_cast<u32>(slot));
                else
                    c->RequestRemove(static_cast<u32>(slot));
            }
            nn::diag::LogVerbose(model != nullptr ? 1 : 0,
                                 model != nullptr ? "kivo: world map: %s entry %u: the land model in model slot %d"
                                                  : "kivo: world map: %s entry %u: no land model (slot %d)",
                                 file, entry, slot);
        }
        if (layers[TerrainLayer] != nullptr) layers[TerrainLayer]->Set(0, model, 0);
        return;
    }
    default:
        return;
    }
    nn::diag::LogVerbose(0, "kivo: world map: %s entry %u (type %u) is too short (%llu bytes); left out", file, entry,
                         type, static_cast<unsigned long long>(size));
}

void WorldmapObjectManager::HandleMinimapEntry(u32 type, u8* data, u64 size, u32 entry) {
    if (type == 0x6000) return;
    if (type == MinimapRoutes) {
        if (ReadWorldmapTable(minimapRouteTable, data, size, RouteRecordView::Size, LoadName(), entry))
            minimapRouteBase = minimapRouteTable;
        minimapRoutesConverted = 0;
        return;
    }
    if (type >= FramePicture0 && type <= FramePictureLast && type != FramePicture0 + static_cast<u32>(GetLanguage()))
        return;
    if (!AddKeyedTexture(type, data, size))
        nn::diag::LogVerbose(0, "kivo: world map: %s entry %u (texture %#x) not kept", LoadName(), entry, type);
}

void WorldmapObjectManager::BuildBasePointLayer(const WorldmapTable& table) {
    auto* layer = new BasePointObjectLayer(table.rows);
    delete layers[WorldPointLayer];
    layers[WorldPointLayer] = layer;
    for (u32 i = 1; i < table.rows; ++i) {
        PointRecordView r{table.Row(i)};
        r.SetIndex(static_cast<i16>(i));
        if (r.Icon() == 255) continue;
        layer->Set(i,
                   new WorldmapBasePointObject(SlotTexture(0), SlotTexture(1), SlotTexture(20), SlotTexture(21),
                                               SlotTexture(22), SlotTexture(2), SlotTexture(3), r.bytes),
                   3);
    }
}

void WorldmapObjectManager::BuildRouteLayer(const WorldmapTable& table) {
    auto* layer = new RouteObjectLayer(table.rows);
    delete layers[WorldRouteLayer];
    layers[WorldRouteLayer] = layer;
    FillRouteLayer(*layer, table, false);
}

void WorldmapObjectManager::FillRouteLayer(RouteObjectLayer& layer, const WorldmapTable& table, bool generated) {
    MenuDynamicTexture* const textures[4] = {SlotTexture(4), SlotTexture(5), SlotTexture(6), SlotTexture(7)};
    const auto* points =
        static_cast<const BasePointObjectLayer*>(layers[generated ? MinimapPointLayer : WorldPointLayer]);
    for (u32 i = 1; i < layer.capacity && i < table.rows; ++i) {
        RouteRecordView r{table.Row(i)};
        if (r.From() == 0 && r.To() == 0) continue;
        layer.Set(i, new WorldmapRouteObject(textures, r.bytes, generated, points), 2);
    }
}

void WorldmapObjectManager::BuildMinimapBasePointLayer() {
    const u32 count = std::min(MinimapCount(), MaxMinimapPoints);
    auto* layer = new BasePointObjectLayer(2 * count);
    delete layers[MinimapPointLayer];
    layers[MinimapPointLayer] = layer;
    for (u32 i = 1; i < count; ++i) {
        u8* record = MinimapRecord(i);
        const u16 icon = PointRecordView{record}.Icon();
        MenuDynamicTexture* texture = SlotTexture(19);
        MenuDynamicTexture* highlightTexture = nullptr;
        if (i != 1 && icon != HomePointIcon) {
            texture = const_cast<MenuDynamicTexture*>(KeyedTexture(icon));
            highlightTexture = const_cast<MenuDynamicTexture*>(KeyedTexture(icon + 4096u));
        }
        if (i == 1) minimapStates[i] = 1;
        auto* point = new MinimapBasePointObject(texture, highlightTexture, record, SlotTexture(17), SlotTexture(18));
        point->state = minimapStates[i];
        layer->Set(i, point, 3);
        if (i != 1) layer->Set(count + i, new MinimapShadowObject(point, SlotTexture(16)), 0);
    }
}

void WorldmapObjectManager::EnterMinimapMode() {
    if (minimapLoaded == 0) return;
    for (int l : {WorldPointLayer, WorldRouteLayer, TerrainLayer})
        if (layers[l] != nullptr) layers[l]->enabled = 0;
    minimapMode = 1;
    for (int l : {MinimapPointLayer, MinimapRouteLayer})
        if (layers[l] != nullptr) layers[l]->enabled = 1;
    if (camera != nullptr) {
        camera->SetMapMode(1);
        camera->zoomDirection = 0;
        if (camera->mode != 3) camera->SetCameraMode(1);
    }
}

bool WorldmapObjectManager::AddKeyedTexture(u32 id, const u8* data, u64 size) {
    for (int i = 0; i < KeyedTextureCount; i += 2)
        for (int k = i; k < i + 2; ++k) {
            if (keyedIds[k] != 0xFFFFFFFFu) continue;
            keyedIds[k] = id;
            ResetSlot(keyedTextures[k]);
            (void)LoadTexturePack(keyedTextures[k], data, size, nullptr, -1);
            return true;
        }
    return false;
}

void WorldmapObjectManager::ClearKeyedTextures() {
    for (int i = 0; i < KeyedTextureCount; ++i) {
        keyedIds[i] = 0xFFFFFFFFu;
        ResetSlot(keyedTextures[i]);
    }
}

const MenuDynamicTexture* WorldmapObjectManager::KeyedTexture(u32 id) const {
    for (int i = 0; i < KeyedTextureCount; ++i)
        if (keyedIds[i] == id) return static_cast<const MenuDynamicTexture*>(keyedTextures[i].resource);
    return nullptr;
}

void WorldmapObjectManager::AllocIndexArray(u32 count) {
    WorldmapMemory::Free(indexArray);
    indexArray = static_cast<u16*>(WorldmapMemory::Allocate(static_cast<u64>(count) * 2, 121));
    indexCount = count;
}

bool WorldmapObjectManager::CreateObjects() {
    if (g_worldmapCursor == nullptr) g_worldmapCursor = CreateWorldmapCursor();
    if (WorldmapObjectLayer* characters = layers[CharacterLayer]) {
        army = new WorldmapActorObject(SlotTexture(8));
        characters->Set(2, army, 4);
        arrows = new WorldmapSelectArrowObject(SlotTexture(12));
        characters->Set(4, arrows, 5);
        cursorMarker = new WorldmapCursorObject(SlotTexture(13));
        characters->Set(0, cursorMarker, 1);
    }
    g_worldmapCameraByte = 1;
    delete camera;
    camera = nullptr;
    auto* cam = new WorldmapCameraObject(this, &cameraState, cameraRecord);
    if (sideScene != 0) {
        cam->zoomDirection = g_worldmapRememberedZoom != 0.0f ? 1 : 0;
        cam->zoomRatio = g_worldmapRememberedZoom;
        cam->transitionCounter = 0.0f;
        cam->ApplyCameraSet();
    } else {
        g_worldmapRememberedZoom = 0.0f;
    }
    cam->ApplyTarget();
    Framework::CameraRecord& r = Framework::g_cameraRecords[2];
    r.zoom = 1.0f;
    r.active = 1;
    cam->WriteGameCamera();
    camera = cam;
    if (layers[CharacterLayer] != nullptr) layers[CharacterLayer]->Set(1, cam, 255);
    for (WorldmapObjectLayer* l : layers)
        if (l != nullptr) l->SetupAll();
    if (WorldmapCursor* c = g_worldmapCursor) {
        c->snapTarget = -1;
        std::fill(c->world, c->world + 3, 0.0f);
        c->world[3] = 1.0f;
        if (c->visible != 0) {
            c->snapping = 0;
            c->stepCounter = 0;
            c->step = &WorldmapCursor::IdleStep;
            c->state = WorldmapCursor::StateNone;
        }
    }
    cam->SetCameraMode(0);
    std::fill(cam->target, cam->target + 3, 0.0f);
    cam->target[3] = 1.0f;
    cam->ApplyTarget();
    cam->moving = 0;
    if (army != nullptr) army->PlaceAt(ArmyStartPoint);
    Kivo::Graphics::g_drawStages[SceneDrawStage].enabled = 1;
    return true;
}

void WorldmapObjectManager::FrameUpdate() {
    if (state != Loaded) return;
    fade += fadeStep;
    if (fade > 1.0f) {
        fade = 1.0f;
        fadeStep = 0.0f;
    } else if (fade < 0.0f) {
        fade = 0.0f;
        fadeStep = 0.0f;
    }
    UpdateScene();
    stickStrength = 0.0f;
    stickWord = 0;
    const bool pointer = g_worldmapCursor != nullptr && g_worldmapCursor->mode == WorldmapCursor::ModePointer;
    tiltBlend = std::clamp(tiltBlend + (pointer ? 1.0f : -1.0f) / tiltDivisor, 0.0f, 1.0f);
    SelectActiveWorldmapRecord();
    if (camera != nullptr) camera->WriteGameCamera();
    if (g_worldmapCursor != nullptr) g_worldmapCursor->ScreenUpdate();
}

void WorldmapObjectManager::UpdateScene() {
    for (WorldmapObjectLayer* l : layers)
        if (l != nullptr) l->UpdateAll();
}

void WorldmapObjectManager::FocusCursor() {
    WorldmapCursor* c = g_worldmapCursor;
    if (c == nullptr) return;
    if (WorldmapPointerInput()) {
        c->snapTarget = -1;
        if (const Framework::MenuInputState* in = Framework::GetMenuInputState()) {
            const f32 p[2] = {in->pointer.x, in->pointer.y};
            (void)ScreenToWorld(p, c->world);
        }
        c->mode = WorldmapCursor::ModePointer;
        return;
    }
    const u32 b = army != nullptr ? army->currentBasePoint : 0;
    if (!WorldmapBasePointPosition(b, c->world)) {
        std::fill(c->world, c->world + 3, 0.0f);
        c->world[3] = 1.0f;
    }
    c->snapTarget = static_cast<i32>(b);
    if (camera != nullptr) {
        camera->FocusBasePoint(static_cast<int>(b));
        camera->Update();
    }
    SelectActiveWorldmapRecord();
    c->mode = WorldmapCursor::ModePad;
}

void WorldmapObjectManager::OverviewRoutes(int focus, bool routes, const DataTable& routeTable) {
    auto* points = static_cast<BasePointObjectLayer*>(layers[WorldPointLayer]);
    auto* routeLayer = static_cast<RouteObjectLayer*>(layers[WorldRouteLayer]);
    if (routes && points != nullptr && routeLayer != nullptr) {
        const FlagStore store = g_gameFlagWork.flags.View();
        for (i32 r = 1; r < StoredRows(routeTable); ++r) {
            const DataRow row = routeTable.Row(r);
            const BasePointObject* a = points->PointAt(row.U8(1));
            const BasePointObject* b = points->PointAt(row.U8(2));
            if (a == nullptr || b == nullptr || a->state == 0 || b->state == 0) continue;
            if (row.U16(4) != 0 && GetVariable(store, row.U16(4)) == 0) continue;
            auto* route = static_cast<WorldmapRouteObject*>(routeLayer->GetObject(static_cast<u32>(r)));
            if (route != nullptr && route->record.From() == row.U8(1) && route->record.To() == row.U8(2))
                route->visible = 1;
        }
    }
    if (points != nullptr && routeLayer != nullptr) GetWorldmapRouteGraph().Build(*points, *routeLayer);
    // The navigation index: each from-marker's first row.
    const DataTable nav = g_systemData.Section(NavigationWord);
    u32 size = 1;
    for (i32 r = 1; r < StoredRows(nav); ++r)
        size = std::max<u32>(size, nav.Row(r).U8(0) + 1u);
    navigationIndex.assign(size, 0xFFFF);
    for (i32 r = 1; r < StoredRows(nav); ++r) {
        const u8 from = nav.Row(r).U8(0);
        if (from != 0 && navigationIndex[from] == 0xFFFF) navigationIndex[from] = static_cast<u16>(r);
    }
    fade = 1.0f;
    if (focus == 0) return;
    if (army != nullptr) army->PlaceAt(static_cast<u32>(focus));
    FocusOn(focus);
}

void WorldmapObjectManager::FocusOn(int focus) {
    if (WorldmapCursor* c = g_worldmapCursor) {
        if (!WorldmapBasePointPosition(static_cast<u32>(focus), c->world)) {
            std::fill(c->world, c->world + 3, 0.0f);
            c->world[3] = 1.0f;
        }
        c->snapTarget = WorldmapPointerInput() ? -1 : focus;
    }
    if (camera != nullptr) {
        camera->FocusBasePoint(focus);
        camera->Update();
    }
    SelectActiveWorldmapRecord();
}

void WorldmapObjectManager::SetCursorPoint(int index) {
    WorldmapCursor* c = g_worldmapCursor;
    if (c == nullptr) return;
    c->snapTarget = index;
    BasePointObjectLayer* points = CurrentBasePointLayer();
    const BasePointObject* p = points != nullptr && index >= 0 ? points->PointAt(static_cast<u32>(index)) : nullptr;
    if (p != nullptr && p->record.bytes != nullptr)
        std::copy(p->world, p->world + 4, c->world);
    else
        std::fill(c->world, c->world + 4, 0.0f);
}

int WorldmapObjectManager::SelectNeighbour(int direction) {
    WorldmapCursor* c = g_worldmapCursor;
    if (c == nullptr || c->snapping != 0 || c->autoSnap == 0 || direction < 0 || direction > 3) return -1;
    static constexpr f32 Directions[4][4] = {{0, 0, -1, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}, {1, 0, 0, 0}};
    const int from = c->snapTarget;
    int found = -1;
    f32 distance = 0.0f;
    if (minimapMode != 0) {
        auto* points = static_cast<BasePointObjectLayer*>(layers[MinimapPointLayer]);
        if (points == nullptr) return -1;
        found = points->FindInDirection(from, direction);
        if (found == -1) points->FindInCone(found, distance, c->world, Directions[direction]);
    } else {
        if (from >= 0) found = NeighbourInDirection(from, direction);
        if (found == -1)
            if (auto* points = static_cast<BasePointObjectLayer*>(layers[WorldPointLayer]))
                points->FindInCone(found, distance, c->world, Directions[direction]);
    }
    return found < 0 ? -1 : found;
}

int WorldmapObjectManager::NeighbourInDirection(int from, int direction) const {
    const DataTable nav = g_systemData.Section(NavigationWord);
    if (from < 0 || static_cast<u32>(from) >= navigationIndex.size()) return -1;
    const u16 first = navigationIndex[static_cast<u32>(from)];
    if (first == 0xFFFF || first >= StoredRows(nav)) return -1;
    auto* points = static_cast<BasePointObjectLayer*>(layers[WorldPointLayer]);
    auto* routes = static_cast<RouteObjectLayer*>(layers[WorldRouteLayer]);
    for (i32 r = first; r < StoredRows(nav); ++r) {
        const DataRow row = nav.Row(r);
        if (row.U8(0) != 0 && row.U8(0) != from) break;
        const u8 to = row.U8(1);
        if (to == 0 || row.U8(3) != direction) continue;
        const BasePointObject* target = points != nullptr ? points->PointAt(to) : nullptr;
        const bool shown = target != nullptr && target->state != 0;
        if (row.U8(4) != 1) {
            if (shown) return to;
            continue;
        }
        for (u32 k = 0; routes != nullptr && k < routes->capacity; ++k) {
            const auto* route = static_cast<const WorldmapRouteObject*>(routes->GetObject(k));
            if (route == nullptr) continue;
            const u16 a = route->record.From(), b = route->record.To();
            if (!((a == from && b == to) || (a == to && b == from))) continue;
            if (route->visible != 0 && shown) return to;
            break;
        }
    }
    return -1;
}

int WorldmapObjectManager::BranchArrowSlot(int from, int to) const {
    const DataTable nav = g_systemData.Section(NavigationWord);
    int current = 0;
    bool named = false;
    for (i32 r = 1; r < StoredRows(nav); ++r) {
        const DataRow row = nav.Row(r);
        if (row.U8(0) != 0) current = row.U8(0);
        if (current != from) {
            if (named) break;
            continue;
        }
        named = true;
        if (row.U8(1) == to) return row.U8(3) <= 3 ? row.U8(3) : -1;
    }
    return -1;
}

int WorldmapObjectManager::NearestMarker(const f32 position[4]) const {
    BasePointObjectLayer* points = CurrentBasePointLayer();
    if (points == nullptr) return -1;
    int best = -1;
    f32 bestDistance = 0.0f;
    for (u32 i = 0; i < points->capacity; ++i) {
        const BasePointObject* p = points->PointAt(i);
        if (p == nullptr || p->record.bytes == nullptr || p->state == 0) continue;
        const f32 d[3] = {p->world[0] - position[0], p->world[1] - position[1], p->world[2] - position[2]};
        const f32 c = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (best < 0 || c < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = c;
        }
    }
    return best;
}

bool WorldmapObjectManager::ScreenToWorld(const f32 screen[2], f32 out[4]) const {
    const f32 x = (screen[0] - 960.0f) / 960.0f, y = (screen[1] - 540.0f) / -540.0f;
    f32 n[4] = {0, 0, 0, 1}, f[4] = {0, 0, 0, 1};
    if (camera != nullptr) {
        camera->UnprojectPoint(n, x, y, 0.0f);
        camera->UnprojectPoint(f, x, y, 1.0f);
    }
    f32 d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
    const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0f) d[0] /= len, d[1] /= len, d[2] /= len;
    const f32 t = d[1] != 0.0f ? -n[1] / d[1] : 0.0f;
    out[0] = n[0] + d[0] * t;
    out[1] = n[1] + d[1] * t;
    out[2] = n[2] + d[2] * t;
    out[3] = 1.0f;
    return true;
}

void WorldmapObjectManager::ConfirmBranch() {
    if (army == nullptr) return;
    army->flags &= static_cast<u8>(~(WorldmapCharacterObject::StepReached | WorldmapCharacterObject::Updated));
    if ((army->flags & WorldmapCharacterObject::AtBranch) == 0) return;
    army->flags &= static_cast<u8>(~WorldmapCharacterObject::AtBranch);
    if (arrows != nullptr) {
        arrows->visible = 0;
        arrows->directions = 0;
    }
    if (army->currentPath != nullptr && army->currentStep < army->currentPath->steps) {
        army->DropOtherPaths(army->currentPath->route[army->currentStep]);
        nn::diag::LogVerbose(0, "kivo: world map: the army goes on from the branch at point %u towards point %d",
                             army->currentBasePoint, army->currentPath->point[army->currentStep]);
    }
}

void WorldmapObjectManager::CancelJourney() {
    if (army == nullptr) return;
    army->flags &= 0xC2;
    army->ClearRouteHighlights();
}

void WorldmapObjectManager::AbortBranch() {
    if (army == nullptr) return;
    if (arrows != nullptr) {
        arrows->visible = 0;
        arrows->directions = 0;
    }
    army->flags = static_cast<u8>((army->flags & 0xC2) ^ WorldmapCharacterObject::AtBranch);
    army->ClearRouteHighlights();
}

bool WorldmapObjectManager::SetStickInput(int x, int y) {
    return WorldmapStickInput(stick, stickStrength, x, y);
}

int WorldmapObjectManager::PickBasePointAt(const f32 point[2]) const {
    const Ov::Input::Mouse* mouse = Ov::Input::g_inputManager != nullptr ? Ov::Input::g_inputManager->GetMouse() : nullptr;
    const f32 w = mouse != nullptr ? mouse->GetScreenWidth() : 1920.0f, h = mouse != nullptr ? mouse->GetScreenHeight() : 1080.0f;
    if (point[0] < 0.0f || point[0] >= w || point[1] < 0.0f || point[1] >= h) return -1;
    const i16 qx = static_cast<i16>(point[0] / 4.0f), qy = static_cast<i16>(point[1] / 4.0f);
    const BasePointObjectLayer* points = CurrentBasePointLayer();
    if (points == nullptr) return -1;
    int best = -1;
    f32 bestDistance = 0.0f;
    for (u32 i = 0; i < points->capacity; ++i) {
        const BasePointObject* p = points->PointAt(i);
        if (p == nullptr || p->record.bytes == nullptr || p->state == 0 || !p->HitTest(qx, qy)) continue;
        const f32 dx = qx - (p->hit[0] + p->hit[2] / 2.0f), dy = qy - (p->hit[1] + p->hit[3] / 2.0f);
        const f32 d = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

void WorldmapObjectManager::SetAltMarker(bool alt) {
    altMarker = alt ? 1 : 0;
    if (army == nullptr) return;
    army->defaultTexture = alt ? 1 : 0;
    army->textureIndex = alt ? 1 : 0;
}

i32 WorldmapObjectManager::GetBasePointState(int index) const {
    const BasePointObjectLayer* points = CurrentBasePointLayer();
    if (points == nullptr || index < 0 || static_cast<u32>(index) >= points->capacity) return 0;
    const BasePointObject* p = points->PointAt(static_cast<u32>(index));
    return p != nullptr && p->GetTexture() != nullptr ? p->state : 0;
}

void WorldmapObjectManager::SetCameraMode(int mode) {
    if (camera != nullptr) camera->SetCameraMode(mode);
}

void WorldmapObjectManager::DrawScene(Ov::Graphics::CommandContext& c) {
    if (state != Loaded) return;
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UseCameraLens(c);
    c.SetStateFlag(2, true);
    c.SetStateFlag(16, false);
    c.SetState13(1, 1);
    c.SetStateFlag(4, true);
    c.SetStateFlag(8, true);
    c.SetState1B(1);
    c.SetDepthValue(0);
    c.SetStateFlag(1, false);
    c.SetStateFlag(134, false);
    UseSceneMenuLens(c);
    c.SetStateFlag(8, true);
    if (minimapMode == 0) {
        u8* v = c.AllocateRaw(40);
        if (v != nullptr) {
            const i16 corners[4][3] = {{0, 0, 0}, {480, 0, 0}, {0, 270, 0}, {480, 270, 0}};
            for (int i = 0; i < 4; ++i) {
                const u32 colour = i < 2 ? skyTop : skyBottom;
                std::memcpy(v + 10 * i, &colour, 4);
                std::memcpy(v + 10 * i + 4, corners[i], 6);
            }
            // The gradient has no texture coordinates: this host's programs would sample the
            // bound texture at its corner.
            c.SetStateFlag(8, false);
            c.SetState2A(0x54);
            c.SetVertexData(v);
            c.Draw(4, 4);
            c.SetStateFlag(8, true);
        }
    } else if (const MenuDynamicTexture* t = KeyedTexture(MinimapPicture)) {
        BindWorldmapTexture(c, t, 0);
        c.SetColor(0x80808080);
        u32 w = 0, h = 0;
        TextureTexelSize(t, w, h);
        c.AddQuad(0, 0, 0, 0, static_cast<f32>(w / 4), static_cast<f32>(h / 4), 0, 0, static_cast<f32>(w),
                  static_cast<f32>(h));
    }
    c.SetStateFlag(6, true);
    if (cursorMarker != nullptr) cursorMarker->drawSwitch = 1;
    bool cameraLens = false;
    auto lens = [&](int layer) {
        const bool want = DrawsInCameraSpace(layer);
        if (want == cameraLens) return;
        if (want)
            UseCameraLens(c);
        else
            UseSceneMenuLens(c);
        c.SetMatrix(Identity);
        cameraLens = want;
    };
    for (int pass = 0; pass <= 4; ++pass)
        for (int l = 0; l < LayerCount; ++l)
            if (layers[l] != nullptr && layers[l]->enabled != 0) {
                lens(l);
                layers[l]->DrawPass(c, pass);
            }
    lens(CharacterLayer);
    c.SetStateFlag(2, false);
    c.SetStateFlag(4, false);
    const f32 z = camera != nullptr ? camera->zoomRatio : 0.0f;
    if (minimapMode == 0) {
        if ((1.0f - std::min(5.0f * z, 1.0f)) * fade > 0.0f) {
            i32 targetLine = tiltLine;
            const int mode = camera != nullptr ? camera->mode : 0;
            const f32 cursorY = g_worldmapCursor != nullptr ? g_worldmapCursor->screen[1] : 135.0f;
            if (mode == 1 || mode == 3) targetLine = static_cast<i32>(cursorY);
            if (mode == 2 && army != nullptr) targetLine = static_cast<i32>(army->screen[1]);
            const i32 d = targetLine - tiltLine;
            const i32 step = d >> 3;
            tiltLine += step != 0 ? step : d;
            if (Kivo::Platform::g_graphicsDevice != nullptr)
                c.PushTextureSlot(0, Kivo::Platform::g_graphicsDevice->GetCurrentScreenBuffer().target);
            BindWorldmapTexture(c, SlotTexture(14), 0, 1);
            const f32 a = tiltStrength[0], b = tiltStrength[1];
            c.PushScreenEffect(true, 3, 33, static_cast<f32>(tiltLine - 135) * 0.7f / 135.0f,
                               1.0f / (a + (b - a) * tiltBlend));
        }
        c.SetTexture(5, Zero4, Zero4);
        BindWorldmapTexture(c, SlotTexture(15), 0);
        c.SetStateFlag(128, true);
        c.SetStateFlag(32, false);
        const u32 g = static_cast<u32>((1.0f - z / 4.0f) * 255.0f);
        c.SetColor(0xFF000000u | g | g << 8 | g << 16);
        u32 w = 0, h = 0;
        TextureTexelSize(SlotTexture(15), w, h);
        c.AddQuad(0, 0, 0, 0, 480, 270, 0, 0, static_cast<f32>(w), static_cast<f32>(h));
    }
    c.SetStateFlag(32, true);
    c.SetStateFlag(134, false);
    if (minimapMode != 0) {
        c.SetStateFlag(128, true);
        c.SetTexture(4, Zero4, Zero4);
        if (const MenuDynamicTexture* t = KeyedTexture(FramePicture0 + static_cast<u32>(GetLanguage()))) {
            BindWorldmapTexture(c, t, 0);
            c.SetColor(0xFFFFFFFF);
            c.SetState13(0, 0);
            u32 w = 0, h = 0;
            TextureTexelSize(t, w, h);
            c.AddQuad(0, 0, 270.0f - static_cast<f32>(h / 4), 0, static_cast<f32>(w / 4), static_cast<f32>(h / 4), 0, 0,
                      static_cast<f32>(w), static_cast<f32>(h));
        }
    }
    c.SetStateFlag(6, true);
    if (cursorMarker != nullptr) cursorMarker->drawSwitch = 0;
    for (int l = 0; l < LayerCount; ++l)
        if (layers[l] != nullptr) {
            lens(l);
            layers[l]->DrawPass(c, 1);
        }
    for (int l = 0; l < LayerCount; ++l)
        if (layers[l] != nullptr && layers[l]->enabled != 0) {
            lens(l);
            layers[l]->DrawPass(c, 5);
        }
    Framework::UseMenuSpaceLens(c);
}

void WorldmapObjectManager::CameraBounds() {
    const f32 t = std::tan(cameraState.fov * 0.017453292f * 0.5f);
    f32 box[4] = {0, 0, 0, 0};
    bool any = false;
    if (auto* points = static_cast<BasePointObjectLayer*>(layers[MinimapPointLayer])) {
        for (u32 i = 1; i < points->capacity; ++i) {
            const BasePointObject* p = points->PointAt(i);
            if (p == nullptr || p->record.bytes == nullptr || p->state == 0) continue;
            const f32 x = p->world[0], z = p->world[2];
            if (!any) {
                box[0] = box[1] = x;
                box[2] = box[3] = z;
                any = true;
            }
            box[0] = std::min(box[0], x);
            box[1] = std::max(box[1], x);
            box[2] = std::min(box[2], z);
            box[3] = std::max(box[3], z);
        }
    }
    const f32 m = (cameraState.distance / (135.0f / t)) * 64.0f * 0.5f;
    if (limits != nullptr) {
        const f32 rects[2][4] = {{box[0] - m, box[1] + m, box[2] - m, box[3] + m},
                                 {box[0] - m + 0.55f, box[1] + m - 0.55f, box[2] - m + 0.55f, box[3] + m - 0.55f}};
        std::memcpy(limits + 16 + 32, rects, sizeof rects);
    }
    SetCursorFree(true);
}

void WorldmapObjectManager::AreaRoutes(int focus, bool (*isOpen)(int route, void* user), void* user) {
    currentPointTable = WorldmapTable{minimapTable, MinimapCount(), PointRecordBytes};
    currentRouteTable = minimapRouteBase;
    BuildMinimapBasePointLayer();
    const u32 count = MinimapCount();
    if (minimapRoutesConverted == 0) {
        for (u32 r = 1; r < minimapRouteBase.rows; ++r) {
            const RouteRecordView route{minimapRouteBase.Row(r)};
            u16 ends[2] = {route.From(), route.To()};
            for (u16& e : ends) {
                u16 index = 0;
                for (u32 i = 1; i < count && e != 0; ++i)
                    if (PointRecordView{MinimapRecord(i)}.Index() == e) {
                        index = static_cast<u16>(i);
                        break;
                    }
                e = index;
            }
            route.SetEnds(ends[0], ends[1]);
        }
        minimapRoutesConverted = 1;
    }
    auto* routes = new RouteObjectLayer(minimapRouteBase.rows);
    delete layers[MinimapRouteLayer];
    layers[MinimapRouteLayer] = routes;
    EnterMinimapMode();
    FillRouteLayer(*routes, minimapRouteBase, true);
    auto* points = static_cast<BasePointObjectLayer*>(layers[MinimapPointLayer]);
    for (u32 i = 1; i < routes->capacity; ++i) {
        auto* route = static_cast<WorldmapRouteObject*>(routes->GetObject(i));
        if (route == nullptr || isOpen == nullptr || !isOpen(static_cast<int>(i), user)) continue;
        const BasePointObject* a = points != nullptr ? points->PointAt(route->record.From()) : nullptr;
        const BasePointObject* b = points != nullptr ? points->PointAt(route->record.To()) : nullptr;
        if (a != nullptr && b != nullptr && a->state != 0 && b->state != 0) route->visible = 1;
    }
    CameraBounds();
    if (points != nullptr) {
        RecordRouteNeighbours(*routes, *points);
        routeNeighboursReady = 1;
        GetWorldmapRouteGraph().Build(*points, *routes);
        points->SetupAll();
    }
    routes->SetupAll();
    fade = 0.0f;
    if (focus == 0) return;
    if (army != nullptr) {
        army->PlaceAt(static_cast<u32>(focus));
        army->turnPending = 1;
    }
    FocusOn(focus);
}

void WorldmapObjectManager::DestroyLayers() {
    for (int l = LayerCount; l > 0; --l) {
        if (layers[l - 1] == nullptr) continue;
        // The camera is the layer's; the manager's pointer goes with it.
        if (l - 1 == CharacterLayer) camera = nullptr;
        delete layers[l - 1];
        layers[l - 1] = nullptr;
    }
    delete camera;
    camera = nullptr;
}

void ReleaseWorldmapObjects(WorldmapObjectManager& m) {
    if (m.request != nullptr) {
        m.request->Wait();
        m.request->Release();
        m.request = nullptr;
    }
    m.pendingRequest = 0;
    m.Reset();
}

void WorldmapObjectManager::Reset() {
    DestroyLayers();
    // The map's camera record goes with its camera: left active it would stay the active record
    // over the battle camera of a stage the map leaves for (a sortie), whose camera never settles.
    Framework::g_cameraRecords[2].active = 0;
    for (int i = TextureSlotCount; i > 0; --i)
        ResetSlot(textureSlots[i - 1]);
    ReleaseWorldmapTextures();
    ClearKeyedTextures();
    WorldmapMemory::Free(worldPack);
    WorldmapMemory::Free(minimapPack);
    worldPack = minimapPack = nullptr;
    worldPackSize = minimapPackSize = 0;
    WorldmapMemory::Free(indexArray);
    indexArray = nullptr;
    indexCount = 0;
    worldPointTable = worldRouteTable = currentPointTable = currentRouteTable = minimapRouteTable = minimapRouteBase =
        WorldmapTable{};
    cameraRecord = sceneRecord = mainModel = nullptr;
    limits = nullptr;
    mainModelSize = 0;
    minimapMode = 0;
    minimapLoaded = 0;
    std::memset(minimapTable, 0, sizeof minimapTable);
    std::fill(std::begin(minimapStates), std::end(minimapStates), 0);
    ClearWorldmapRouteGraph();
    state = Idle;
}

void InitWorldmapObjects(WorldmapObjectManager& m) {
    ReleaseWorldmapObjects(m);
    // Phase 2 only: the world map also lies under the windows that other modes draw over it.
    Kivo::Graphics::SetDrawLayerEntry(SceneDrawStage, DrawWorldmapScene, &m, nullptr, nullptr, 2);
    Kivo::Graphics::g_drawStages[SceneDrawStage].enabled = 0;
    m.startColours[0] = 0xCB008081u;
    m.startColours[1] = m.startColours[2] = 0xCB3FBFC0u;
    m.startPair[0] = 1.0f;
    m.startPair[1] = -1.0f;
    std::memset(m.minimapTable, 0, sizeof m.minimapTable);
    m.state = WorldmapObjectManager::Idle;
    m.tiltLine = 135;
    m.tiltStrength[0] = 1.3f;
    m.tiltStrength[1] = 1.8f;
    m.tiltDivisor = 16.0f;
    m.tiltBlend = g_worldmapCursor != nullptr && g_worldmapCursor->mode == WorldmapCursor::ModePointer ? 1.0f : 0.0f;
}

void DrawWorldmapScene(Ov::Graphics::CommandContext& context, void* manager) {
    if (manager != nullptr) static_cast<WorldmapObjectManager*>(manager)->DrawScene(context);
}

void DrawWorldmapSceneBehindSaveWindows(Ov::Graphics::CommandContext& context) {
    if (g_worldmapCursor != nullptr && g_worldmapCursor->drawHold != 0) {
        g_worldmapCursor->drawHold = 0;
        nn::diag::LogVerbose(1, "kivo: world map: the map's scene is drawn behind the save windows");
    }
    if (g_worldmapObjectManager != nullptr) g_worldmapObjectManager->DrawScene(context);
}

} // namespace Kivo::Application

namespace Kivo::Application {

f32 WorldmapZoomRatio() {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    return m != nullptr && m->camera != nullptr ? m->camera->zoomRatio : 0.0f;
}

f32 WorldmapMinimapScale() {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    return m != nullptr && m->camera != nullptr ? m->camera->minimapScale : 1.0f;
}

bool WorldmapCameraInWorldSet() {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    return m == nullptr || m->camera == nullptr || m->camera->mapMode == 0;
}

} // namespace Kivo::Application
