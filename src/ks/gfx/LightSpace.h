#pragma once
// A scene's lights: the ids of its global, local and ambient lights, this frame's usable ones,
// the ambient sum, and the enumeration that hands one draw the lights that reach it.
#include <vector>

#include "common/Types.h"
#include "ks/gfx/Light.h"

namespace ks::gfx {

struct DrawContext;

struct LightEnumerationDesc {
    static constexpr u32 Global = 0x1;
    static constexpr u32 FirstGroup = 0x2;
    static constexpr u32 SecondGroup = 0x4;
    static constexpr u32 SphereTest = 0x100;
    static constexpr u32 OnlyPlainHandles = 0x200;
    static constexpr u32 SortByImportance = 0x400;

    u32 globalMask = 0;
    f32 sphere[4] = {0, 0, 0, 0}; // centre and radius; the centre is the importance reference
    u32 maxLocalLights = 0;
    u32 flags = 0;
};

// Importance of a light for a point: (1 - distance / range) x intensity, in double precision.
f32 lightImportance(const Light& light, const f32 point[3]);

class LightSpace {
public:
    struct LocalEntry {
        u32 id;
        u32 culled;
    };

    // A light of kind 0 is global, 1 ambient, 2 and 3 local.
    void addLight(u32 id, i32 kind);
    // Erases every occurrence of the id from the list of its kind; the others keep their order.
    void removeLight(u32 id, i32 kind);

    // This frame's arrays from the id lists: usable lights only (found, enabled, intensity above
    // 0, and of kind 0 or 1 or with a range above 0); local lights updated, counted ones (lightFlags
    // bit 1 clear) first; globals into the context's list, the one with lightFlags bit 0 its main
    // light. The arrays come from the context's frame allocator.
    void update(DrawContext& ctx);
    // (0, 0, 0, 1) for mask 0; otherwise the summed ambient colours of this frame's ambient lights
    // sharing a bit with the mask, with the sum of their intensities last.
    void getAmbientColor(u32 groupMask, f32 out[4]) const;
    // Fills `out` and answers the number of global and local lights. Lists too short for the
    // frame's lights are replaced by lists from `allocator`.
    u32 enumerateLights(LightContainerSet& out, const LightEnumerationDesc& desc, ks::fnd::IAllocator* allocator) const;

    const std::vector<u32>& getGlobalLights() const { return globalLights; }
    const std::vector<u32>& getLocalLights() const { return localLights; }
    const std::vector<u32>& getAmbientLights() const { return ambientLights; }
    u32 getGlobalFrameCount() const { return globalFrameCount; }
    u32 getLocalFrameCount() const { return localFrameCount; }
    u32 getAmbientFrameCount() const { return ambientFrameCount; }
    u32 getLocalCountedCount() const { return localCountedCount; }

private:
    std::vector<u32>* listOf(i32 kind);

    std::vector<u32> globalLights;
    u32* globalFrame = nullptr;
    u32 globalFrameCount = 0;
    std::vector<u32> localLights;
    LocalEntry* localFrame = nullptr;
    u32 localFrameCount = 0;
    std::vector<u32> ambientLights;
    u32* ambientFrame = nullptr;
    u32 ambientFrameCount = 0;
    u32 localCountedCount = 0;
};

} // namespace ks::gfx
