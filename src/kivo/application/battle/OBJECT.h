#pragma once
// The base of everything placed on a battle map. The thirteen virtual operations keep their
// slot order: the battle code and the effect glue address them by position.
#include <cstddef>
#include <new>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct Vec4 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;
};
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
};

// The height step of one map height unit in world units.
constexpr f32 MapHeightStep = 0.40824896f;

// The display record of a placed object.
struct ObjectDisplay {
    u8 direction = 0;
    u8 alpha = 255; // display alpha; the effect glue restores 255 after a change
    u8 animationKind = 0;
    u8 scaleFlag = 0;
    u8 bits = 0; // bit 1: kept across a unit draw
    u16 frame = 0;
    f32 fade = 1.0f;
    Vec4 offset; // display offset of the shadow sprite
    Vec4 anchor; // where the object is shown this frame
};

class OBJECT {
public:
    OBJECT() = default;
    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

    virtual void SetGridPosition(PackedCell cell); // 0: stores the packed cell
    virtual void SetDirection(u8 direction);       // 1: facing, and turns the display record
    virtual int GetHeight() const;                 // 2: height class (1)
    virtual int GetStackHeight() const;            // 3 (1)
    virtual int IsUnit() const;                    // 4 (0)
    virtual int IsMapObject() const;               // 5 (0)
    virtual int IsDropItem() const;                // 6 (0)
    virtual Vec4 GetDisplayPosition() const;       // 7: world position raised by two height steps
    virtual ~OBJECT();                             // 8 and 9 (deleting)
    // 10: offset may be null (no offset).
    virtual void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset);
    virtual void DrawShadow(Ov::Graphics::CommandContext& context); // 11
    virtual void Update(int argument);                              // 12

    u8 inUse = 0;
    u8 facing = 0;
    PackedCell cell;
    Vec4 world;
    ObjectDisplay display;

    // Set by the effect glue when an effect marks the object.
    u8 markFlag = 0;
    u32 markValue = 0;
    f32 markDepthA = 0.0f;
    f32 markDepthB = 0.0f;
};

// The object pointer list of a battle record: entries may be null.
struct ObjectList {
    static constexpr u32 Capacity = 200;
    OBJECT* entries[Capacity] = {};
    u32 count = 0;

    // False when the list is full.
    bool Add(OBJECT* object) {
        if (count >= Capacity) return false;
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

} // namespace Kivo::Application
