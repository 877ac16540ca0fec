#pragma once
// Pane parameter blocks: one object per pane record of a layout's record stream, holding the
// record and the lists that follow it (animations, state overrides, children). Pane trees are
// built from them as often as needed; they outlive those trees.
#include <functional>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

enum class PaneType : u32 {
    Root = 0,
    Image = 1,
    Text = 2,
    Numeric = 3,
    Group = 4,
    List = 5,
    Window = 6,
    Gauge = 7,
    Parts = 8,
    Mask = 9,
    Button = 10,
    Scroll = 11,
    Slider = 12,
};

constexpr u32 kPaneTypeCount = 13;
constexpr u32 kCommonRecordSize = 576;
constexpr u32 kLayoutEntryHeaderSize = 16;
constexpr u32 kLayoutVersion = 0x01030D00; // the entry's first word, read big-endian
constexpr u32 kAnimationHeaderSize = 160;
constexpr u32 kAnimationStoredHeaderSize = 152;
constexpr u32 kTrackHeaderSize = 80;
constexpr u32 kTrackStoredHeaderSize = 72;
constexpr u32 kAnimationKeySize = 16;

// Stored floats compare by value, but the same bits are always the same: a NaN read back from a
// block's own saved form is no change.
inline bool sameStoredF32(const u8* a, const u8* b) {
    const u32 x = u32(a[0]) | u32(a[1]) << 8 | u32(a[2]) << 16 | u32(a[3]) << 24;
    const u32 y = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
    if (x == y) return true;
    f32 fx, fy;
    __builtin_memcpy(&fx, &x, sizeof fx);
    __builtin_memcpy(&fy, &y, sizeof fy);
    return fx == fy;
}
constexpr u32 kStateOverrideSize = 96;
constexpr u32 kTexturePatternSize = 16;
constexpr u32 kTextureAssetSize = 560;
constexpr u32 kTextureAssetHeaderSize = 80;
constexpr u32 kGroupRecordSize = 176;
constexpr u32 kAnimTableEntrySize = 240;
constexpr u32 kAnimTableValueSize = 16;
constexpr u32 kRootTailCountSize = 16;
constexpr u32 kTypeFieldOffset = 108;
constexpr u32 kDefaultPaneFlags = 0xC0B;

// Record bytes of a kind; 0 for a value outside 0-12.
u32 getRecordSize(u32 type);
// "root", "image", ...; null outside 0-12.
const char* getPaneTypeName(u32 type);

// The common record that opens every pane record (little-endian in the stream).
struct PaneParamData {
    f32 userFloats[2];
    u16 userWord;
    u8 userByte;
    u8 unused0;
    char userText[64];
    u32 userTags[4];
    u32 carried0;
    u32 carried1[2];
    u32 carried2;
    u32 type;
    f32 position[2];
    f32 scale[2];
    f32 size[2];
    f32 parentAnchor[2];
    f32 pivot[2];
    f32 color[4];
    u32 originX;
    u32 originY;
    f32 rotation;
    f32 depth;
    u32 flags;
    u8 spriteMode;
    u8 hidden;
    u8 excluded; // no pane is built for the record nor its subtree
    u8 carried3;
    i32 animationCount;
    i32 childCount;
    u32 serial;
    u8 childDrawMode;
    u8 carried4[3];
    char name[256];
    u32 stateOverrideCount;
    u32 drawPass;
    f32 color2[4];
    f32 correctionW;
    f32 colorCorrectionFactors[2];
    u32 streamOffset;
    u32 subtreeSize;
    // What the select help reads of a pane: its explanation row (0: none), a switch that keeps
    // the pane out, and where the marker stands from the pane's corner.
    i16 helpTag;
    u8 helpOff;
    u8 carried6;
    f32 helpOffset[2];
    u8 carried5[56];
};
static_assert(sizeof(PaneParamData) == kCommonRecordSize);
static_assert(offsetof(PaneParamData, userText) == 12);
static_assert(offsetof(PaneParamData, type) == 108);
static_assert(offsetof(PaneParamData, color) == 152);
static_assert(offsetof(PaneParamData, flags) == 184);
static_assert(offsetof(PaneParamData, animationCount) == 192);
static_assert(offsetof(PaneParamData, serial) == 200);
static_assert(offsetof(PaneParamData, name) == 208);
static_assert(offsetof(PaneParamData, stateOverrideCount) == 464);
static_assert(offsetof(PaneParamData, color2) == 472);
static_assert(offsetof(PaneParamData, streamOffset) == 500);
static_assert(offsetof(PaneParamData, helpTag) == 508);
static_assert(offsetof(PaneParamData, carried5) == 520);

