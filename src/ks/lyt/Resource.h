#pragma once
// A layout read from the "lyt" entry of an ARC archive into a parameter-block tree, with the
// archive's textures made reachable. Shared by the pane trees built from it.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/RootParam.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class ResourceManager;

struct ResourceLoadDesc {
    const void* archive = nullptr;
    u64 archiveSize = 0;
    ks::memory::MemoryPool* allocator = nullptr;
    u32 rootTag = 0;
    const char* entryName = nullptr; // when set, the entry is looked up by file name
    u16 entryIndex = 0;              // else the index among the archive's "lyt" entries
    u8 registerTextures = 0;         // 1: "tex" entries become parts textures; 0: texture database
    u32 selectedChild = 0;
    u8 selectFlag = 0;
    u32 textureSourceCount = 0;
    TextureSource textureSources[RootParam::MaxTextureSources] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0},
                                                                  {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
    const char* archiveName = nullptr; // for messages only
};

class Resource : public ks::fnd::UnCopyable {
public:
    // Never fails visibly: on failure the resource has no root block, or an empty one.
    Resource(ResourceManager* owner, const ResourceLoadDesc& desc);
    virtual ~Resource();
    static void operator delete(void* p);

    void addReference() { ++refCount; }
    // Drops a reference; the last one destroys the resource.
    void releaseReference();
    i32 getReferenceCount() const { return refCount; }

    RootParam* getRootParam() const { return root; }
    const void* getArchive() const { return archive; }
    u64 getArchiveSize() const { return archiveSize; }
    i32 getTextureResourceId() const { return textureResourceId; }
    // True when the load stopped on a damaged stream; the resource then has no root block.
    bool isTruncated() const { return truncated != 0; }

private:
    void replaceRoot(RootParam* block);

    i32 refCount = 0;
    ResourceManager* owner;
    const void* archive = nullptr;
    u64 archiveSize = 0;
    RootParam* root = nullptr;
    i32 textureResourceId = -1;
    u32 textureResourceFlags = 0;
    u8 truncated = 0;
};

} // namespace ks::lyt
