#pragma once
// Texture and slice units: the run-time side of the unit blocks inside image-like pane records.
// A unit resolves the block's texture reference through the layout's texture assets and keeps
// the sprite that draws it.
#include "common/Types.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class LytSprite;
class LytNineSliceSprite;
class RootParam;
class TextureAsset;

constexpr u32 kTextureUnitBlockSize = 544;
constexpr u32 kSliceUnitBlockSize = 704;
// Bytes of a block that copies and comparisons cover.
constexpr u32 kTextureUnitCopiedSize = 532;
constexpr u32 kSliceUnitCopiedSize = 640;

// The fields of a 544-byte texture-unit block (little-endian in the record).
struct TextureUnitBlock {
    TextureRef texture;
    u32 layerCount;
    f32 colors[4][4]; // top left, top right, bottom left, bottom right
    f32 uvRect[4];    // left, top, right, bottom
    u32 unitFlags[4];
    u32 extra[2];
    i32 extraId;
    u32 extra2[3];
    char textureName[64];
    char texturePath[256];
    char textureAlias[64];
    f32 subRect[4];
};
// The fields of a 704-byte slice-unit block.
struct SliceUnitBlock {
    TextureRef texture;
    u32 layerCount;
    f32 colors[4][4];
    f32 sliceUvRects[9][4];
    u32 unitFlags[4];
    u32 extra[2];
    i32 extraId;
    u32 extra2[2];
    char textureName[64];
    char texturePath[256];
    char textureAlias[64];
};

void initTextureUnitBlock(u8* block);
void initSliceUnitBlock(u8* block);
TextureUnitBlock readTextureUnitBlock(const u8* block);
SliceUnitBlock readSliceUnitBlock(const u8* block);
void writeTextureUnitReference(u8* block, const TextureRef& ref);
// Every copied field (the strings up to their ends); the rest of `dst` is left alone.
void copyTextureUnitBlock(u8* dst, const u8* src);
void copySliceUnitBlock(u8* dst, const u8* src);
// Floats compared as floats, strings by content.
bool textureUnitBlocksEqual(const u8* a, const u8* b);
bool sliceUnitBlocksEqual(const u8* a, const u8* b);

// The texture instance a reference names through the root's asset lists; -1 for a kind above
// 3, a negative index, an index past the list or an asset whose texture was not found.
i32 resolveTextureRef(RootParam* root, const TextureRef& ref);
// Finds an asset's texture once: the layout's own archive, then the common textures, then the
// parts textures of the resource manager. A name found nowhere is logged once.
void resolveTextureAsset(TextureAsset& asset, const RootParam& root);
// Gives back what the asset holds: its uses of shared textures, its own texture, its data.
void releaseTextureAsset(TextureAsset& asset);
// The asset gives back what it held, then carries a copy of `data` (from `pool`) and draws with
// a texture made from it (compressed data is unpacked first); the texture id stays -1 when the
// data makes none. False when the copy has no room: the asset then carries nothing. A null
// `data` only releases.
bool setTextureAssetData(TextureAsset& asset, const void* data, u32 size, ks::memory::MemoryPool* pool);

// The texture instance of a shared texture of the resource manager, made from its data in the
// texture database on first need; -1 when no database takes it. Layouts and the menus' named
// textures share this one instance id.
i32 acquireCacheTexture(ResourceManager::ResourceTextureCache& cache, const char* name);
// Whether a texture database exists to make cache textures in.
bool hasTextureDatabase();

// A unit taken from a pool lives on its free list when released.
struct UnitLink {
    UnitLink* prev = nullptr;
    UnitLink* next = nullptr;
    void* unit = nullptr; // the unit the link is in
};

class TextureUnit {
public:
    // From the back of the factory's free list, else from the layout pool; null when neither
    // has room.
    static TextureUnit* create();
    // Drops the sprite and the held textures; a pool unit goes to the front of the free list,
    // any other is freed.
    static void release(TextureUnit* unit);

