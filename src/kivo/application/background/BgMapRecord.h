#pragma once
// The map side of the background as the map load and the two draw callbacks read it: the
// map's row of the file table and of the common parameter block, its layer table, pass
// parameters, sky colours, backdrop window scroll, scrolling layer and faded-object chains,
// and the interface through which the map's own geometry is drawn.
#include <limits>
#include <memory>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
class PixelTexture;
} // namespace Ov::Graphics

namespace Kivo::Application {

inline constexpr int BgLayerTextureCount = 8;
inline constexpr int BgLayerTextureFirstSlot = 5;
// Common entries below this tag hold textures.
inline constexpr u32 BgCommonTextureTagLimit = 32;
// The common pack's other textures: the map overlay's, the environment texture and its pair.
inline constexpr u32 BgOverlayTextureTag = 203;
inline constexpr u32 BgEnvironmentTextureTag = 205;
inline constexpr u32 BgEnvironmentPairTags[2] = {220, 221};
inline constexpr u32 BgMapParamsTag = 206;
inline constexpr u32 BgMapParamsRowSize = 56;

// One row of the map file table. A null or empty name: the map has no file.
struct BgMapFileRow {
    i32 mapId = 0;
    f32 fraction = 0.0f;
    const char* fileName = nullptr;
};

// The map file table of the game data; installed by its loader.
struct BgMapFileTable {
    const BgMapFileRow* rows = nullptr;
    u32 count = 0;
};

// The map's row of common block 206.
struct BgMapParams {
    i32 modelIndex = 0; // in file 150; 0 or less: none
    f32 backdropScale = 1.0f;
    f32 backdropOffsetX = 0.0f; // texture pixels
    f32 backdropOffsetY = 0.0f;
    f32 backdropShift = 0.0f;
    u32 shaderParams[8] = {};
    u8 tint[3] = {255, 255, 255}; // the backdrop's vertex colour
    u8 meshStage = 0;
};

// Parses row `row` of block 206 of a common data pack; false (and `out` untouched) when the
// pack, the block or the row is missing or runs past the pack.
bool ReadBgMapParams(const u8* pack, u64 packSize, u32 row, BgMapParams& out);
// Block `tag` of a common data pack: its start and the bytes up to the pack's end; null when
// absent or when the block tables run past the pack.
const u8* FindBgCommonBlock(const u8* pack, u64 packSize, u32 tag, u64* bytesLeft);

// The parameters of the map's brightness passes.
struct BgPassParams {
    f32 lineWidth = 1.0f;
    u32 colorA = 0;
    u32 colorB = 0xFF000000u;
};

struct BgSkyColors {
    u32 top = 0xFFFFFFFFu;
    u32 bottom = 0xFFFFFFFFu;
    u32 base = 0xFFFFFFFFu; // the horizon colour both fade from at low pitch
    u32 haze = 0;           // the sky haze over the top of the screen; its alpha is the haze's strength
};

// Per-channel offsets of a colour, in this order: bits 24-31, 8-15, 16-23, 0-7.
struct ColourOffset {
    i8 v[4] = {};
};

// The map's colour offsets at one ambience level: one for the three map colours (the sky's top,
// bottom and horizon), one for the sky colour (the haze).
struct BgLevelColourOffsets {
    ColourOffset map;
    ColourOffset sky;
};

// Two projected map-centre positions the battle camera stores when it moves; the backdrop
// window blends between them while active.
struct BgBackdropScroll {
    f32 first[2] = {};
    f32 second[2] = {};
    i32 direction = 0; // non-zero: from first to second by the progress, else by 1 - progress
    f32 progress = 0.0f;
    u8 active = 0;
};

// A layer's environment transition: the blend of two environment records of common block 202 and
// two colour sets of block 201. The battle's transition step moves its counters and levels and
// sets flag bit 2 while the environment must be computed again.
struct BgEnvironmentTransition {
    f32 level = 0.0f;
    i32 stepEnd = 0;
    i32 framesPerStep = 0; // 0: a step is complete at once
    i32 frameCounter = 0;  // also the pulse counter
    i32 battleStep = 0;
    i32 targetRecord = 1, sourceRecord = 1;
    i32 mode = 0; // 1 sets the blend value; bit 1 keeps the colour sets
    i32 stepCount = 0, targetLevel = 1, currentLevel = 1;
    i32 targetColourSet = 0, sourceColourSet = 0;
    i32 battleValues[3] = {};
    u8 flags = 0; // bit 0 set up, bit 1 a transition runs, bit 2 active
    u8 direction = 1;
    u8 pulse = 0;
    u8 stopRequest = 0;
    // The level the colour animations were last reset to (none yet: NaN).
    f32 appliedLevel = std::numeric_limits<f32>::quiet_NaN();

