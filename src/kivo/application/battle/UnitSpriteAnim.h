#pragma once
// The sprite animation controller of units, map objects and the unit pictures of the menus:
// it plays one motion of an animation set at a time, a timed list of commands, and keeps up
// to two follow-up sets queued.
//
// Animation data: byte 4 the scale divisor of command positions; u32 at 8 the offset of the
// cell table (cell n's record offset at table + 4 + 4n, the record's first byte its draw
// attribute); from 16 four u32 motion words per set, (record offset << 1) | mirror bit, a word
// below 2 being no motion. A motion record: u8 command count, u8, u16 length in ticks, then
// 14-byte commands {u16 time, u8 type, u8, argument at 4 (8 or 16 bits), u8 at 5, u8 at 6,
// i8 at 7, i16 x, y, z}. Anything that would be read outside the data ends the motion.
#include "common/Types.h"

namespace Kivo::Application {

// Plays a motion's sound command; tests swap in a recorder.
using SpriteSoundPlayer = void (*)(u16 soundId);
void PlaySpriteSound(u16 soundId);
inline SpriteSoundPlayer g_spriteSoundPlayer = PlaySpriteSound;

class UnitSpriteAnim {
public:
    // Bits of `flags`.
    enum : u16 {
        FlagCellChanged = 0x1,
        FlagEnded = 0x2,
        FlagEndedEmptyQueue = 0x4,
        FlagPaused = 0x8,
        FlagStopOnMarker = 0x10,
        FlagStoppedOnMarker = 0x20,
        FlagMuted = 0x80,
        FlagKeepOrientation = 0x100,
    };
    static constexpr u32 CommandSize = 14;
    // A set without motions plays this many ticks.
    static constexpr u16 EmptyMotionTicks = 60;

    // Binds the data (null: none) and clears the tick counters; the motion is not restarted.
    void SetData(const u8* bytes, u64 size);
    // Starts motion `motion` of set `set` at tick 0; true while the motion runs.
    bool SetMotion(u8 set, i8 motion, bool clearQueue);
    // Up to `n` ticks; a motion that ended first starts the queued set.
    void Step(int n);
    void Restart() { Step(1); }
    // A random tick inside the motion from one draw on `randomState`; true while it runs.
    bool RandomPhase(u32* randomState);
    // The current motion from `frame`: the commands up to that tick run at once.
    bool StartAt(u16 frame);
    // The current motion's length in ticks; -1 without data or without a motion.
    i32 MotionLength() const;
    // Queues a set to follow the current motion; false when two are queued.
    bool Queue(u8 nextSet);
    // Applies every command due at the current tick; true while the motion runs.
    bool RunCommands();

    bool HasMotions(u8 ofSet) const;

    const u8* data = nullptr;
    u64 dataSize = 0;
    u8 cell = 0; // current image
    u8 set = 0;
    i8 loopCount = -1;
    i8 loopStart = -1;
    i8 motion = 0; // 0-3, the facing
    u16 tick = 0;
    u8 cursor = 0; // next command
    u8 cellAttr = 0;
    u8 orientation = 0;
    u8 orientation2 = 0;
    f32 offsetX = 0.0f;
    f32 offsetY = 0.0f;
    f32 transform[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    i16 drawOrder = 0;
    u8 value10 = 0;
    u8 value14 = 0;
    u8 valueFlags = 0; // bit 0: value10 set, bit 1: value14 set
    u8 signals = 0;    // markers met during the current step
    i16 px = 0;
    i16 py = 0;
    u16 flags = 0;
    u8 queue[2] = {};
    u8 queueLength = 0;
    u32 leadImageCommands = 0; // image commands (types 0 and 2) among the first, at most 2
    u8 toggle = 0;             // flips when the image changes
    u8 transformed = 0;
    u8 signalFlag = 0;
    u32 colors[2] = {0xFF808080u, 0xFF808080u}; // sprite tints, grey
    u8 broken = 0; // a bad command was met: the motion stays ended until the next one starts
    i16 tableSet = -1; // the game data's animation set the data came from, -1 when not known

private:
    bool Break() {
        broken = 1;
        return false;
    }
    // The motion record of (set, motion) with its mirror bit; null when absent or outside.
    const u8* MotionRecord(bool* mirrored) const;
    bool Fits(u64 offset, u64 bytes) const { return data && offset <= dataSize && bytes <= dataSize - offset; }
    void ShowCell(const u8* command, bool mirrored);
    void Transform(const u8* command, f32 scale, bool mirrored);
};

} // namespace Kivo::Application
