#include "kivo/application/battle/UnitSpriteAnim.h"

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/framework/SoundManager.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

constexpr u32 DirectoryStart = 16;
constexpr u32 MotionHeader = 4;
// More commands than this in one call can only come from a jump that loops on one tick.
constexpr u32 CommandsPerCallLimit = 1024;

i16 CommandX(const u8* c) {
    return static_cast<i16>(loadLE16(c + 8));
}
i16 CommandY(const u8* c) {
    return static_cast<i16>(loadLE16(c + 10));
}
i16 CommandZ(const u8* c) {
    return static_cast<i16>(loadLE16(c + 12));
}

} // namespace

void PlaySpriteSound(u16 soundId) { Kivo::Framework::PlaySe(soundId, 0, true, 1.0f); }

void UnitSpriteAnim::SetData(const u8* bytes, u64 size) {
    data = size > 0 ? bytes : nullptr;
    dataSize = data ? size : 0;
    broken = 0;
    tick = 0;
    cursor = 0;
}

bool UnitSpriteAnim::HasMotions(u8 ofSet) const {
    const u64 at = DirectoryStart + 16ull * ofSet;
    if (!Fits(at, 16)) return false;
    for (u32 m = 0; m < 4; ++m)
        if (loadLE32(data + at + 4 * m) > 1) return true;
    return false;
}

const u8* UnitSpriteAnim::MotionRecord(bool* mirrored) const {
    if (motion < 0 || motion > 3) return nullptr;
    const u64 at = DirectoryStart + 16ull * set + 4ull * static_cast<u32>(motion);
    if (!Fits(at, 4)) return nullptr;
    const u32 word = loadLE32(data + at);
    const u64 offset = word >> 1;
    if (offset == 0 || !Fits(offset, MotionHeader)) return nullptr;
    const u32 count = data[offset];
    if (!Fits(offset, MotionHeader + static_cast<u64>(CommandSize) * count)) return nullptr;
    if (mirrored) *mirrored = (word & 1) != 0;
    return data + offset;
}

i32 UnitSpriteAnim::MotionLength() const {
    if (!data) return -1;
    const u8* record = MotionRecord(nullptr);
    return record ? loadLE16(record + 2) : -1;
}

bool UnitSpriteAnim::Queue(u8 nextSet) {
    if (queueLength >= 2) return false;
    queue[queueLength++] = nextSet;
    return true;
}

void UnitSpriteAnim::ShowCell(const u8* c, bool mirrored) {
    flags |= FlagCellChanged;
    const u8 previous = cell;
    cell = c[4];
    orientation = c[5];
    orientation2 = c[6];
    drawOrder = static_cast<i8>(c[7]);
    if (cell != previous) toggle ^= 1;
    if (mirrored && (flags & FlagKeepOrientation) == 0) orientation = static_cast<u8>((orientation + 1) % 2);
}

void UnitSpriteAnim::Transform(const u8* c, f32 scale, bool mirrored) {
    const f32 x = scale * CommandX(c);
    const f32 y = scale * CommandY(c);
    const f32 z = scale * CommandZ(c);
    const f32 sx = mirrored ? -x : x;
    offsetX = 0.0f;
    offsetY = 0.0f;
    transformed = 1;
    transform[0] = sx / 32.0f - z / 16.0f;
    transform[2] = -sx / 32.0f - z / 16.0f;
    transform[1] = 0.0441942f * y;
}