// Fills a common record with the defaults of a block made at run time.
void setDefaultCommonRecord(PaneParamData& data, u32 type);
// Decodes the 576 bytes at `src`.
void loadCommonRecord(const u8* src, PaneParamData& data);
// Encodes a common record into 576 bytes at `dst`.
void storeCommonRecord(const PaneParamData& data, u8* dst);
// Copies a common record field by field (`userText` as a string); with a mode other than -1
// the destination keeps its own serial.
void copyCommonRecord(PaneParamData& destination, const PaneParamData& source, i32 mode);

class PaneParamBase;
class RootParam;

// The reader's and writer's state. Every read and write is checked against `end`: an overrun
// sets `failed` and the cursor stays where it was, so nothing past the stream is touched.
struct ParamStreamContext {
    const u8* base = nullptr;
    const u8* cursor = nullptr;
    const u8* end = nullptr;
    u8* output = nullptr; // writing: the buffer `base` names
    RootParam* root = nullptr;
    i32 selectedChild = 0;
    u8 selectChildren = 0;
    u8 failed = 0;
    u32 depth = 0;
    const char* failure = nullptr; // what could not be read

    u64 remaining() const { return static_cast<u64>(end - cursor); }
    // The bytes at the cursor and the cursor moved past them; null (and failed) when the
    // entry has fewer.
    const u8* take(u64 size, const char* what);
    // Moves the cursor to base + offset; false (and failed) outside the stream.
    bool seek(u64 offset, const char* what);
    // Writing: the `size` bytes at the cursor, which moves past them; null (and failed) when the
    // buffer has fewer.
    u8* put(u64 size);
    u64 offset() const { return static_cast<u64>(cursor - base); }
};

// The first eight bytes of an image block's texture-pattern entry: which texture it names.
struct TextureRef {
    i32 kind;
    i32 index;
};

struct StateOverride {
    StateOverride* next;
    f32 offset[2];
    f32 scaleFactor[2];
    f32 sizeDelta[2];
    u8 state;
    u8 enabled;

    // Offset 0, factors 1, no size change and enabled: such entries are not saved.
    bool isNeutral() const;
};

struct AnimationTrack {
    AnimationTrack* next;
    u8 header[kTrackStoredHeaderSize];
    u32 target;
    u8 targetIndex;
    u8 active;
    u32 keyCount;
    u8* keys; // keyCount x 16 bytes
};

struct PaneAnimation {
    PaneAnimation* next;
    u8 header[kAnimationStoredHeaderSize]; // name at 0, NUL-terminated within 64 bytes
    f32 length;
    i32 key;
    i32 trackCount;
    u8 autoPlay;
    AnimationTrack* firstTrack;
    AnimationTrack* lastTrack;
    u32 tracks;

    const char* getName() const { return reinterpret_cast<const char*>(header); }
    u32 countActiveTracks() const;
};

class PaneParamBase : public ks::fnd::UnCopyable {
public:
    virtual ~PaneParamBase();
    static void operator delete(void* p);

    virtual PaneType getType() const { return static_cast<PaneType>(typeValue); }
    virtual const char* getTypeName() const { return getPaneTypeName(typeValue); }

