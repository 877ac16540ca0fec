#pragma once
// File resources: textures 'R', sprite sheets 'P', frame animations 'Q', palettes 'S', meshes
// 'T' and sound banks 'W'. Every count and offset of a body is checked against its record when
// it is set up: a body that does not fit is refused, a reference past its table is null.
#include <memory>

#include "qs/QsEffFile.h"

// What element drawing gets from a texture source.
struct QsEffTextureRef {
    std::shared_ptr<Ov::Graphics::Texture> texture;
    const void* paramData = nullptr;
    u32 paramSize = 0;
    i16 width = 0;
    i16 height = 0;
    f32 scale = 1.0f;
    u8 flags = 0;
    f32 uvScale[2] = {1.0f, 1.0f}; // of a slot texture
};

// The graphics device's frame texture, taken by each effect draw pass; element types draw it
// as texture slot 0.
extern QsEffTextureRef g_qsFrameTexture;
// Empties the frame texture and sets its fixed fields (480 x 270, sampler flags 0 and 1).
void QsEffResetFrameTexture();

// Define or reload (record 0xB00) into the current file; false when the body was refused.
bool QsEffDefineResource(u16 id, u8 kind, u8 number, u8* body, u32 bodySize);
// Record 0x540: unlinks and releases the resource.
void QsEffReleaseResource(u16 id, u8 kind, u8 number);
// Releases every resource of the current file's list.
void QsEffReleaseAllResources();
// The first resource of the current file with the triple; null when none.
QsEffResource* QsEffFindResource(u16 id, u8 kind, u8 number);

// The frame (or texture) a texture source shows at `frame`, with `ref` and the frame rectangle
// {u, v, width in u, height in v} filled; null when nothing resolves.
const void* QsEffResolveTextureSource(const u8* source, QsEffTextureRef& ref, f32 rect[4], i32 frame);
// The 16-byte animation frame shown at `time` (loop mode 0 hold, 1 loop, 2 once), or null.
const u8* QsEffFindAnimationFrame(const QsEffAnimation& animation, i32 time, u8 loopMode);
// Cursor {frame index, time within the frame, last shown index, loop mode}: advances by one
// game frame and answers the frame shown now.
const u8* QsEffAdvanceAnimation(const QsEffAnimation& animation, u8 cursor[4]);
