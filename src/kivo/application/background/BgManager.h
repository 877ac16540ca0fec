#pragma once
// The battle map's background: the load state that the loaders' file callbacks fill, the map
// load, the fades, blends and markers that the per-step update and the event commands drive,
// the map and backdrop draw callbacks, the cell-index helpers of the order tables, and the
// release of the whole state.
#include <atomic>
#include <memory>
#include <utility>

#include "common/Types.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/platform/BgMemory.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

class MenuDynamicTexture;

// What the map background's own layers and map data do for this state: the platform's map
// background installs an implementation; without one these steps do nothing.
class BgMapService {
public:
    virtual ~BgMapService() = default;
    virtual void ReleaseAllLayers(int argument) = 0;
    virtual void ClearLayerBookkeeping() = 0;
    virtual void AnimateLayers() = 0;
    virtual void UpdateLayers() = 0;
    virtual void StepColorTransition() = 0;
    virtual void RecolorCells() = 0;
    virtual void RecolorObjects(u32 objectCount, u8 tintAlpha) = 0;
};

// The battle side of the tracked-id switch: by default the current battle record's watched
// count and its tracked-id switch.
struct BgBattleLink {
    i32 (*watchedCount)() = nullptr; // of the current battle record
    void (*switchTrackedId)(u32 id, bool on) = nullptr;
    // The battle manager's brightness of the map passes (0.0-1.0); none reads as 0.
    f32 (*brightness)() = nullptr;
    // The active camera's zoom (none or not positive reads as 1) and index (none reads as 0;
    // negative: no active camera).
    f32 (*cameraZoom)() = nullptr;
    i32 (*cameraIndex)() = nullptr;
};

// A resource of the layer array, destroyed from the last to the first.
class BgLayerResource {
public:
    virtual ~BgLayerResource() = default;
};

class BgManager {
public:
    static constexpr int MarkerCount = 8;
    // The start value of the height step; the battle records use the same constant.
    static constexpr f32 HeightStep = MapHeightStep;

    struct CommonBgData {
        struct Entry {
            u32 tag = 0;
            u64 value = 0;
            std::shared_ptr<void> object;
        };
        CommonBgData() = default;
        CommonBgData(const CommonBgData&) = delete;
        CommonBgData& operator=(const CommonBgData&) = delete;
        ~CommonBgData();
        // False when the array cannot grow (area "BG" exhausted).
        bool AddEntry(u32 tag, u64 value, std::shared_ptr<void> object);

        u64 size = 0;
        void* data = nullptr;
        // Textures of the pack's blocks 0-31 are entries of their tags; block 203's is the map
        // overlay's.
        std::shared_ptr<Ov::Graphics::Texture> overlayTexture;
        Entry* entries = nullptr;
        u32 entryCount = 0;
        u32 entryCapacity = 0;
    };

    // A map built by the graphics device's model loader.
    class RenderObject {
    public:
        RenderObject() = default;
        RenderObject(const RenderObject&) = delete;
        RenderObject& operator=(const RenderObject&) = delete;
        // Frees the decoded map it holds.
        virtual ~RenderObject();
        u32 modelCount = 0;
        // The decoded map block (area "BG"), owned by the object.
        u64 decodedSize = 0;
        u8* decodedData = nullptr;
        // An event map's two marker strips (drawn in turn, so a frame's commands never read a
        // strip the next frame rewrites) and the alpha each was last given (-1: none).
        static constexpr u32 MarkerVertexCount = 43;
        static constexpr u32 MarkerVertexSize = 20;
        static constexpr u32 MarkerBufferSize = MarkerVertexCount * MarkerVertexSize;
        std::unique_ptr<u8[]> markerBuffers[2];
        i32 markerBufferAlpha[2] = {-1, -1};
    };
    using ModelLoader = std::shared_ptr<RenderObject> (*)(const void* bytes, u64 size, u32 options, u32* status);

    static constexpr u16 CommonFileId = 100;
    static constexpr u16 CommonFileIndex = 999;
    static constexpr u16 ModelFileId = 150;
    static constexpr u32 ReadFlags = 32;

    // Reads the common background data synchronously; false without a reader or when the read
    // failed.
    static bool LoadBgCommonData();
    // The load of a map spread over frames: RequestLoad stores the map and its percentage and
    // sets state 1; LoadUpdate, polled once a frame, reads the named file on background-task
    // slot 1 (1 -> 3), decodes it there (3 -> 4), reads the map's file-150 entry when its row
    // names one (4 -> 5) and ends in 6 (done: the caller runs SetUpMap) or 7 (failed). Calls
    // after 6 or 7 answer the same without work. A request while both layer slots are filled
    // fails at once.
    enum LoadStateValue : int {
        LoadIdle = 0,
        LoadStart = 1,
        LoadReading = 3,
        LoadDecoding = 4,
        LoadExtraTexture = 5,
        LoadDone = 6,
        LoadFailed = 7,
    };
    static void RequestLoad(int mapId, int percent);
    static int LoadUpdate();
    // True when no load is counted; else polls the load and, once it ended (done or failed),
    // clears the count. A failed load reads as done: the caller learns of it from LoadUpdate.
    static bool IsBgLoadDone();
    // Builds the next layer from the map the last LoadUpdate decoded; the slot, or -1.
    static int SetUpMap(bool eventScene);