    // Bytes `save` writes for this block and its saved subtree.
    virtual u64 calcSaveSize(ParamStreamContext& context);
    // Removes the first descendant marked for dissolving, handing its children to its parent.
    virtual bool dissolveMarkedChild();
    // Brings the record's counts in line with what `save` writes, over the whole subtree.
    virtual void prepareSave(ParamStreamContext& context);
    // Writes the block and its saved subtree at the cursor, filling in every saved child's
    // stream offset and subtree size. The buffer is expected zeroed: ranges the kind does not
    // read are not written.
    virtual void save(ParamStreamContext& context);
    virtual bool isSaved(ParamStreamContext&) { return true; }
    // Reads this block's record at the cursor and everything that belongs to it, leaving the
    // cursor behind the block's subtree (or where an overrun stopped it).
    virtual void load(ParamStreamContext& context);
    // Merges another block into this one; flags bit 0 copies the whole subtree.
    virtual void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask);
    // The kind's bytes, then the common record (not `userText`, the stream offset or the
    // subtree size), then the children pairwise.
    virtual bool differs(const PaneParamBase& other) const;
    virtual bool differsFromDefault() const;
    // Run on every descendant after the layout is loaded; nothing for most kinds.
    virtual void postLoad(int) {}
    virtual u64 reservedQuery1() const { return 0; }
    virtual bool isMarkedForDissolve() const { return false; }
    virtual bool anyChildMatches(u64 a, u64 b, u32 recursive) const;
    virtual bool usesTexture(const TextureRef&) const { return false; }
    virtual bool usesSeparateTarget() const { return false; }
    virtual void selectTexturePattern(int pattern);
    // Pre-order over the descendants (not this block); true as soon as `visit` answers true.
    virtual bool traverse(const std::function<bool(PaneParamBase&)>& visit);

    // Creates a child block of a kind 1-12 (the root's children get no parent), with the
    // root's next serial, appended to the child list. Null for other kinds or no memory.
    PaneParamBase* addChild(u32 type);
    void destroyChildren();

    // Pre-order over the descendants (not this block); index 0 is the first child.
    virtual u32 countDescendants() const;
    virtual PaneParamBase* getDescendantByIndex(u32 index);
    virtual PaneParamBase* getDescendantByIndexImpl(u32 index, int& counter);
    virtual u64 reservedQuery2() const { return 0; }

    const PaneParamData& getData() const { return *data; }
    PaneParamData& getData() { return *data; }
    // The kind's own bytes after the common record (record size - 576 of them).
    const u8* getBody() const { return body; }
    u8* getBody() { return body; }
    u32 getRecordSize() const { return ks::lyt::getRecordSize(typeValue); }

    u32 getId() const { return id; }
    PaneParamBase* getNext() const { return next; }
    PaneParamBase* getFirstChild() const { return firstChild; }
    u32 getChildCount() const { return childCount; }
    PaneParamBase* getParent() const { return parent; }
    void setParent(PaneParamBase* p) { parent = p; }
    RootParam* getRoot() const { return root; }
    ks::memory::MemoryPool* getAllocator() const { return allocator; }

    const StateOverride* getFirstStateOverride() const { return firstOverride; }
    u32 getStateOverrideCount() const { return overrideCount; }
    u32 getStateMask() const { return stateMask; }
    const StateOverride* findStateOverride(u8 state) const;

    const PaneAnimation* getFirstAnimation() const { return firstAnimation; }
    PaneAnimation* getAnimations() { return firstAnimation; }
    u32 getAnimationCount() const { return animationCount; }
    // Appends copies of the source's animations whose keys this block lacks.
    void copyAnimationsFrom(const PaneParamBase& source, u64 channelMask);
    // An animation made at run time, appended with no tracks; null when the key is taken or
    // the pool has no room.
    PaneAnimation* addAnimation(const char* name, i32 key, f32 length, i32 playMode);
    // The track of that channel, appended (enabled, `keyCount` zeroed keys) when missing; null
    // when the pool has no room.
    AnimationTrack* findOrCreateTrack(PaneAnimation& animation, u32 target, u8 targetIndex, u32 keyCount);
    // Unlinks and frees the animation of that key; false when there is none. Entries of running
    // panes that point at it must be gone first.
    bool removeAnimation(i32 key);

    u32 hashId = 0;
    u32 templateHashId = 0;
    // The menus' two numbers kept with the pane: an integer value and a 16-bit value word.
    i64 userValue = 0;
    u16 valueWord = 0;

