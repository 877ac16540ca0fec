#pragma once
// The world map's scene: the world pack's textures and tables, the keyed textures of the
// current area, the six object layers and the camera. It loads the world pack (800/0) and an
// area's minimap pack (850/n) through the game file layer, builds the layers from them, updates
// them each frame and draws the scene as draw stage 12.
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapCameraObject.h"
#include "kivo/framework/MenuResourceManager.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application {

class WorldmapObjectLayer;
class BasePointObjectLayer;
class RouteObjectLayer;
class IWorldmapObject;
class WorldmapMainModelObject;
class WorldmapActorObject;
class WorldmapSelectArrowObject;
class WorldmapCursorObject;
class DataTable;

// A table inside a pack entry: {u32 word, row count, offset of row 0, row stride}, checked
// against the entry's size.
struct WorldmapTable {
    u8* base = nullptr;
    u32 rows = 0;
    u32 stride = 0;
    u8* Row(u32 i) const { return base + static_cast<u64>(i) * stride; }
};

class WorldmapObjectManager {
public:
    static constexpr int TextureSlotCount = 23;
    static constexpr int KeyedTextureCount = 128;
    static constexpr int LayerCount = 6;
    static constexpr int ListCount = 22;
    static constexpr u32 MaxMinimapPoints = 100;
    static constexpr u32 MinimapTableBytes = 1216;
    enum Layer { TerrainLayer, WorldPointLayer, MinimapPointLayer, WorldRouteLayer, MinimapRouteLayer, CharacterLayer };
    enum State : u32 { Idle = 0, WorldPackRequested = 2, MinimapPackRequested = 3, Loaded = 4 };
    // PollLoad's answers.
    enum class Poll { Waiting, Done, Failed };

    WorldmapObjectManager();
    virtual ~WorldmapObjectManager();
    WorldmapObjectManager(const WorldmapObjectManager&) = delete;
    WorldmapObjectManager& operator=(const WorldmapObjectManager&) = delete;

    // The game frame and game main's calls.
    void FinishSceneChange() {}
    // Teardown: the objects released before the manager goes.
    void Empty();
    void ResetLists() {}
    void OnSystemEvent(bool) {}

    void SetFromSideScene(bool on) { sideScene = on ? 1 : 0; }
    void LoadProcPreparePack();
    void LoadProcPrepareMinimap(int pack, int variant);
    // Finishes a completed load: Done once the state is 4 again, Failed (request released,
    // nothing parsed, a log line naming the file) when the read failed.
    Poll PollLoad();
    // The received pack of the running load (world pack in state 2, minimap pack in state 3)
    // handled entry by entry; false, parsing nothing, when it is missing or no keyed pack.
    bool ProcessLoadedPack(const char* name);
    bool CreateObjects();
    void FrameUpdate();
    void SetCursorFree(bool on) { cursorFree = on ? 1 : 0; }
    // The stick's push of the map menus: its direction and strength, true outside the dead zone.
    bool SetStickInput(int x, int y);
    // The shown base point under a screen point (1920 by 1080): the nearest drawn centre among
    // those hit, the lower entry on a tie; -1 for none or a point off the mouse's screen area.
    int PickBasePointAt(const f32 point[2]) const;
    // The army marker's look: the alternate texture or the default one.
    void SetAltMarker(bool alt);
    // The state of entry `index` of the current base-point layer; 0 without an object or texture.
    i32 GetBasePointState(int index) const;
    void FocusCursor();
    void SetCameraMode(int mode);
    // The overview's routes (table 3 rows made visible when `routes` is set and both markers
    // show), the route graph and navigation index rebuilt, the army and cursor on `focus`.
    void OverviewRoutes(int focus, bool routes, const DataTable& routeTable);
    void SetCursorPoint(int index);
    // The cursor onto base point `focus` (its snap target for a pad), the camera on it.
    void FocusOn(int focus);
    // The base point the selection moves to in a direction (0 up, 1 down, 2 left, 3 right), or -1.
    int SelectNeighbour(int direction);
    // The overview area reached from marker `from` in a direction, or -1.
    int NeighbourInDirection(int from, int direction) const;
    // The arrow slot of the overview's navigation rows from `from` to `to`, or -1.
    int BranchArrowSlot(int from, int to) const;
    int NearestMarker(const f32 position[4]) const;
    bool ScreenToWorld(const f32 screen[2], f32 out[4]) const;
    void ConfirmBranch();
    void CancelJourney();
    void AbortBranch();
    // Layers, texture slots and keyed textures, both packs, the index array, the minimap table
    // and the route graph gone; state 0.
    void Reset();

    // Scene building.
    void BuildBasePointLayer(const WorldmapTable& table);
    void BuildRouteLayer(const WorldmapTable& table);
    void FillRouteLayer(RouteObjectLayer& layer, const WorldmapTable& table, bool generated);
    // The minimap table (16-byte header, count at +4, then 12-byte records) into layer 3.
    void BuildMinimapBasePointLayer();
    void EnterMinimapMode();
    // The minimap cursor and camera rectangles of the limits table around the shown base points
    // of the area, with a margin of half a 64-pixel icon at the camera's distance; sets the
    // cursor free.
    void CameraBounds();
    // The area's routes from the minimap table: the ends' base-point ids at @0/@2 become the
    // minimap records' indices (once per loaded table), the route layer is filled and its open
    // routes between shown points made visible, and the army and the cursor go to `focus`.
    void AreaRoutes(int focus, bool (*isOpen)(int route, void* user), void* user);
    u8 minimapRoutesConverted = 0;
    bool AddKeyedTexture(u32 id, const u8* data, u64 size);
    void ClearKeyedTextures();
    const MenuDynamicTexture* KeyedTexture(u32 id) const;
    void AllocIndexArray(u32 count);
    void DrawScene(Ov::Graphics::CommandContext& context);
    void UpdateScene();

