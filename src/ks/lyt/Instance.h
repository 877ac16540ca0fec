#pragma once
// One loaded screen layout: the pane tree built from a layout archive, its frame step and the
// pointer input handed to its panes.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/PointerInput.h"
#include "ks/lyt/RootParam.h"
#include "ks/thread/Runnable.h"

namespace ks::lyt {

class PaneBase;
class Responder;
class Resource;
class RootPane;

struct InstanceHandle {
    i32 slot = -1;
    u32 serial = 0;
    bool operator==(const InstanceHandle&) const = default;
};

struct InstanceDesc {
    static constexpr u32 MaxTextures = RootParam::MaxTextureSources;
    const void* data = nullptr; // the layout archive
    u64 size = 0;
    i32 userValue = 0;
    u32 textureCount = 0; // at most 7: the resource adds one of its own
    TextureSource textures[MaxTextures] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
    const char* archiveName = nullptr; // for messages only
};

// A step of the update, in frames and in seconds.
struct InstanceStep {
    f32 frames;
    f32 seconds;
};

class Instance : public ks::thread::Runnable, public ks::fnd::UnCopyable {
public:
    static constexpr u32 FlagUpdateSuspended = 0x08;
    static constexpr u32 FlagHidden = 0x02;
    static constexpr u32 FlagStopped = 0x10; // neither updated nor drawn
    static constexpr u32 FlagNotDrawn = 0x20;
    static constexpr f32 SecondsPerFrame = 0.016666668f;

    // Builds the tree of the archive's first layout keeping only root child `variant` (when
    // the root has at least two); the second form keeps every child. Never fails visibly: a
    // null archive or a layout that does not load leaves the instance without a root pane.
    Instance(const InstanceDesc& desc, int variant);
    explicit Instance(const InstanceDesc& desc);
    ~Instance() override;
    static void operator delete(void* p);

    // From the layout system's pane pool; null when it has no room. A negative variant keeps
    // every root child (the second form).
    static Instance* create(const InstanceDesc& desc, int variant);
    // Creates and registers; on a full manager the instance is deleted and the handle is {-1, 0}.
    static InstanceHandle createRegistered(const InstanceDesc& desc, int variant, Instance** out = nullptr);

    void addReference() { ++refCount; }
    void releaseReference();

    // One step of `stepScale` frames, skipped while the update is suspended.
    void run() override;
    void update(f32 frames);
    // The step `frames` becomes on this instance's layer at its speed.
    InstanceStep stepFor(f32 frames) const;

    // Whether `pane` is one of this instance's panes, or stands for one through its template id.
    bool isForcusInst(const PaneBase* pane) const;

    // Drops the pane tree; the instance stays and is neither updated nor drawn.
    void destroyRootPane();

    RootPane* getRootPane() const { return rootPane; }
    Resource* getResource() const { return resource; }
    bool isDrawable() const { return rootPane != nullptr && (flags & (FlagHidden | FlagStopped | FlagNotDrawn)) == 0; }

    const void* sourceData = nullptr;
    u64 sourceSize = 0;
    u8 layer = 12;
    u8 subLayer = 128;
    i32 screenId = 0;
    u32 flags = 0;
    TextureSource textureResource = {-1, 0};
    InstanceHandle handle;
    f32 stepScale = 1.0f;
    f32 speed = 1.0f;
    PointerInput input;
    PointerEventList pointerEvents;

private:
    void build(const InstanceDesc& desc, int variant, bool selectVariant);
    // The frame's pointer events reach the responders of the tree: presses, repeats, releases
    // with their decide or cancel, then the hover of every responder.
    void runResponderPass();
    // Whether the responder took the frame's pointer (a press began, is held or ended).
    bool trackTouch(Responder& r);
    // The responder's hover state after the frame; `before` is the one tracked just before it.
    i32 trackHover(Responder& r, Responder* before);

    i32 refCount = 0;
    Resource* resource = nullptr;
    RootPane* rootPane = nullptr;
};

} // namespace ks::lyt