bool UnitSpriteAnim::RunCommands() {
    if (!data) return true;
    if (broken) return false;
    if (!HasMotions(set)) return tick < EmptyMotionTicks;
    bool mirrored = false;
    const u8* record = MotionRecord(&mirrored);
    if (!record) return false;
    const u32 count = record[0];
    const u16 length = loadLE16(record + 2);
    const u8* commands = record + MotionHeader;
    auto timeOf = [&](u32 i) { return loadLE16(commands + CommandSize * i); };
    if (cursor >= count) return tick < length;
    if (tick < timeOf(cursor)) return true;

    const u8 divisor = data[4] != 0 ? data[4] : 1; // a zero divisor reads as 1
    const f32 scale = 1.0f / static_cast<f32>(divisor);
    u32 executed = 0;
    while (cursor < count && timeOf(cursor) <= tick) {
        if (++executed > CommandsPerCallLimit) return Break();
        const u32 index = cursor++;
        const u8* c = commands + CommandSize * index;
        const u8 argument = c[4];
        switch (c[2]) {
        case 0:
        case 2: {
            // The cell's draw attribute comes from its record in the cell table.
            if (!Fits(8, 4)) return Break();
            const u64 entry = static_cast<u64>(loadLE32(data + 8)) + 4 + 4ull * argument;
            if (!Fits(entry, 4)) return Break();
            const u64 cellRecord = loadLE32(data + entry);
            if (!Fits(cellRecord, 1)) return Break();
            ShowCell(c, mirrored);
            cellAttr = data[cellRecord];
            if (c[2] == 0) {
                offsetX = scale * CommandX(c);
                offsetY = scale * CommandY(c);
                if (mirrored) offsetX = -offsetX;
                transformed = 0;
                transform[0] = transform[1] = transform[2] = 0.0f;
                transform[3] = 1.0f;
            } else {
                Transform(c, scale, mirrored);
            }
            break;
        }
        case 1:
            offsetX = scale * CommandX(c);
            offsetY = scale * CommandY(c);
            if (mirrored) offsetX = -offsetX;
            transformed = 0;
            transform[0] = transform[1] = transform[2] = 0.0f;
            transform[3] = 1.0f;
            break;
        case 3:
            Transform(c, scale, mirrored);
            break;
        case 7:
            flags &= static_cast<u16>(~FlagCellChanged);
            break;
        case 8:
            if ((flags & FlagMuted) == 0 && g_spriteSoundPlayer != nullptr) g_spriteSoundPlayer(loadLE16(c + 4));
            break;
        case 9:
            if (argument >= 100) {
                loopCount = static_cast<i8>(argument - 100);
                loopStart = static_cast<i8>(index);
                break;
            }
            if (argument == 11) {
                signalFlag = 0;
            } else if (argument == 10) {
                signalFlag = 1;
            } else if (argument % 32 < 8) {
                signals = static_cast<u8>(signals | (1u << (argument % 32)));
            }
            if ((signals & 0x20) && (flags & FlagStopOnMarker)) {
                flags |= FlagStoppedOnMarker;
                return true;
            }
            break;
        case 10:
            valueFlags |= 1;
            value10 = argument;
            break;
        case 11:
            // A jump outside the motion is bad data: the motion ends.
            if (argument >= count) return Break();
            cursor = argument;
            tick = timeOf(argument);
            loopCount = -1;
            break;
        case 12: {
            const f32 x = scale * CommandX(c);
            px = static_cast<i16>(mirrored ? -x : x);
            py = static_cast<i16>(scale * CommandY(c));
            break;
        }
        case 14:
            valueFlags |= 2;
            value14 = argument;
            break;
        default:
            break;
        }
    }
    return true;
}

bool UnitSpriteAnim::SetMotion(u8 newSet, i8 newMotion, bool clearQueue) {
    cursor = 0;
    tick = 0;
    set = newSet;
    motion = newMotion;
    flags = 0;
    offsetX = 0.0f;
    offsetY = 0.0f;
    loopCount = -1;
    loopStart = -1;
    transformed = 0;
    broken = 0;
    if (clearQueue) queueLength = 0;
    leadImageCommands = 0;
    if (data && HasMotions(set)) {
        if (const u8* record = MotionRecord(nullptr)) {
            const u32 count = record[0];
            for (u32 i = 0; i < count && leadImageCommands < 2; ++i) {
                const u8 type = record[MotionHeader + CommandSize * i + 2];
                if (type == 0 || type == 2) ++leadImageCommands;
            }
        }
    }
    return RunCommands();
}

void UnitSpriteAnim::Step(int n) {
    if ((flags & FlagEnded) && queueLength > 0) {
        const u8 next = queue[0];
        queue[0] = queue[1];
        --queueLength;
        SetMotion(next, motion, false);
    }
    flags &= static_cast<u16>(~(FlagEnded | FlagEndedEmptyQueue));
    signals = 0;
    if (n < 1 || (flags & FlagPaused) || !data) return;
    bool ended = false;
    for (int i = 0; i < n; ++i) {
        if (flags & FlagStoppedOnMarker) {
            if (flags & FlagStopOnMarker) break;
            flags &= static_cast<u16>(~FlagStoppedOnMarker);
        }
        if (!RunCommands()) {
            ended = true;
            break;
        }
        ++tick;
    }
    if (!ended) return;
    flags |= FlagEnded;
    if (queueLength == 0) {
        flags |= FlagEndedEmptyQueue;
        toggle = 0;
    }
}

bool UnitSpriteAnim::RandomPhase(u32* randomState) {
    const u32 drawn = BattleRandom(randomState);
    const i32 length = MotionLength();
    if (length < 0) return StartAt(0);
    return StartAt(static_cast<u16>(length == 0 ? drawn : drawn % static_cast<u32>(length)));
}

bool UnitSpriteAnim::StartAt(u16 frame) {
    cursor = 0;
    transformed = 0;
    tick = frame;
    return RunCommands();
}

} // namespace Kivo::Application
