#pragma once
// Keyframed tracks as the effect file stores them, their evaluation, and the library's one
// random generator. Every random draw of the library is one step of that generator, so the
// number and order of draws is part of what a track evaluation does.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

// A scalar track inside a definition: the key arrays are file offsets until the definition is
// registered, then addresses in the file buffer. A key is {i32 frame, f32 or i32 value}.
struct QsEffTrack {
    const u8* base;
    const u8* range;
    u16 baseLoop;
    u16 rangeLoop;
    u8 baseCount;
    u8 rangeCount;
    u8 baseInterp;
    u8 rangeInterp;
    u8 randomMode;
    u8 unused[7];
};
static_assert(sizeof(QsEffTrack) == 32);

struct QsEffVecTrack {
    QsEffTrack axis[3];
    u8 shareBase;
    u8 shareRandom;
    u8 constant; // 0: (0,0,0,1), 1: (1,1,1,1), else evaluated
    u8 baseSharing;
    u8 randomSharing;
    u8 unused[3];
};
static_assert(sizeof(QsEffVecTrack) == 104);

struct QsEffColorTrack {
    QsEffTrack channel[4]; // red, green, blue, alpha (integer tracks)
    u8 shareBase;
    u8 shareRandom;
    u8 hsv;
    u8 constant;
    u8 unused[4];
    u32 stored; // RGBA8, red in the low byte
    u8 unused2[4];
};
static_assert(sizeof(QsEffColorTrack) == 144);

// The frame a track is read at for a time in frames: the time taken as an unsigned frame,
// saturating as the hardware conversion does (a negative or damaged time reads frame 0, one
// past the range the last frame), then seen as signed.
inline i32 QsEffTrackFrameOfTime(f32 time) {
    if (!(time > 0.0f)) return 0;
    if (time >= 4294967295.0f) return -1;
    return static_cast<i32>(static_cast<u32>(time));
}

struct QsEffRandomState {
    u32 x, y, z, w;
};

// The generator's words (the program-load state until something reseeds it).
QsEffRandomState QsEffRandomGetState();
void QsEffRandomSetState(const QsEffRandomState& state);
// One generator step: a float in [0, 1).
f32 QsEffRandomFloat();
// X = seed (0 counts as 123456789) with the program-load Y, Z, W, then four discarded steps.
void QsEffReseed(u32 seed);

// One key curve (which: 0 base, 1 range) of a float or integer track.
f32 QsEffEvalCurve(const QsEffTrack& track, i32 frame, int which);
i32 QsEffEvalIntCurve(const QsEffTrack& track, i32 frame, int which);
// Base plus the random variation that the track's mode selects.
f32 QsEffEvalTrack(const QsEffTrack& track, i32 frame);
i32 QsEffEvalIntTrack(const QsEffTrack& track, i32 frame);
QsVec4 QsEffEvalVecTrack(const QsEffVecTrack& track, i32 frame);
u32 QsEffEvalColorTrack(const QsEffColorTrack& track, i32 frame);
// Multiplies every key value of the six key arrays in place.
void QsEffScaleVecTrack(QsEffVecTrack& track, f32 factor);

// Nearest integer, halves away from zero; out-of-range and non-finite values are clamped (0).
i32 QsEffRoundToInt(f32 v);
// Truncation toward zero with the same clamping.
i32 QsEffTruncToInt(f32 v);