    // Allocate callbacks (file layer's read thread) and receive callbacks (decode thread).
    static void* AllocateCommonData(u64 size);
    static void ReceiveCommonData(void* data, u64 size);
    static void* AllocateUpdateData(u64 size);
    static void ReceiveUpdateData(void* data, u64 size);
    static void* AllocateMapData(u64 size);
    static void ReceiveMapData(void* data, u64 size);

    // Loads map `map` at `variant` percent at once: its row of the map file table, its row of
    // common block 206, its named file (decoded into the current render object) and its model
    // from file 150. Answers the layer slot that the map set up, or -1.
    static int LoadMap(int map, int variant, bool flag);

    // The two draw callbacks of the map, each doing nothing while the map draw state is not
    // active: the map itself (models, passes, scrolling layer, markers) and the backdrop
    // behind it (sky gradient or backdrop texture).
    static void DrawBgMap(Ov::Graphics::CommandContext& context);
    static void DrawBgBackdrop(Ov::Graphics::CommandContext& context);
    static void DrawSkyGradient(Ov::Graphics::CommandContext& context);

    // Makes the textures of the common pack: blocks 0-31 (kept by their tags), the overlay's of
    // block 203, the graphics manager's environment texture (block 205) and environment pair
    // (blocks 220 and 221). Answers the textures made.
    static u32 CreateCommonTextures();
    // The common texture of block `id` (0-31), or none.
    static std::shared_ptr<Ov::Graphics::Texture> GetCommonTexture(int id);

    static void SetCurrentBgRenderObject(std::shared_ptr<RenderObject> object);
    static const u8* FindBgChunk100();
    static std::pair<u64, std::shared_ptr<void>> FindCommonBgEntry(u8 tag);

    static void UpdateBgPerStep(f32 dt);
    static void StepUpdate(f32 dt) { UpdateBgPerStep(dt); }
    // The background alpha fade: out from shown (unless hidden or fading out), in from hidden
    // (unless shown or fading in), over `frames` steps.
    static void StartAlphaFadeOut(u32 frames);
    static void StartAlphaFadeIn(u32 frames);
    // The background fade towards grey: up to 1 or down to 0 by 1/frames a step; 0 frames sets
    // it at once.
    static void StartFadeUp(int frames);
    static void StartFadeDown(int frames);
    static void StartBlendB(u32 frames);
    static void StartBlendBReverse(u32 frames);
    static void AddBgMarker(u8 flag, u8 height, f32 x, f32 z, f32 size);

    // Releases every map-background layer and joins background-task slot 1.
    static void ReleaseAll(int argument);
    static void ReleaseBgState();

    // The end-of-frame colour step of the map (only while the background is active), then one
    // more draw for every retained map.
    static void StepFrameColors();
    // Every retained map let go at once.
    static void DropRetainedObjects();
    // The first step of the map draw: the map row's eight shader parameters to the graphics
    // manager (indices 0-7) and the map's flag byte.
    static void PrepareMapDraw();
};

u32 GetCellIndex(const f32 position[3]);
u32 GetCellIndexSwapped(const f32 position[3]);

struct BgMarker {
    f32 size = 0.0f;
    f32 x = 0.0f;
    f32 z = 0.0f;
    u16 used = 0;
    u8 flag = 0;
    u8 height = 0;
};

enum : u8 {
    BgFadeIdleClear = 0,
    BgFadeIdleCovered = 1,
    BgFadeIn = 2,
    BgFadeOut = 3,
};

// The draw stages of the backdrop, the map and the sky haze.
inline constexpr int BgBackdropDrawStage = 0;
inline constexpr int BgMapDrawStage = 2;
inline constexpr int BgHazeDrawStage = 11;

struct BgMapDrawState {
    u8 active = 0;
    u8 secondSwitch = 0;
    u8 colorTransitionSwitch = 0; // the map's colour transition steps each frame
    u8 recolorRequest = 0;
    u8 layerAnimationSwitch = 0;
    u8 mapFlag = 0; // 0xFF when the second switch is 0, else 0
    u32 objectCount = 0;
    u8 tintAlpha = 0;
    f32 fade = 0.0f;
    f32 fadeStep = 0.0f;
    // Seconds of the map's animations, written into the shading block.
    f32 backgroundTime = 0.0f;
    u32 modelCount = 0;
    // One-shot colour transition of the backdrop: mode 0-2 with a packed colour.
    u8 transitionPending = 0;
    u8 transitionMode = 0;
    u32 transitionParameter = 0;
    u8 tint[3] = {255, 255, 255};
    std::shared_ptr<Ov::Graphics::PixelTexture> backdropTexture;
    // 0 a plain map; 1 or 2 an event map with its marker (1 drawn with the panels only, 2 also
    // without them), the panel pass split around the marker.
    u8 eventMapState = 0;
    // The event marker: its place (x, y, z, 1), the alpha it was last drawn at, the buffer of
    // the next draw (the two alternate) and its tint, whose alpha byte scales the marker.
    f32 markerPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    i32 markerAlpha = 255;
    i32 markerBuffer = 0;
    u32 markerTint = 0x80808080u;
    // The sky haze: its factor (1 at map set-up) and per-step change; hidden at 0.
    f32 hazeFactor = 1.0f;
    f32 hazeStep = 0.0f;
    // The environment step's shading colour and blend value for the shading block.
    f32 shadingColour[4] = {};
    f32 blendValue = 0.0f;
    // The main picture's quad of the last map draw, turned with the camera (BgMapViewQuad).
    f32 viewQuad[4][2] = {};
};