    static constexpr u8 SetUp = 1;
    static constexpr u8 Running = 2;
    static constexpr u8 Active = 4;
    // The record the map overlay is never drawn over.
    static constexpr i32 NoOverlayRecord = 2;
    // Counters, mode and colour sets 0, both records 1, both levels 1, flags 0, direction 1; the
    // level stays.
    void Reset();
};

// The transition's pulse while its pulse flag is set: a 60-frame triangle of the frame counter n,
// n / 30 up to 30, then 1 - (n - 30) / 30, kept within 0 and 1 past the triangle; 0 without the
// flag.
f32 BgTransitionPulse(const BgEnvironmentTransition& e);
// A transition of `e` from the record it shows towards `record` of block 202 and to `level`,
// over `frames` frames (at least one), with or without the pulse.
void StartLayerTransition(BgEnvironmentTransition& e, i32 record, i32 level, i32 frames, bool pulse);
// One frame of a running transition: the frame counter advances and bit 2 asks for the
// environment step; the frame that completes the step moves the current level to the target
// level, ends the run (the pulse with it) and sets the stop request, so that the environment
// step runs once more at the end and then rests.
void StepLayerTransition(BgEnvironmentTransition& e);

// An object that fades with the background.
struct BgFadedObject {
    u16 id = 0;
    BgFadedObject* next = nullptr;
};
// A chain longer than this is taken as broken.
inline constexpr u32 BgFadedChainLimit = 1024;

// One entry of the game draw's sprite list.
struct BgSpriteEntry {
    u32 color = 0;
    u8 alpha = 0;
    u8 kind = 0;
    u16 objectId = 0;
};
static_assert(sizeof(BgSpriteEntry) == 8);
inline constexpr u8 BgFadeSpriteKind = 0x10;

// The game draw's sprite list as the map draw reaches it; without it no entries are made.
struct BgSpriteList {
    bool (*isOpen)() = nullptr;
    void (*append)(const BgSpriteEntry& entry) = nullptr;
};

struct BgMapRecord {
    BgMapRecord();

    // Layer table: the map's own texture per layer slot, else the common entry of the tag.
    std::shared_ptr<Ov::Graphics::Texture> layerTextures[BgLayerTextureCount];
    u8 layerCommonTags[BgLayerTextureCount] = {};

    f32 modelMatrix[16];
    BgPassParams passParams;
    // The map's four render colours as drawn, and as the environment last gave them (the
    // colour animation starts from these every frame).
    BgSkyColors sky;
    BgSkyColors skyBase;
    // By ambience level, from the map file; empty: the colours do not follow the ambience.
    std::vector<BgLevelColourOffsets> colourOffsets;
    BgBackdropScroll backdropScroll;
    BgFadedObject* fadedChains[2] = {};
    std::shared_ptr<Ov::Graphics::Texture> markerTexture;
    // World size of the map in x and z; its middle is the backdrop's anchor.
    f32 extentX = 0.0f;
    f32 extentZ = 0.0f;

    i32 mapId = 0;
    i32 mapPercent = 0;
    i32 mapRow = 0;
    BgMapParams params;
};

// The map's own geometry: models, brightness passes, render alpha, the time-animated overlay and
// the set-up of a decoded map. The map's resource proxies implement it; without one the map
// draw records only its own commands and a load sets nothing up.
class BgMapRenderer {
public:
    virtual ~BgMapRenderer() = default;
    virtual void DrawModels(Ov::Graphics::CommandContext& context) = 0;
    virtual void DrawBrightnessPass(Ov::Graphics::CommandContext& context, int pass, u32 alpha) = 0;
    virtual void SetRenderAlpha(Ov::Graphics::CommandContext& context, u32 alpha) = 0;
    // The time-animated overlay over the map, its texture moved by t1 and t2.
    virtual void DrawMapOverlay(Ov::Graphics::CommandContext& context, f32 t1, f32 t2) = 0;
    // The environment transition of a layer slot; null for an empty slot.
    virtual const BgEnvironmentTransition* Transition(int slot) const = 0;
    // Builds the layer from the decoded map; the layer slot, or -1 when refused.
    virtual int SetUpMap(const u8* mapData, u64 size, bool eventScene) = 0;
};

extern BgMapFileTable g_bgMapFileTable;
extern BgSpriteList g_bgSpriteList;
extern BgMapRenderer* g_bgMapRenderer;

// The map file table of the content (file 100/998): u32 0, u32 row count, u32 offset of row 0,
// u32 row stride (40), rows {i32 map id, f32 fraction, 32-byte zero-padded file name}. Read at
// start-up into g_bgMapFileTable; a missing or damaged file leaves the table empty (logged).
constexpr u16 BgMapFileTableIndex = 998;
bool InstallBgMapFileTable(const u8* data, u64 size);
bool LoadBgMapFileTable();

// The row of the map file table for (id, fraction): the first exact match, else the nearest
// fraction of the same id (the first of equally near rows), else 0.
int FindMapRow(int id, f32 fraction);

} // namespace Kivo::Application

namespace Kivo::Platform {
// Reads a map's files ahead into the file cache: the map file of its row of the map file table
// (for id and percent / 100) and the row's model. Answers how many prefetches were started (0
// without the file layer, a row or a file name).
int PrefetchEntryFiles(u32 mapId, int percent);
} // namespace Kivo::Platform

namespace Kivo::Application {

// A colour transition of the backdrop: with k = parameter's alpha / 255 each of R, G and B
// becomes v + (c - v) k (mode 0), v + c k (mode 1) or v - c k (mode 2); alpha kept; other
// modes leave the colour.
u32 ApplyBgColorTransition(u32 color, u8 mode, u32 parameter);

} // namespace Kivo::Application
