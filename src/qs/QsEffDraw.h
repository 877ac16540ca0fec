#pragma once
// Effect drawing: the draw entry over one list group, the instance's draw parameters, the
// per-spawner render-state and restore lists, and the per-element dispatch by type.
#include "common/Types.h"

struct QsEffInstance;
struct QsEffFile;
struct QsEffSpawner;
struct QsEffElement;

// The draw parameters of the instance being updated or drawn.
struct QsEffDrawParamBlock {
    u8 drawOrder;
    f32 scaleA, scaleB, scaleC;
    f32 one;
    f32 rotation[4]; // zero when the instance's stateFlags bit 10 is set
    f32 scale[4];
    u8 tint[4];
    // What control records set. The context instance and file are the ones their instance
    // rows act on; nothing in the library sets them, so those rows only consume their bytes.
    QsEffInstance* contextInstance;
    QsEffFile* contextFile;
    u8 byteA, byteA2, byteB, byteC, byteD;
    u8 flagByte;
    u8 passThrough4[13];
    u8 passThrough5[4];
    u8 passThrough26[7];
    char text[64];
    f32 accumulators[3];
    u32 accumulatorWord;
    i8 repeatLimit; // loop repeats of child effects
};
extern QsEffDrawParamBlock g_qsDrawParams;
void QsEffLoadDrawParams(const QsEffInstance* instance);

// Draws the instances of the group whose layer matches; false when the group list is empty or
// the group is masked out.
bool QsEffDrawGroup(u32 layer, u32 group);
void QsEffDrawSpawner(QsEffSpawner* spawner);
void QsEffBuildRenderStateLists(const u8* elementDef);
void QsEffDrawElement(QsEffElement* element, QsEffSpawner* spawner);
// Both lists empty with no memory; the release drops their frame-memory references.
void QsEffDrawListsInit();
void QsEffDrawListsRelease();

// The element draw routine of a type; the families enter theirs.
using QsEffElementDrawFn = void (*)(QsEffElement* element, QsEffSpawner* spawner);
QsEffElementDrawFn& QsEffElementDrawOf(u8 type);

// The tint's alpha after the current instance's sequence fade.
u32 QsEffFadedAlpha(const QsEffElement* element);
// Channel by channel (a x b) >> 7, saturating at 255.
u32 QsEffModulate(u32 a, u32 b);
