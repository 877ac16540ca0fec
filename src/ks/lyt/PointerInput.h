#pragma once
// The pointer state a layout instance is given each frame, and the pointer events built from it.
#include "common/Types.h"

namespace ks::lyt {

struct PointerInput {
    f32 x = 0.0f; // layout space; -1000 when there is no pointer
    f32 y = 0.0f;
    i32 scroll = 0;
    u8 deviceKind = 0; // 4 while a pointer is in use
    u8 active = 0;
    u8 pressedNow = 0;
    u8 held = 0;
    u8 released = 0;
    u8 extraA = 0;
    u8 extraB = 0;
    u8 eventFlag = 0;
    u8 extraC = 0;
    u8 claim = 0; // takes a pending drag
};

struct PointerEvent {
    i32 id = -1;
    i32 source = -1;
    f32 edgePos[2] = {0.0f, 0.0f};
    f32 reserved[2] = {0.0f, 0.0f};
    f32 pos[2] = {0.0f, 0.0f};
    f32 pressPos[2] = {0.0f, 0.0f};
    u8 isHeld = 0;
    u8 valid = 0;
    u8 isPressedNow = 0;
    u8 spare = 0;
    u8 eventFlag = 0;
};

struct PointerEventList {
    static constexpr u32 Capacity = 16;
    u32 count = 0;
    PointerEvent events[Capacity];

    // The single pointer's record from the input: count 1 while the pointer is there, else 0.
    void fillFrom(const PointerInput& in);
};

} // namespace ks::lyt