protected:
    PaneParamBase(u32 type, PaneParamData* record, u8* kindBody, ks::memory::MemoryPool* pool, RootParam* rootBlock,
                  PaneParamBase* parentBlock);
    // The root block names itself once it is constructed (a cast in the base constructor would
    // point at an object that is not yet a root block).
    void setRootSelf(RootParam* self) { root = self; }

    // Reads the record: the common part and the kind's bytes (the kind's unread ranges keep
    // their defaults). False on an overrun.
    virtual bool loadRecord(ParamStreamContext& context);
    // Whether the kind's bytes differ from another body of the same kind (all of them by default).
    virtual bool bodyDiffers(const u8* otherBody) const;
    // The kind's extra lists between the record and the animations.
    virtual bool loadKindLists(ParamStreamContext&) { return true; }
    virtual void saveKindLists(ParamStreamContext&) {}
    virtual u64 kindListsSaveSize() const { return 0; }
    // Writes the record: the kind's bytes it reads, then the common record.
    void saveRecord(ParamStreamContext& context);
    u64 calcBaseSaveSize(ParamStreamContext& context);
    void saveBase(ParamStreamContext& context);

    void loadAnimations(ParamStreamContext& context);
    void loadStateOverrides(ParamStreamContext& context);
    void loadChildren(ParamStreamContext& context);
    void clearStateOverrides();
    void clearAnimations();
    void appendAnimation(PaneAnimation* animation);
    StateOverride* appendStateOverride();
    void unlinkChild(PaneParamBase* child);
    void appendChild(PaneParamBase* child);

    PaneParamBase* next = nullptr;
    PaneParamBase* prev = nullptr;
    PaneParamData* data;
    u8* body;
    u32 typeValue;
    u32 id;
    ks::memory::MemoryPool* allocator;
    RootParam* root;
    PaneParamBase* firstChild = nullptr;
    PaneParamBase* lastChild = nullptr;
    u32 childCount = 0;
    PaneParamBase* parent;
    StateOverride* firstOverride = nullptr;
    StateOverride* lastOverride = nullptr;
    u32 overrideCount = 0;
    u32 stateMask = 0xFFFFFFFFu;
    PaneAnimation* firstAnimation = nullptr;
    PaneAnimation* lastAnimation = nullptr;
    u32 animationCount = 0;

public:
    // Run-time values of the update and of states. The layout transform places the pane's
    // rectangles; the draw transform its sprites, relative to the nearest pane that composites
    // its children off-screen.
    f32 globalPosition[2] = {0.0f, 0.0f};
    f32 globalScale[2] = {1.0f, 1.0f};
    f32 globalRotation = 0.0f;
    f32 drawPosition[2] = {0.0f, 0.0f};
    f32 drawScale[2] = {1.0f, 1.0f};
    f32 drawRotation = 0.0f;
    f32 depthOffset = 0.0f; // added to the depth step; siblings draw in its order
    f32 finalDepth = 0.0f;
    f32 globalColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Values animations change.
    f32 currentSize[2] = {100.0f, 100.0f};
    f32 positionOffset[2] = {0.0f, 0.0f};
    f32 rotationOffset = 0.0f;
    f32 absolutePosition[2] = {0.0f, 0.0f}; // added to the record's position
    f32 absoluteRotation = 0.0f;
    f32 scaleFactors[2] = {1.0f, 1.0f};
    f32 colorCorrectionOffset[2] = {0.0f, 0.0f};
    f32 runtimeOrigin[2] = {0.0f, 0.0f};
    f32 animColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 animColor2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 animVisible = 1;
};

// A block of one kind: the common record followed by the kind's own bytes.
template <PaneType Type, u32 Size> class PaneParamKind : public PaneParamBase {
public:
    PaneParamKind(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
        : PaneParamBase(static_cast<u32>(Type), &record, recordBody, pool, rootBlock, parentBlock) {}

    static constexpr u32 RecordSize = Size;
    static constexpr u32 BodySize = Size - kCommonRecordSize;

protected:
    PaneParamData record;
    u8 recordBody[BodySize];
};

// The image, sprite and texture-list facts of a block that pane kinds share.
struct ImageBlockView {
    u32 textureList;
    i32 textureIndex;
};
ImageBlockView readImageBlock(const u8* block);

class ImageParam final : public PaneParamKind<PaneType::Image, 1760> {
public:
    struct TexturePattern {
        u32 words[2];
    };

    ImageParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);
    ~ImageParam() override;
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    void prepareSave(ParamStreamContext& context) override;
    bool differs(const PaneParamBase& other) const override;
    // The image's texture, its alternate texture or any pattern (kinds 0-2, index >= 0).
    bool usesTexture(const TextureRef& ref) const override;
    // n > 0: the image takes pattern n - 1 when there is one; then the children.
    void selectTexturePattern(int pattern) override;

    ImageBlockView getImageBlock() const { return readImageBlock(recordBody); }
    u32 getTexturePatternCount() const { return patternCount; }
    const TexturePattern* getTexturePatterns() const { return patterns; }

protected:
    bool loadKindLists(ParamStreamContext& context) override;
    void saveKindLists(ParamStreamContext& context) override;
    u64 kindListsSaveSize() const override { return u64(patternCount) * kTexturePatternSize; }

private:
    TexturePattern* patterns = nullptr;
    u32 patternCount = 0;
};