    // Takes the block's values and resolves its texture; the sprite is made when it has none.
    void setup(const u8* block, PaneParamBase* param, RootParam* root);
    // The sprite from the unit's values and the pane's size and origin.
    void update(const f32 size[2], const u32 origin[2]);
    // Another texture for the sprite (an image pane's alternate texture goes to layer 1).
    void setTexture(const i32& instance, u32 layer);
    // The unit's own texture back on `layer` (when it resolves), its size and the pivot from
    // the pane's origin.
    void applyTexture(u32 layer);
    // The sprite's size and its pivot from a pane's size and origin (1 the middle, 2 the far
    // edge), marked dirty only when either changes.
    void fitSprite(const f32 size[2], const u32 origin[2]);

    LytSprite* getSprite() const { return sprite; }
    i32 getTextureId() const { return textureId; }

    TextureRef texture{0, -1};
    u32 layerCount = 1;
    f32 colors[4][4] = {};
    f32 uvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    u32 unitFlags[4] = {1, 1, 1, 1};
    f32 subRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 paneSize[2] = {0.0f, 0.0f};
    i32 textureId = -1;
    i32 heldTextures[2] = {-1, -1};
    const u8* block = nullptr;
    PaneParamBase* param = nullptr;
    UnitLink link;

private:
    void dropHeld();
    LytSprite* sprite = nullptr; // one reference held
};

class SliceUnit {
public:
    static SliceUnit* create();
    static void release(SliceUnit* unit);

    void setup(const u8* block, PaneParamBase* param, RootParam* root);
    // Pushes the unit's settings into its sprite and rebuilds the slices when one changed.
    // The slice rectangles alone do not count as a change.
    void syncSprite();
    // The same after taking the pane's size and origin values.
    void syncSprite(const f32 paneSize[2], const u32 paneOrigin[2]);
    // Another texture instance for the sprite (-1: none): the unit holds a reference to the new
    // instance and lets go of the one it held.
    void setTexture(i32 instance);

    LytNineSliceSprite* getSprite() const { return sprite; }

    TextureRef texture{0, -1};
    f32 colors[4][4] = {};
    f32 sliceUvRects[9][4] = {};
    u32 unitFlags[4] = {1, 1, 1, 1}; // the two sampler pairs, low byte first
    u32 mirrorModes[2] = {0, 0};      // horizontal, vertical: 1 mirrors
    f32 size[2] = {0.0f, 0.0f};
    u32 origin[2] = {0, 0}; // 0 left/top, 1 centre, 2 right/bottom
    u8 hidden = 0;
    i32 textureId = -1;
    i32 heldTextures[2] = {-1, -1};
    const u8* block = nullptr;
    PaneParamBase* param = nullptr;
    UnitLink link;

private:
    LytNineSliceSprite* sprite = nullptr;
};

// The factory's unit pools: blocks of units made once, handed out from the back of a free list
// and taken back at its front.
class UnitPools {
public:
    ~UnitPools();
    // Replaces the pools; false (no pools) when `pool` has no room.
    bool initialize(ks::memory::MemoryPool* pool, u32 textureUnits, u32 sliceUnits);
    void finalize();

    TextureUnit* takeTextureUnit();
    SliceUnit* takeSliceUnit();
    // False when the unit's address is not inside the pool.
    bool giveBack(TextureUnit* unit);
    bool giveBack(SliceUnit* unit);
    u32 freeTextureUnits() const { return textureFree; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    TextureUnit* textureBlock = nullptr;
    u32 textureCount = 0;
    UnitLink textureList; // prev: back, next: front
    u32 textureFree = 0;
    SliceUnit* sliceBlock = nullptr;
    u32 sliceCount = 0;
    UnitLink sliceList;
    u32 sliceFree = 0;
};

// A texture instance's size in texels: its registered size, else its texture's own; 0, 0 when
// the id names none.
void textureInstanceSize(i32 id, f32 out[2]);

// The pools of the layout system's factory (Sys::factory); null without a layout system.
UnitPools* getUnitPools();

} // namespace ks::lyt
