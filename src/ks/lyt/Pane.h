#pragma once
// Pane trees built from parameter-block trees: the root pane, the panes by kind, their per-frame
// update and draw walks, their state and the 32-bit ids program code finds panes by.
#include <functional>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/PointerInput.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/PaneAnim.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneParamBase;
class RootParam;
class RootPane;
class Resource;

// The serials from the outermost parts pane down to the pane being named, one frame per level
// on the caller's stack.
struct PaneIdPath {
    u32 id;
    const PaneIdPath* outer;
};

// Ids collected by an id pass, in pool memory.
class PaneHashList : public ks::fnd::UnCopyable {
public:
    explicit PaneHashList(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~PaneHashList();
    bool append(u32 hash);
    u32 getCount() const { return count; }
    u32 get(u32 i) const { return i < count ? hashes[i] : 0; }
    const u32* data() const { return hashes; }

private:
    ks::memory::MemoryPool* pool;
    u32* hashes = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

// Ids handed out again by an id pass, in the order an earlier pass collected them.
struct PaneIdCursor {
    const u32* ids;
    u32 count;
    u32 index = 0;
};

// The CRC-32 of the path's serials written "%d" then "_%d" each, outermost first; 0 for none.
u32 hashPaneIdPath(const PaneIdPath* path);

// One level of the update walk, built by the parent on its stack.
struct UpdateContext {
    u64 userWords[2] = {0, 0};
    f32 step = 1.0f; // in 1/60-second frames
    f32 seconds = 1.0f / 60.0f;
    f32 parentOffset[2] = {0.0f, 0.0f};
    f32 depth = 0.0f;
    i32 level = 0;
    i32 counter = 0;
    f32 scale[2] = {1.0f, 1.0f};
    f32 clipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // left, top, right, bottom in pixels
    const f32* parentColor = nullptr;           // the parent's global colour
    f32 colorCorrectionFactors[2] = {0.0f, 0.0f};
    u32 frame = 0;                       // the root's update count
    const PointerInput* input = nullptr; // the outermost root's input of the frame
};

struct DrawContext {
    u32 pass = 0;
    i32 screen = 0; // -1: nothing is filed
    u32 layer = 0;
    u8 subLayer = 0;
    f32 offset[2] = {0.0f, 0.0f}; // added to every draw position
    // Layout units to the screen's pixels: the scale, then where the layout's origin lands.
    f32 viewScale[2] = {1.0f, 1.0f};
    f32 viewOffset[2] = {0.0f, 0.0f};
    mutable u32 batchCount = 0; // renderers made, filed or not
    // The scissor in force (x, y, w, h in pixels); a width of 0: the whole target.
    i32 scissor[4] = {0, 0, 0, 0};
};

// What program code sets on a pane: added to and multiplied into the record's transform.
class Transform {
public:
    Transform() = default;
    Transform(const Transform&) = default;
    Transform& operator=(const Transform&) = default;
    virtual ~Transform() = default;

    f32 offset[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    f32 scale[2] = {1.0f, 1.0f};
    f32 rotation = 0.0f;
    f32 depthOffset = 0.0f;
};
using PaneTransformInput = Transform;

struct PaneDrawParams {
    f32 position[2];
    f32 size[2];
    f32 scale[2];
    u32 origin[2];
    f32 rotation; // radians
};

// A menu's input callback with the two user words it is called with.
struct PaneInputCallback {
    std::function<void(unsigned long, unsigned long)> function;
    unsigned long words[2] = {0, 0};

    void operator()() const {
        if (function) function(words[0], words[1]);
    }
};

class PaneBase : public ResponseEventHandler, public ks::fnd::UnCopyable {
public:
    static constexpr u32 FlagVisible = 0x1;
    static constexpr u32 FlagStateEnabled = 0x2;
    static constexpr u32 FlagIgnoreDecideWhilePressed = 0x4;
    static constexpr u32 FlagResponses = 0x10;
    static constexpr u32 FlagEnumerateChildren = 0x20;
    static constexpr u32 FlagActive = 0x40;
    static constexpr u32 FlagPositionOnly = 0x80;
    static constexpr u32 FlagButtonEnabled = 0x200;
    static constexpr u32 FlagKeepDepth = 0x400;
    static constexpr u32 FlagOncePerFrame = 0x800;
    static constexpr u32 DefaultFlags = 0x69;

    // The walk interface of traverse(PaneTraverser&): visit answers true to stop, canEnter
    // whether to descend into a pane's children.
    class PaneTraverser {
    public:
        virtual ~PaneTraverser() = default;
        virtual bool visit(PaneBase& pane) = 0;
        virtual bool canEnter(PaneBase&) { return true; }
    };

    PaneBase() = default;
    virtual ~PaneBase();

    // Binds the pane to its block, applies the starting state and builds its children.
    virtual void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent);
    // Tears the pane's subtree down.
    virtual void finalize();
    virtual void destroyChildren();
    virtual void update(UpdateContext& context);
    virtual void draw(const DrawContext& context);
    // Applies the state's override entry, passes the state to the children and sets the
    // state-enabled flag from the block's state mask.
    virtual void setState(u8 state);
    virtual void calcSelf(UpdateContext&) {}
    virtual void drawSelf(const DrawContext&) {}
    virtual void updateChildren(UpdateContext& context);
    virtual void drawChildren(const DrawContext& context);
    // The children inside this pane's scissor: a scissor batch, the children, then a batch that
    // puts the scissor in force before back.
    void drawChildrenClipped(const DrawContext& context);
    // The pane's rectangle in the context's pixels, truncated, inside the scissor in force.
    void scissorRect(const DrawContext& context, i32 out[4]) const;
    virtual void afterDrawChildrenHook(const DrawContext&) {}
    // Takes over a template pane's values and recurses pairwise into the children, stopping at
    // the end of the shorter child list.
    virtual void copyFrom(const PaneBase& source, u32 flags);
    virtual void updateColor(const UpdateContext& context);
    virtual void setSize(const f32 wh[2]);
    virtual bool traverse(PaneTraverser& traverser);
    // Pre-order over the descendants (not this pane); true as soon as `visit` answers true.
    virtual bool traverse(const std::function<bool(PaneBase&)>& visit);
    // Children plus their descendants, kept until the tree below changes.
    virtual u32 countDescendants() const;
    // Drops the kept count of this pane and of every pane above it.
    void invalidateDescendantCount();
    virtual PaneBase* getDescendantByIndex(u32 index);
    virtual PaneBase* getDescendantByIndexImpl(u32 index, int& counter);
    virtual PaneBase* getChildFromAllByHashId(u32 id);
    virtual PaneBase* findChildBySerial(u32 serial);
    virtual void assignHashIds(const PaneIdPath* path, PaneHashList& ids);
    // Gives panes without an id the cursor's next ids instead of computing them (a pane with an
    // id keeps it, with its subtree); once the ids run out the rest keep none.
    virtual void restoreHashIds(PaneIdCursor& cursor);
    virtual u32 getType() const;
    virtual const char* getTypeName() const;
    // Overlap of the pane's pixel rectangle with the context's clip (touching edges overlap).
    virtual void setInArea(const UpdateContext& context);
    virtual void setInArea(const f32 rect[4]);
    // Responses on or off, then, when the button flag changes, the flag and the responder's
    // active byte (switching off drops the press and the drag the pane held); then the children.
    virtual void setButtonEnable(bool enable);
    virtual PaneDrawParams getDrawParams() const;
    // Adds this pane's responder when it takes responses.
    virtual void enumResponders(ResponderContext& context);

    // The response events: press and release run the push callback, decide the decide callback
    // (not while pressed with FlagIgnoreDecideWhilePressed, nor during a drag, nor when the event
    // is suppressed), hover in and out the select and leave callbacks.
    void onPointerUp(const PointerEvent& event, u64, u64) override;
    void onPointerDown(const PointerEvent& event, u64, u64) override;
    void onDecide(const PointerEvent& event, u64, u64) override;
    void onHoverIn(const PointerEvent& event, u64, u64) override;
    void onHoverOut(const PointerEvent& event, u64, u64) override;

    // Debug outlines of the responders' hit shapes in this subtree, drawn with the context's
    // screen and layer (red; cyan while hovered); the walk stops at panes that do
    // not draw. The highlighted form outlines only highlighted responders, one layer up, with the
    // clip rectangle of a clipping parent.
    void drawResponderShapes(const DrawContext& context);
    void drawHighlightedResponderShapes(const DrawContext& context);
    virtual void responderShapesHook(const DrawContext&, f32) {}
    // Run on every pane once the whole tree is built and named.
    virtual void postConstructionHook() {}

    // Moves the pane by program code: a different first offset pair needs a new transform.
    void setOffset(const f32 xy[2]);
    // The named animation's length here and in every descendant (parts content first); a running
    // instance of it starts again at rate 1.
    void setAnimationLength(const char* name, f32 length);

    PaneInputCallback onPushCallback;
    PaneInputCallback onDecideCallback;
    PaneInputCallback onSelectCallback;
    PaneInputCallback onLeaveCallback;
    u8 pressed = 0;
    u8 hovered = 0;

    // Sets or clears FlagResponses; switching on a pane without a responder makes one, with
    // the pane as its first listener. False when the responder could not be made.
    bool setResponseEnable(bool enable);
    Responder* getResponder() const { return responder; }
    // The responder's hit shape from the draw parameters when they changed since it was built:
    // the pane's rectangle, or its four corners when it is turned.
    void refreshHitShape();
    // Whether a point in layout units hits the responder's shape and, unless the responder ignores
    // it, lies inside the parent's clip region (when the parent clips its children, or when that
    // region is cut on any edge). `margin` widens the shape on every side, not the region.
    bool hitTest(f32 x, f32 y, f32 margin = 0.0f) const;
    // The clip region the pane hands to its descendants, in layout units: its own rectangle, the
    // clipping parent's region, or, for a clipping pane under one, its rectangle cut to it.
    void getStoredRect(f32 out[4]) const;

    // The first descendant (pre-order, never this pane) of that name, or whose template id or
    // id equals `id`; null when none.
    PaneBase* getChildPaneAll(const char* name);
    struct FoundPane {
        PaneBase* pane;
        bool found;
    };
    // The first descendant of that name in pre-order over the child lists, never this pane;
    // the pane is only meaningful when `found` is set.
    FoundPane findChildPaneByName(const char* name);
    // Appends a copy of `source` (its block, animations and sub-tree, made in this pane's
    // layout) as the last child; null without memory or when either pane has no block.
    PaneBase* appendCopyOf(const PaneBase& source);
    PaneBase* getChildPaneAllByHashId(u32 id);

    // Composes the block's layout and draw transforms from the record, the parent and `input`.
    static void updateGlobalTransform(PaneParamBase& param, const PaneTransformInput& input, const f32 parentOffset[2],
                                      const f32 scale[2], u32 flags);

    PaneParamBase* getParam() const { return param; }
    PaneBase* getParent() const { return parent; }
    PaneBase* getFirstChild() const { return firstChild; }
    PaneBase* getNext() const { return next; }
    u32 getChildCount() const { return childCount; }
    u8 getState() const { return state; }
    u32 getFlags() const { return flags; }
    void setFlags(u32 f) { flags = f; }
    RootPane* getOwner() const { return owner; }
    ks::memory::MemoryPool* getPool() const { return allocator; }
    f32 getDepth() const { return depth; }
    const i32* getScreenRect() const { return screenRect; }
    const f32* getLayoutRect() const { return layoutRect; }
    bool isInArea() const { return inArea != 0; }
    bool isTransformValid() const { return transformValid != 0; }
    // The next update or draw composes the transform again.
    void invalidateTransform() { transformValid = 0; }
    const f32* getCurrentColor() const { return currentColor; }
    const f32* getColorCorrectionFactors() const { return colorCorrectionFactors; }
    // The children in the order of the last draw.
    PaneBase* const* getDrawList() const { return drawList; }
    u32 getDrawListCount() const { return drawCount; }

    Transform transform;
    PaneAnimState animState{this};
    f32 extraColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 transformFrozen = 0; // the next update keeps the transform
    u8 colorFrozen = 0;
    u8 needsCalc = 1;

protected:
    // The pane values `copyFrom` takes over, without the children; `withExtraColor` is clear
    // for the root, which keeps its own.
    void copyPaneValues(const PaneBase& source, bool withExtraColor);
    friend class PartsPane; // hangs its content root under itself
    friend class ListPane;  // places its items and scroll groups itself
    friend class ScrollPane;
    friend class RootPane;

    // The base binding, without the children.
    void bind(RootPane* owner, PaneParamBase* param, PaneBase* parent);
    void createChildren(PaneParamBase* parentBlock);
    void appendChild(PaneBase* child);
    void visitChildrenForHash(const PaneIdPath* path, PaneHashList& ids);
    // Transform, state offset, valid byte and area test, as the update and draw walks do it.
    void refreshTransform(const f32 parentOffset[2], const f32 scale[2]);
    void computeRects();
    bool canUpdate() const;
    bool canDraw() const;

    RootPane* owner = nullptr;
    ks::memory::MemoryPool* allocator = nullptr;
    PaneParamBase* param = nullptr;
    PaneBase* parent = nullptr;
    PaneBase* next = nullptr;
    PaneBase* firstChild = nullptr;
    PaneBase* lastChild = nullptr;
    u32 childCount = 0;
    u32 paramId = 0;
    f32 baseScale[2] = {1.0f, 1.0f};
    f32 contextScale[2] = {1.0f, 1.0f};
    f32 depth = 0.0f;
    f32 baseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 currentColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 targetColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 colorCorrectionFactors[2] = {0.0f, 0.0f};
    f32 parentColorCorrectionFactors[2] = {0.0f, 0.0f};
    u8 state = 255;
    u32 flags = DefaultFlags;
    i32 screenRect[4] = {0, 0, 0, 0};
    f32 layoutRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 clipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    u8 inArea = 0;
    u8 transformValid = 0;
    u32 updatedFrame = 0;
    mutable u32 descendantCount = 0;
    mutable u8 descendantCountValid = 0;
    PaneBase** drawList = nullptr;
    u32 drawCount = 0;
    u32 drawCapacity = 0;
    Responder* responder = nullptr;
};

// The next number of the program-wide text counter: 1-254, then 1 again. Every pane that
// composes text takes one at construction.
u8 takeTextNumber();

// The parts and list layouts being built above the current one on this thread (instances build
// on job workers too). A layout that embeds itself, directly or through others, would otherwise
// recurse until the pool or the stack runs out: such a layout, or one past the nesting limit, is
// refused with a line naming the chain. `kind` names the pane in that line.
bool layoutChainRefuses(const char* kind, const char* name);
class LayoutChainEntry {
public:
    explicit LayoutChainEntry(const char* name);
    ~LayoutChainEntry();
    LayoutChainEntry(const LayoutChainEntry&) = delete;
    LayoutChainEntry& operator=(const LayoutChainEntry&) = delete;
};

// A pane showing a whole parts layout as its content. The walks, counts and index look-ups take
// the content's panes (not its root) before the pane's own children.
class PartsPane final : public PaneBase {
public:
    ~PartsPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    // Also makes the response manager forget the pane.
    void finalize() override;
    void setState(u8 state) override;
    void updateChildren(UpdateContext& context) override;
    void drawChildren(const DrawContext& context) override;
    bool traverse(PaneTraverser& traverser) override;
    bool traverse(const std::function<bool(PaneBase&)>& visit) override;
    u32 countDescendants() const override;
    PaneBase* getDescendantByIndexImpl(u32 index, int& counter) override;
    // The content's panes are named under this pane's serial; the own children are not visited.
    void assignHashIds(const PaneIdPath* path, PaneHashList& ids) override;
    void restoreHashIds(PaneIdCursor& cursor) override;
    RootPane* getContent() const { return content; }

private:
    void releaseContent();
    RootPane* content = nullptr;
    Resource* resource = nullptr;
};

class RootPane final : public PaneBase {
public:
    struct Desc {
        RootParam* root;
        ks::memory::MemoryPool* allocator;
        u8 initialStateIndex;
    };

    // From the descriptor's allocator; null when it has no room or no root block.
    static RootPane* create(const Desc& desc);
    static void destroy(PaneBase* pane);

    explicit RootPane(const Desc& desc);
    ~RootPane() override;

    // The id pass over the tree, then every pane's post-construction hook.
    void initializePostConstruction();
    const PaneHashList& getHashes() const { return hashes; }

    // The responders of the tree in tree order: hidden and excluded panes are passed over,
    // children are entered only below panes that enumerate them, and while a drag is pending
    // only its target (and the pane after it) is taken.
    void enumResponders(ResponderContext& context) override;

    // The frame's walk: screen scale, clip of the whole layout space, then the panes. The step
    // is kept for run().
    void update(UpdateContext& context) override;
    // The walk again with the step of the last update, as when the root is run on its own.
    void run();
    // The root record under `flags` (the root keeps its serial), the pane values, then the
    // children pairwise with the same flags; both trees are expected to have the same shape.
    void copyFrom(const PaneBase& source, u32 flags) override;

    void addReference() { ++refCount; }
    void releaseReference();

    ks::memory::MemoryPool* getAllocator() const { return rootAllocator; }
    u8 getInitialStateIndex() const { return initialStateIndex; }
    u32 largestDrawPass = 0;
    f32 layoutBaseSize[2] = {1920.0f, 1080.0f};
    // Pixels per layout unit, from the frame buffer of screen 0 at each update.
    f32 pixelsPerUnit[2] = {1.0f, 1.0f};
    // The instance's input of the frame and the pointer events made from it.
    PointerInput input;
    PointerEventList pointerEvents;
    u8 respondersEnabled = 1;

private:
    ks::memory::MemoryPool* rootAllocator;
    RootParam* rootParam;
    u8 initialStateIndex;
    i32 refCount = 0;
    u32 frameCounter = 0;
    f32 lastStep[2] = {0.0f, 0.0f}; // frames, seconds
    PaneHashList hashes;
};

// A pane of the block's kind from the pool; null for an unknown kind or no memory.
PaneBase* createPane(u32 type, ks::memory::MemoryPool* pool);

} // namespace ks::lyt
