#pragma once
// Shared types of the effect library: handles, the matrix type, and the library's allocation
// helpers. The library runs on the main thread; its only cross-thread datum is a magic slot's
// load state.
#include "common/Types.h"

using QsEffHandle = u32;

constexpr u32 QsEffHandleKindMagic = 1;
constexpr u32 QsEffHandleKindList = 2;

inline u32 QsEffHandleKind(QsEffHandle handle) {
    return handle >> 28;
}

// A 4x4 float matrix, element k at index k. The same sixteen floats are read two ways: the
// effect code uses row vectors (rows 0-2 the local axes, row 3 the translation; A then B is
// A x B), the engine's mulMatrix44 and the draw back-end speak of columns (four consecutive
// floats form one column). Row i of the one reading is column i of the other.
struct Mat4 {
    f32 m[16];

    f32& at(int row, int col) { return m[row * 4 + col]; }
    f32 at(int row, int col) const { return m[row * 4 + col]; }
    static Mat4 Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
};
static_assert(sizeof(Mat4) == 64);

struct QsVec4 {
    f32 x, y, z, w;
};

struct QsEffFile;
struct QsEffInstance;
struct QsEffResource;

// Every allocation of the library names one of its three memory areas; alignment 16.
enum QsEffArea : i32 {
    QsAreaEffRam = 5, // "EFFRAM": contexts, resources, pointer arrays, instances
    QsAreaEffRom = 6, // "EFFROM": the common files
    QsAreaEffMgc = 7, // "EFFMGC": magic effect file buffers
};

void* QsMalloc(u64 size, QsEffArea area);
void* QsCalloc(u64 size, QsEffArea area);
void QsFree(void* block);
