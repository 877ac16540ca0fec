#pragma once
// Pane trees built from parameter-block trees: the root pane, the panes by kind, their state
// index and the 32-bit name hashes program code finds panes by.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneParamBase;
class RootParam;
class RootPane;
class Resource;

// The pane ids from the outermost parts pane down to the pane being named, one frame per
// level on the caller's stack.
struct PaneIdPath {
    u32 id;
    const PaneIdPath* outer;
};

// Hashes collected by a hash pass, in pool memory.
class PaneHashList : public ks::fnd::UnCopyable {
public:
    explicit PaneHashList(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~PaneHashList();
    bool append(u32 hash);
    u32 getCount() const { return count; }
    u32 get(u32 i) const { return i < count ? hashes[i] : 0; }

private:
    ks::memory::MemoryPool* pool;
    u32* hashes = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

// The CRC-32 of the path's ids written "%d" then "_%d" each, outermost first.
u32 hashPaneIdPath(const PaneIdPath* path);

class PaneBase : public ks::fnd::UnCopyable {
public:
    static constexpr u32 FlagStateEnabled = 0x2;
    static constexpr u32 FlagUpdate = 0x40;

    PaneBase() = default;
    virtual ~PaneBase();

    // Binds the pane to its block and builds its children.
    virtual void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent);
    // Tears the pane's subtree down.
    virtual void finalize();
    virtual void setStateIndex(u8 state);
    virtual void assignNameHash(const PaneIdPath* path, PaneHashList& hashes);

    PaneParamBase* getParam() const { return param; }
    PaneBase* getParent() const { return parent; }
    PaneBase* getFirstChild() const { return firstChild; }
    PaneBase* getNext() const { return next; }
    u32 getChildCount() const { return childCount; }
    u8 getStateIndex() const { return stateIndex; }
    u32 getFlags() const { return flags; }
    RootPane* getOwner() const { return owner; }

protected:
    friend class PartsPane; // hangs its content root under itself

    // The base binding, without the children.
    void bind(RootPane* owner, PaneParamBase* param, PaneBase* parent);
    void createChildren(PaneParamBase* parentBlock);
    void appendChild(PaneBase* child);
    void visitChildrenForHash(const PaneIdPath* path, PaneHashList& hashes);

    RootPane* owner = nullptr;
    ks::memory::MemoryPool* allocator = nullptr;
    PaneParamBase* param = nullptr;
    PaneBase* parent = nullptr;
    PaneBase* next = nullptr;
    PaneBase* firstChild = nullptr;
    PaneBase* lastChild = nullptr;
    u32 childCount = 0;
    u32 uniqueNumber = 0;
    f32 initialScale[2] = {1.0f, 1.0f};
    u8 stateIndex = 255;
    u32 flags = 105;
};

// A pane of a kind whose own run-time state other code adds.
class KindPane final : public PaneBase {};

class PartsPane final : public PaneBase {
public:
    ~PartsPane() override;
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    void assignNameHash(const PaneIdPath* path, PaneHashList& hashes) override;
    RootPane* getContent() const { return content; }

private:
    void releaseContent();
    RootPane* content = nullptr;
    Resource* resource = nullptr;
};

class ListPane final : public PaneBase {
public:
    explicit ListPane(ks::memory::MemoryPool* pool) : ownHashes(pool) {}
    void assignNameHash(const PaneIdPath* path, PaneHashList& hashes) override;
    const PaneHashList& getHashes() const { return ownHashes; }

private:
    PaneHashList ownHashes;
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

    // The name-hash pass over the tree.
    void initializePostConstruction();
    const PaneHashList& getHashes() const { return hashes; }

    void addReference() { ++refCount; }
    void releaseReference();

    ks::memory::MemoryPool* getAllocator() const { return rootAllocator; }
    u8 getInitialStateIndex() const { return initialStateIndex; }
    u32 largestDrawPass = 0;
    f32 layoutBaseSize[2] = {1920.0f, 1080.0f};

private:
    ks::memory::MemoryPool* rootAllocator;
    RootParam* rootParam;
    u8 initialStateIndex;
    i32 refCount = 0;
    PaneHashList hashes;
};

// A pane of the block's kind from the pool; null for an unknown kind or no memory.
PaneBase* createPane(u32 type, ks::memory::MemoryPool* pool);

} // namespace ks::lyt