// The map-entry rows (game-data table of map entries) of the set-up map's id whose flag byte is
// set, by their index byte; a later row of the same index replaces an earlier one.
struct BgMapEntries {
    static constexpr u32 IndexCount = 256;
    const u8* rows[IndexCount] = {};
    u32 count = 0;
};
// Collects the entries of map `mapId` from the game data (none without it).
void CollectBgMapEntries(BgMapEntries& out, int mapId);
// Collects from a table of rows {u16 map id at 0, byte flag at 14, byte index at 15}.
void CollectBgMapEntries(BgMapEntries& out, int mapId, const DataTable& table);
// The map background's main picture quad for a camera heading (radians in the ground plane, 0
// along +z): the unit quad {(-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)} turned in
// quarter turns, each corner moved along its edge toward the next one by how far the heading
// lies into its quarter, then scaled by 8 times the map scale.
void BgMapViewQuad(f32 heading, f32 mapScale, f32 out[4][2]);

struct BgLoadState {
    std::shared_ptr<BgManager::CommonBgData> commonData;
    // The raw file-150 entry of the spread load, and the flag its receive sets (release store).
    void* textureData = nullptr;
    std::atomic<u32> readDone{0};
    std::shared_ptr<BgManager::RenderObject> mapRenderObject;
    u8 mapRenderHolder = 0; // the holder exists from the common data load to the release
    u32 mapLoadStatus = 0;
    std::shared_ptr<BgManager::RenderObject> currentRenderObject;
    // Maps released while a frame may still draw from them: each is let go once it has aged
    // RetainedDraws draws (a full list lets its oldest go at once).
    static constexpr u32 RetainedCapacity = 8, RetainedDraws = 3;
    struct RetainedObject {
        std::shared_ptr<BgManager::RenderObject> object;
        u32 draws = 0;
    } retained[RetainedCapacity];

    BgLayerResource** layers = nullptr; // counted array, area "BG"
    u32 layerCount = 0;
    MenuDynamicTexture* textureBanks[2] = {}; // 64 holders each, area "BG"

    const u8* currentLayerBlock = nullptr;
    u64 currentLayerBlockSize = 0;

    // The background alpha fade (modes BgFade*) and the alpha it gives: 1.0 shown, 0 hidden; it
    // scales the sky haze, which mode 1 hides.
    struct {
        u32 counter = 0;
        u32 length = 0;
        u8 mode = BgFadeIdleClear;
    } alphaFade;
    f32 backgroundAlpha = 1.0f;

    f32 blendA = 0.0f;
    f32 blendAIncrement = 0.0f;
    u32 blendAColor = 0;
    f32 blendB = 0.0f;
    f32 blendBIncrement = 0.0f;

    f32 cellWidthX = 1.0f;
    f32 heightStep = BgManager::HeightStep;
    f32 cellWidthZ = 1.0f;

    BgMarker markers[BgManager::MarkerCount];

    u32 trackedId = 0; // 0: none
    u8 trackedOn = 0;

    BgMapDrawState draw;
    u32 (*depthOrder)(const f32 position[3]) = nullptr;

    int loadState = BgManager::LoadIdle;
    // Counted by the caller of RequestLoad; cleared by IsBgLoadDone.
    int pendingLoads = 0;
    bool loadDone = false;
    // The packed map file while it is read and decoded on slot 1.
    void* compressedBuffer = nullptr;
    u64 compressedSize = 0;
    std::atomic<u8> readFailed{0};
    std::shared_ptr<BgManager::RenderObject> loadingObject;

    BgMapRecord map;
    BgMapEntries mapEntries;
    // The map objects' resources of each layer slot, by slot id.
    Kivo::Platform::BgSlotTable objectTables[2];
};

extern BgLoadState g_bgLoadState;
extern BgMapService* g_bgMapService;
extern BgBattleLink g_bgBattleLink;
extern BgManager::ModelLoader g_bgModelLoader;

// Puts the state back to its program-start form after releasing it.
void ResetBgLoadState();
// The background shown again at once: alpha 1 with no alpha fade, and no fade towards grey.
void ResetBgFades();
// Every cell billboard (marker) inactive.
void ClearBgMarkers();
// The game teardown's release of the load state.
void ReleaseBgLoadState();

// Holders per texture bank of the layer array.
inline constexpr int BgTextureBankSize = 64;
// Creates the layer array and the two texture banks in area "BG"; false on exhaustion (what
// was made is kept for ReleaseBgState).
bool CreateBgLayerArray(u32 count);

} // namespace Kivo::Application