    BasePointObjectLayer* CurrentBasePointLayer() const;
    RouteObjectLayer* CurrentRouteLayer() const;
    MenuDynamicTexture* SlotTexture(int slot) const;
    // Rectangle {x min, x max, z min, z max}: which 0 cursor, 1 camera, of the current set.
    bool GetLimits(int which, f32 out[4]) const;
    u32 MinimapCount() const;
    void SetMinimapCount(u32 count);
    u8* MinimapRecord(u32 i) { return minimapTable + 16 + PointRecordBytes * i; }

    static constexpr u32 PointRecordBytes = 12;

    u8 cursorFree = 0;
    u8 sideScene = 0;
    u32 state = Idle;
    Kivo::Platform::FileDesc* request = nullptr;
    u64 receivedSize = 0;
    // A load the request ring had no room for: asked again at the next poll.
    u16 pendingFile = 0, pendingIndex = 0;
    u8 pendingRequest = 0;
    u32 minimapMode = 0;
    u8 minimapLoaded = 0;
    u8 routeNeighboursReady = 0;
    Framework::MenuResourceManager::Slot textureSlots[TextureSlotCount];
    u32 keyedIds[KeyedTextureCount];
    Framework::MenuResourceManager::Slot keyedTextures[KeyedTextureCount];
    WorldmapObjectLayer* layers[LayerCount] = {};
    WorldmapTable worldPointTable, worldRouteTable, currentPointTable, currentRouteTable, minimapRouteTable,
        minimapRouteBase;
    const u8* cameraRecord = nullptr;
    const u8* sceneRecord = nullptr;
    u8* limits = nullptr;
    const u8* mainModel = nullptr;
    u64 mainModelSize = 0;
    u8* worldPack = nullptr;
    u64 worldPackSize = 0;
    u8* minimapPack = nullptr;
    u64 minimapPackSize = 0;
    u8 minimapTable[MinimapTableBytes] = {};
    i32 minimapStates[MaxMinimapPoints] = {};
    WorldmapCameraState cameraState;
    WorldmapCameraObject* camera = nullptr;
    f32 fade = 1.0f, fadeStep = 0.0f;
    // The start-up's three colours and its pair, beside the tilt filter's values.
    u32 startColours[3] = {};
    f32 startPair[2] = {};
    i32 tiltLine = 135;
    f32 tiltBlend = 0.0f;
    f32 tiltStrength[2] = {1.0f, 1.0f};
    f32 tiltDivisor = 1.0f;
    u32 skyTop = 0xFFFFFFFF, skyBottom = 0xFFFFFFFF;
    f32 stick[4] = {};
    f32 stickStrength = 0.0f;
    u64 stickWord = 0;
    u8 altMarker = 0;
    u16* indexArray = nullptr;
    u32 indexCount = 0;
    WorldmapActorObject* army = nullptr;
    WorldmapSelectArrowObject* arrows = nullptr;
    WorldmapCursorObject* cursorMarker = nullptr;
    // The overview's navigation rows and their index by from-marker (0xFFFF: no moves).
    std::vector<u16> navigationIndex;
    // The model word handed to the model loader with the terrain entry.
    u32 modelFlags = 0;

private:
    void HandleWorldEntry(u32 type, u8* data, u64 size, u32 entry);
    void HandleMinimapEntry(u32 type, u8* data, u64 size, u32 entry);
    bool StartRequest(u16 file, u16 index);
    void DestroyLayers();
    const char* LoadName() const;

    std::string loadName;
};

extern WorldmapObjectManager* g_worldmapObjectManager;
// The world map's zoom kept while a side scene runs.
inline f32 g_worldmapRememberedZoom = 0.0f;

// A data table's row count held to the rows that lie whole inside its data (0 for a negative
// count or a layout outside it): the world map's tables come from files.
i32 StoredRows(const DataTable& table);

// Reads a table header at `data` (size bytes): false, with a log line naming `file` and
// `entry`, when its rows do not fit or a row is shorter than `rowBytes`.
bool ReadWorldmapTable(WorldmapTable& out, u8* data, u64 size, u32 rowBytes, const char* file, u32 entry);

// The start-up set-up and the reset of the objects.
void InitWorldmapObjects(WorldmapObjectManager& manager);
void ReleaseWorldmapObjects(WorldmapObjectManager& manager);
// Draw stage 12's function.
void DrawWorldmapScene(Ov::Graphics::CommandContext& context, void* manager);
// The scene behind the save windows: clears the cursor window's draw-hold byte, then draws the
// current object manager's scene (nothing once it is gone).
void DrawWorldmapSceneBehindSaveWindows(Ov::Graphics::CommandContext& context);

} // namespace Kivo::Application
