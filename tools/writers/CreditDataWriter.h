#pragma once
// Writes credit data: 8 unread bytes, the section table of eight u32 offsets, the string table
// {u32, u32 N, i32 entries offset, u32, u64 offsets[N]} with its NUL-terminated strings (entry 0
// none, entry 17 the empty text), the line sections 1-4 of 26-byte records, the background
// table (5, 17-byte rows by scene), the settings record (6, 64 bytes) and the template table
// (7, {u32 kind, u32, u64 name offset}); each section {u32, u32 count, i32 record-0 offset,
// i32 stride}.
//
// Text source, one record a line ('#' starts a comment; texts in double quotes, "" the empty
// text):
//   settings KEY VALUE...       fade F, end OFFSET1 OFFSET2, speed S2 S3 S4, step N,
//                               velocity N, accel A, inertia I, fast N, page N, wheel N,
//                               idle N, nomusic SPEED DISTANCE
//   template KIND "PANE"
//   background SCENE start X Y ZOOM end X Y ZOOM pan FRAMES fade FRAMES [hold]
//   section 1-4                 the lines that follow belong to it
//   line KEY VALUE...           dur N, dur2 N (default dur), x N, y N, offset N, space N, marker N, mode N,
//                               a KIND "TEXT", b KIND "TEXT", group N, scene N
//   image KIND KEY VALUE...     a line whose column A is the image of KIND (9 or 10)
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct CreditLineSpec {
    u16 duration[2] = {};
    i16 xOrigin = 0, yOrigin = 0, xOffset = 0, spaceBefore = 0;
    u8 marker = 0, mode = 0, kindA = 0, kindB = 0;
    u16 stringA = 0, stringB = 0;
    u8 groupMark = 0;
    u16 scene = 0;
};

struct CreditBackgroundSpec {
    i16 start[3] = {0, 0, 100}; // centre x, y, zoom percent
    i16 end[3] = {0, 0, 100};
    i16 pan = 0, fade = 0;
    u8 hold = 0;
};

struct CreditSettingsSpec {
    i16 fadeFrames = 0;
    i32 musicEndOffset[2] = {};
    f32 titleSpeed[3] = {1, 1, 1};
    u32 manualStep = 8, maxVelocity = 24;
    f32 acceleration = 1.0f, inertia = 0.9f;
    u32 fastStep = 32, pageDistance = 540, wheelStep = 60;
    i32 idleFrames = 180;
    f32 noMusicSpeed = 2.0f, noMusicDistance = 0.0f;
};

class CreditDataWriter {
public:
    static constexpr u32 LineStride = 28;
    static constexpr u16 EmptyString = 17;

    // The number of `text`, added once; "" is string 17.
    u16 addString(const std::string& text);
    void addLine(u32 section, const CreditLineSpec& line);
    void setBackground(u32 scene, const CreditBackgroundSpec& row);
    void setSettings(const CreditSettingsSpec& settings) { settings_ = settings; }
    void addTemplate(u32 kind, const std::string& paneName);
    Bytes build() const;

private:
    std::vector<std::string> strings_{""}; // entry 0 stays none
    std::vector<CreditLineSpec> lines_[4];
    std::vector<CreditBackgroundSpec> backgrounds_;
    CreditSettingsSpec settings_;
    std::vector<std::pair<u32, std::string>> templates_;
};

// Builds from the text source; empty with `error` ("line N: reason") on a bad line.
Bytes CreditDataFromText(const std::string& source, std::string* error);

} // namespace kivo::tools
