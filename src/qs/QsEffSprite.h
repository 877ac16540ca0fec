#pragma once
// The simplest element types, a coloured point (1), a sprite (2) and a line (3), the sprite-frame
// draw that records one picture of a sprite sheet, and the facing and target helpers the other
// element families share.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

struct QsEffElement;
struct QsEffSpawner;
struct QsEffSheet;
struct QsEffAnchorStore;

// What the sprite element asks the sprite-frame draw for.
struct QsEffSpriteRequest {
    QsVec4 position;
    f32 scale[3];
    f32 angle; // about the view axis, radians
    f32 offset[2];
    const Mat4* matrix; // placement when flags bit 0 is clear
    u8 colour[4];       // scales the frame colour, 128 = 1.0
    u16 picture;
    u8 flags;      // bit 0 camera facing, bits 1-3 sprite flags, bit 4 mirror x, bit 5 mirror y
    u8 scaleOrder; // 0: rotate after scaling
    u8 frameBytes[8];
};

// True when a picture was recorded. Options bit 0 draws the picture under the screen matrix.
bool QsEffDrawSpriteFrame(const QsEffSheet* sheet, const QsEffSpriteRequest* request, int loopMode, u32 options);

// The type state each of the three keeps in the element's type area.
struct QsEffPointState {
    QsVec4 point;
    u32 colour;
    i32 priority;
};
struct QsEffSpriteState {
    Mat4 matrix;
    QsVec4 position;
    u32 colour;
    i32 priority;
    f32 facingAngle;
    u16 colourDelay;
    u8 flipU, flipV;
    u8 frameOffset; // 0xFF none
    u8 cursor[4];   // frame index, time within the frame, last shown frame, loop mode
};
struct QsEffLineState {
    QsVec4 start;
    QsVec4 end;
    u32 startColour;
    u32 endColour;
    i32 priority;
};
QsEffPointState& QsEffPointOf(QsEffElement* element);
QsEffSpriteState& QsEffSpriteOf(QsEffElement* element);
QsEffLineState& QsEffLineOf(QsEffElement* element);

u32 QsEffPoint_Update(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
bool QsEffSprite_Init(QsEffElement* element, QsEffSpawner* spawner, f32 time);
u32 QsEffSprite_Update(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
u32 QsEffLine_Update(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
void QsEffPoint_Draw(QsEffElement* element, QsEffSpawner* spawner);
void QsEffSprite_Draw(QsEffElement* element, QsEffSpawner* spawner);
void QsEffLine_Draw(QsEffElement* element, QsEffSpawner* spawner);
// Enters the three types into the element and draw dispatches.
void QsEffRegisterBasicElements();

Mat4 QsEffFaceMotion(QsEffElement* element);
Mat4 QsEffFacePoints(QsEffElement* element, const QsVec4& p0, const QsVec4& p1);
void QsEffTargetPoint(const u8* attachment, QsEffAnchorStore& store, QsEffElement* element, const QsVec4& base,
                      QsVec4& point);
