#pragma once
// Records of a sound bank's "seq " and "mtrl" chunks, added with SoundBankWriter::addRawRecord.
//
// A sequence record (version 3): {u8 version, -, u16 binding table, u8 weight (v<3), u8 group
// (v<3), u16 event stream, u8 binding count, ..., u8 weight @16, u8 group @17}, the event
// stream, then the bindings. Each event is {u8 flag, u8 length, u8 command, u8 0, payload}.
// A binding is {u8 version, u8 slot, u16 name, u16 point count, u8 target, u8 target index,
// f32 minimum, f32 maximum, u16 sub-id @16, u8 flags @20} with its 16-byte points {-, -,
// u8 shape, -, f32 x, f32 y, -} from byte 32 (after a name area at 32 in versions 2 and 3) and,
// from version 4, its name behind them.
//
// A material: a 32-byte header {-, -, u16 header size, u8 channels, u8 codec, u16 index,
// u32 rate, u32 loop start, u32 loop end, u32 data offset, u32 data size, u8 descrambling
// offset}, the codec extension, then the data.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

namespace seqevent {
Bytes end();
Bytes note(u32 track, u8 flag = 0, u8 byte8 = 0, float endTime = 0.0f);
Bytes wait(u32 ms);
Bytes noteOff();
Bytes randomWait(u32 maxMs, u32 minMs);
Bytes loopStart(u16 maxCount, u16 minCount);
Bytes loopEnd();
// mode 1 rising, 2 falling, 3 either; the name is stored in the event.
Bytes waitParameter(const std::string& name, u8 mode, float threshold, u8 active = 1);
Bytes marker(u8 number, const std::string& payload);
// An event of any command with the given lengths (for malformed programs).
Bytes raw(u8 command, u8 length1, u8 length2, u32 size);
} // namespace seqevent

struct BindingSpec {
    u8 version = 5;
    u8 slot = 0;      // the source of versions below 2
    std::string name; // the source from version 2
    u8 target = 1;    // 1 volume, 2 pitch, 3 track parameter, 5 control level, 6 send dB, 7 fade ms
    u8 targetIndex = 0;
    u16 subId = 0;
    bool silence = false;
    float minimum = 0.0f, maximum = 1.0f;
    struct Point {
        float x, y;
        u8 shape = 0;
    };
    std::vector<Point> points;
};

// Versions 0-3 each keep their fields where that version has them. The value range of a switch
// sound lies over the weight and group bytes (versions 2 and 3), so a record with a range
// keeps its range.
struct SequenceRecordSpec {
    u8 version = 3;
    u8 weight = 1, group = 0;
    bool hasRange = false;
    float rangeStart = 0.0f, rangeEnd = 0.0f;
    std::vector<Bytes> events;
    std::vector<BindingSpec> bindings;
};

Bytes sequenceRecord(const SequenceRecordSpec& spec);

struct MaterialSpec {
    u8 channels = 1;
    u8 codec = 1; // 1 PCM16, 2 ADPCM, 7 HCA, 8 Opus
    u16 index = 0;
    u32 sampleRate = 48000;
    u32 loopStart = 0, loopEnd = 0; // loops when start < end
    Bytes extension;                // codec extension, from the header size on
    Bytes data;
};

Bytes materialRecord(const MaterialSpec& spec);
// 16-bit samples of a sine, interleaved over the channels.
Bytes pcm16Tone(u32 frames, u8 channels, float hz, u32 rate);

} // namespace kivo::tools
