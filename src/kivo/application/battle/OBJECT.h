#pragma once
// The base of everything placed on a battle map. The thirteen virtual operations keep their
// slot order: the battle code and the effect glue address them by position.
#include <cstddef>
#include <new>

#include "common/Types.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/math/Vec4.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

inline Vec4 operator+(const Vec4& a, const Vec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// A map cell: x in the low 16 bits, y in the high 16 bits of the packed word.
struct PackedCell {
    u16 x = 0;
    u16 y = 0;

    constexpr u32 Packed() const { return static_cast<u32>(x) | (static_cast<u32>(y) << 16); }
    static constexpr PackedCell FromPacked(u32 v) {
        return PackedCell{static_cast<u16>(v & 0xFFFF), static_cast<u16>(v >> 16)};
    }
    constexpr bool operator==(const PackedCell&) const = default;
    // Both halves are signed: a cell left of or above the map reads negative.
    constexpr i32 SignedX() const { return static_cast<i16>(x); }
    constexpr i32 SignedY() const { return static_cast<i16>(y); }
};

// The height step of one map height unit in world units.
constexpr f32 MapHeightStep = 0.40824896f;
// One sprite pixel in world units.
constexpr f32 SpritePixelScale = 0.044194173f;

// The display record of a placed object: its sprite animation and how it is shown.
struct ObjectDisplay : UnitSpriteAnim {
    u8 direction = 0;
    u8 alpha = 255; // display alpha; the effect glue restores 255 after a change
    u8 animationKind = 0;
    u8 scaleFlag = 0;
    u8 bits = 0; // bit 1: kept across a unit draw
    f32 fade = 1.0f;
    Vec4 offset;           // display offset of the shadow sprite
    Vec4 anchor;           // where the object is shown this frame
    i16 sortWords[2] = {}; // depth bias in the draw order: the second when non-zero
    i32 SortBias() const { return sortWords[1] != 0 ? sortWords[1] : sortWords[0]; }
};

class OBJECT {
public:
    OBJECT() = default;
    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

    // 0: stores the cell, the world position and the floor height; a cell off the map is
    // parked at ground level.
    virtual void SetGridPosition(PackedCell cell);
    virtual void SetDirection(u8 direction); // 1: a new facing turns the display record
    virtual int GetHeight() const;           // 2: height class (1)
    virtual int GetTopHeight() const;        // 3 (1)
    virtual int IsUnit() const;              // 4 (0)
    virtual int IsMapObject() const;         // 5 (0)
    virtual int IsDropItem() const;          // 6 (0)
    virtual Vec4 GetDisplayPosition() const; // 7: world position raised by two height steps
    virtual ~OBJECT();                       // 8 and 9 (deleting)
    // 10: offset may be null (no offset).
    virtual void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset);
    virtual void DrawShadow(Ov::Graphics::CommandContext& context); // 11
    virtual void Update(int argument);                              // 12

    // Starts the sideways nudge away from a walker facing `facing`; nothing while blocked.
    void StartNudge(int facing);
    // Starts the bounce on `axis` (0: +x, 1: +z, 2: -x, 3: -z).
    void StartBounce(int axis, f32 strength);
    // One frame of the nudge and the bounce; the overrides of Update run it first.
    void UpdateMotionOffsets();
    // Moves towards `target` in the horizontal plane by `step`; true when it got there.
    bool MoveTowards(const Vec4& target, f32 step);
    // The world position plus the display record's offset (marks over the object).
    Vec4 GetDrawPosition() const;
    // The world position with the nudge and the bounce added, where the object is drawn.
    Vec4 GetMotionPosition() const;
    // Advances the display record's animation by one or `n` ticks.
    void StepDisplay() { display.Step(1); }
    void StepDisplayBy(int n) { display.Step(n); }

    // The display record's current frame cut from dynamic texture 3 (its palette 0) with
    // `value` as its alpha, laid flat at `position` + the sprite offset: the object's ground
    // shadow in its own shape. Answers whether it drew.
    bool DrawShadowSprite(Ov::Graphics::CommandContext& context, const Vec4& position, u8 value);
    // The overlay record's current frame cut from dynamic texture 5, in the same way.
    bool DrawOverlaySprite(Ov::Graphics::CommandContext& context, const Vec4& position);
    // The depth the shadow and overlay sprites draw at: the depth base plus the override
    // layer, or plus the layer while no override is set.
    i32 SpriteDepth() const { return depthBase + (overrideLayer != 0 ? overrideLayer : layer); }

    u8 inUse = 0;
    u16 listIndex = 0; // position in the battle's object list
    u8 facing = 0;
    PackedCell cell;
    Vec4 world;
    ObjectDisplay display;
    ObjectDisplay overlay; // the second sprite record, drawn over the first (a unit's weapon)
    Vec4 spriteOffset;     // of the shadow and overlay sprites from where they are drawn
    i16 depthBase = 0;
    i16 layer = 0;
    i16 overrideLayer = 0;
    u8 floorHeight = 0; // low byte of the occupied cell's height

    u8 nudgeActive = 0;
    u8 nudgeBlocked = 0;
    i32 nudgeDirection = 0;
    u8 nudgeFrame = 0;
    Vec4 nudgeOffset{0.0f, 0.0f, 0.0f, 1.0f};

    u8 bounceActive = 0;
    i32 bounceAxis = 0;
    f32 bounceAmplitude = 0.0f;
    f32 bounceVelocity = 0.0f;
    f32 bouncePosition = 0.0f;
    Vec4 bounceOffset{0.0f, 0.0f, 0.0f, 1.0f};

    // Set by the effect glue when an effect marks the object.
    u8 markFlag = 0;
    u32 markValue = 0;
    f32 markDepthA = 0.0f;
    f32 markDepthB = 0.0f;
};

// The object pointer list of a battle record, in insertion order; every listed object knows
// its position. Entries may be null.
struct ObjectList {
    static constexpr u32 Capacity = 248;
    OBJECT* entries[Capacity] = {};
    u32 count = 0;

    // False, with nothing changed, when the list is full.
    bool Add(OBJECT* object) {
        if (count >= Capacity) return false;
        if (object != nullptr) object->listIndex = static_cast<u16>(count);
        entries[count++] = object;
        return true;
    }
    void Clear() {
        for (OBJECT*& e : entries)
            e = nullptr;
        count = 0;
    }
};

// A deferred draw of one object: which object, with which offset.
struct ObjectDrawHandle {
    OBJECT* object = nullptr;
    Vec4 offset;
};

// Frees an object's slot.
inline void FreeSlot(OBJECT& object) {
    object.inUse = 0;
}

// On: map objects draw in the order table of the map layer instead of among the units.
extern u8 g_mapObjectLayer;
// Enters every in-use object of the list, in list order, into the game's order tables for
// this frame's draw: map objects into table 3 while the map-object layer is on, everything
// else into table 5 (map objects there biased to draw behind units at the same depth).
void AddObjectsToOrderTables(const ObjectList& list, const Vec4& offset);
// The ground shadow: one strip of four {u, v, x, y, z} vertices lying flat at centre.y, `size`
// wide, the shadow image sampled turned by 45 degrees to fit the diamond cells. Nothing without
// the shadow image (texture-pack slot 16) or when the list's frame memory has no room.
void DrawShadowQuad(Ov::Graphics::CommandContext& context, const Vec4& centre, u32 colour, f32 size);
// Four vertices {u, v, x, y, z} in world space (in this frame's memory) as one strip.
void DrawWorldStrip(Ov::Graphics::CommandContext& context, const f32* vertices, u32 colour);

} // namespace Kivo::Application
