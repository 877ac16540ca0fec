#pragma once
// "trk " records with their timed events and effect entries, and the preset blocks of the voice
// effects.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// One track event: {version, first length, opcode, second length, payload at 4}.
struct TrackEvent {
    u8 version = 2;
    u8 opcode = 1;
    float value = 0;  // wait events: milliseconds (stored as u32)
    u32 fadeMs = 0;   // modulation and oscillator events: a second float in its place
    float second = 0; // modulation minimum / oscillator depth
    u8 curve = 0;     // modulation: mode; oscillators: waveform
    u8 random = 0;
    float randomMax = 0, randomMin = 0;
    // Movement path: P0..P3, duration, mode.
    float points[8] = {};
    u32 pathMs = 0;
    u8 pathMode = 0;
};
Bytes trackEvent(const TrackEvent& e);

struct TrackRecordSpec {
    u8 version = 2;
    u8 type = 1; // 1 material, 2 sound
    u16 index = 0;
    i16 bankId = 0;
    std::vector<TrackEvent> events;
    // Whole effect entries: {version, type at 1, -, preset data from 4}.
    std::vector<Bytes> effects;
};
// Version 2 and later keep the effect entries behind a u32 offset table at the u16 at +8.
Bytes trackRecord(const TrackRecordSpec& spec);

// Effect entries of "snd " and "trk " records.
Bytes biquadEntry(u8 filterType, float cutoff, float q, float gain);
Bytes chorusEntry(float delayMs, float depth, float rate, float dry, float wet);

// "eps " preset blocks.
Bytes biquadPreset(i32 type, float cutoff, float q, float gain);
Bytes onePolePreset(i32 mode, float cutoff);
Bytes chorusPreset(float delayMs, float depth, float rate, float dry, float wet);
Bytes pitchShiftPreset(float ratio, float windowHz);
Bytes timeStretchPreset(float rate, float grain, float crossfade);

} // namespace kivo::tools