// Parts blocks carry an embedded root block of their own (the content used when no layout of
// their parts name is registered).
class PartsParam final : public PaneParamKind<PaneType::Parts, 800> {
public:
    PartsParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);
    ~PartsParam() override;

    const char* getPartsLayoutName() const { return reinterpret_cast<const char*>(recordBody + (0x2C0 - 0x240)); }
    RootParam* getContentRoot() const { return content; }

private:
    RootParam* content = nullptr;
};

// The text style record that follows a text block's common record: colours, glyph metrics,
// effects and the strings. Each string is zero-terminated within its field.
constexpr u32 kTextStyleSize = 1008;
struct TextStyleString {
    u32 offset; // within the style record
    u32 capacity;
};
inline constexpr TextStyleString kTextFontName{422, 128};
// The game's text label; the game's texts replace the string when it names one.
inline constexpr TextStyleString kTextLabel{550, 72};
inline constexpr TextStyleString kTextString{628, 256};
inline constexpr TextStyleString kTextPresetName{884, 64};
inline constexpr TextStyleString kTextStyleStrings[] = {kTextFontName, kTextLabel, kTextString, kTextPresetName};

// Copies the string at `src` into a field of `capacity` bytes: up to the terminator, at most
// capacity - 1 bytes, the rest of the field zeroed. Stored strings that fill their field are cut.
void copyStyleString(u8* dst, const u8* src, u32 capacity);

class TextParam final : public PaneParamKind<PaneType::Text, 1584> {
public:
    TextParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);

    const u8* getStyle() const { return recordBody; }
    // Text presets write the style in place (the groups the lock masks leave free).
    u8* getMutableStyle() { return recordBody; }
    // The three words at style offset 948: a set bit keeps its field group from presets.
    void getPresetLockMasks(u32 out[3]) const;
    const char* getStyleString(TextStyleString field) const {
        return reinterpret_cast<const char*>(recordBody + field.offset);
    }
    const char* getFontName() const { return getStyleString(kTextFontName); }
    const char* getText() const { return getStyleString(kTextString); }
    const char* getLabel() const { return getStyleString(kTextLabel); }
    const char* getPresetName() const { return getStyleString(kTextPresetName); }

protected:
    bool loadRecord(ParamStreamContext& context) override;
};
static_assert(TextParam::BodySize == kTextStyleSize);

// The numeric block: the common record, the number-unit record, then the value range and digits.
class NumericParam final : public PaneParamKind<PaneType::Numeric, 1648> {
public:
    NumericParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);
    // The number unit's texture (kinds 0-2, index >= 0).
    bool usesTexture(const TextureRef& ref) const override;

protected:
    // Field by field: the number-unit record's values (its three names as strings), then the
    // range, the digits, the zero fill and the grouping.
    bool bodyDiffers(const u8* otherBody) const override;
};
class GroupParam; // GroupPane.h
class GaugeParam; // GaugePane.h
class ScrollParam; // ScrollPane.h
class SliderParam; // SliderPane.h

class ListParam final : public PaneParamKind<PaneType::List, 1056> {
public:
    ListParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);
    ~ListParam() override;

    RootParam* getItemRoot(u32 i) const { return i < 2 ? items[i] : nullptr; }
    // The list fields (names as strings; the two carried words are not compared); only they
    // count against the defaults.
    bool differsFromDefault() const override;

    u8 changed = 0; // cleared by the list's next calculation

protected:
    bool bodyDiffers(const u8* otherBody) const override;

private:
    RootParam* items[2] = {};
};

// The mask block: the common record, then the mask texture unit; the bytes after the unit
// are neither read nor written.
class MaskParam final : public PaneParamKind<PaneType::Mask, 1248> {
public:
    using PaneParamKind::PaneParamKind;
    // The mask's texture (kinds 0-2).
    bool usesTexture(const TextureRef& ref) const override;
    ImageBlockView getMaskBlock() const { return readImageBlock(recordBody); }
};

// Creates the block of a kind 1-12 from the root's allocator; null otherwise.
PaneParamBase* createParamBlock(u32 type, RootParam* root, PaneParamBase* parent);

} // namespace ks::lyt
