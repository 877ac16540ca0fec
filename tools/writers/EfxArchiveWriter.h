#pragma once
// Builds effect archives: ARC archives of "efx" entries (one effect each) and "tex" entries
// (BTX pictures). An "efx" payload is a relocatable container of chunks: "KSBN" (the header),
// "SYM\0" {u64 data, u64 name, u32 hash, u32 size} naming the effect record "effect", "DATA"
// (every record, 8-aligned) and "POF0" (u32 n, then n - 1 offsets of the 64-bit reference fields),
// ended by a chunk of tag and size 0. References are offsets from the container's start.
//
// The text description, one command per line ('#' starts a comment):
//   effect NAME            ... end     an effect (its root); inside it and inside nodes:
//   node group|emitter|particle NAME ... end
//   timeline ... end       with "track ... end" blocks of cues:
//     cue FRAME point|span CODE [length=N] [once]
//   effect settings: scale X Y Z | draw-group N | draw-priority N | levels T0 [T1 ..] |
//     level-interval F | warm-up-hold | hue BASE AMPLITUDE TARGETS |
//     camera-test [frustum] [near=START,END] [far=START,END] [radius=R] [offset=X,Y,Z]  (the
//       root's camera test: a sphere about the root, culled outside the view or the ranges) |
//     resources LIST DIRECT NAME..  (list 0-3; the first DIRECT entries are in the direct table)
//   node settings: trigger N | spawn-bit N | disabled | stop-mode N | delay BASE [AMPLITUDE] |
//     layer-bit N | layer-mask N | seed N (emitters: the emitter seed)
//   emitter settings (ranges take BASE [AMPLITUDE]; angles in degrees):
//     life | emit-delay | cycle | count | interval | spread | particle-life | speed | radial-speed |
//     particle-size  RANGE
//     shape point|circle|sphere|box|cylinder|rect|mesh|circle_div|sphere_div|line|line_div|moving_sphere
//     shape-axis N | radius F | shape-size X Y Z | angles START END | latitude START END |
//     angle-offset F | divisions N | order N | shape-param PERCENT | size-variation PERCENT |
//     shape-scale X Y Z | direction X Y Z | coordinate-mode N | renderer N | speed-limits MIN MAX |
//     velocity-scale X Y Z | translate X Y Z | rotate X Y Z | emitter-scale X Y Z |
//     inherit TRANSLATION ROTATION SCALE | camera-mode N | translate-end X Y Z | rotate-end X Y Z |
//     scale-end X Y Z  (curve ids 1024-1036 drive the transform) |
//     ray-place SOURCE REPEAT INTERVAL OX OY OZ RX RY RZ APPLY-BITS BACK-OFF MISS-MODE
//       (APPLY-BITS: a subset of "xyz" or "-"; the hit colour is not taken)
//     texture-flip U V  (flip modes of the whole set: 0 none, 1 flip, 2 random)
//     texture-slot SLOT SETTING ..  (SLOT: base|secondary|distortion|cut|alpha|mask|grad|fresnel|
//       normal|env|metallic|roughness|ao|emissive|cell, or vertex-animation for the UVs of the
//       particles' vertex-animation layer; repeated lines add to the same slot):
//       scroll U V | scale U [V] | rotate DEGREES-A-SECOND [random] | rotation-start RANGE |
//       offset-u RANGE | offset-v RANGE | flip U V | pivot U V |
//       pattern DIVISIONS-U DIVISIONS-V MODE CELLS-A-SECOND [blend] | sequence CELL.. |
//       same-as-base | no-vertices | size-link AXIS-U AXIS-V | value F | extra RANGE |
//       color | emitter-color  (the slot's colour in its block; times the emitter's colour)
//     curve ID [slot=N] [mode=0|1|2] [period=FRAMES] [baked=N] TIME:VALUE[:EASING] ..  (a
//       parameter curve; times 0 to 1 of the particle's life, or of the period in modes 1 and 2;
//       baked: N + 1 samples in a straight line between the keys, for the GPU programs)
//     colour: color R G B | color-second R G B | alpha RANGE | color-scale R G B |
//       alpha-scale RANGE | color-mode N | color-flags N | color2 R G B | color2-mode N |
//       color2-second R G B | color2-intensity RANGE | hue-shift CHANNELS(12s) DEGREES [AMPLITUDE]
//     drawing: texture-entry ENTRY | blend N | depth TEST WRITE | quad-plane N | orientation-mode N |
//       near-fade D | depth-bias F | sort-bias N | sort-priority F | draw-order N | lighting-mode N |
//       morph-texture | vat-position-texture | vat-normal-texture | vat-rotation-texture LIST ENTRY FLAGS |
//       stretch MIN MAX | stretch-value F |
//       velocity-stretch | camera-fade NEAR-START NEAR-END FAR-START FAR-END |
//       shader GROUP VERTEX-PROGRAM FRAGMENT-PROGRAM | shader-features N
//     rings: ring-segments N | ring-bands N | ring-sweep DEGREES | ring-repeat F |
//       ring-band-texture OFFSET REPEAT | ring-values INNER OUTER INNER-HEIGHT OUTER-HEIGHT |
//       ring-colors R G B A (three colours: inner, outer, between) | ring-billboard MODE
//     trails: trail-mode N | trail-keep-orientation N | trail-subdivisions N | trail-ribbons N |
//       trail-texture-length F | trail-repeat F | trail-colors START-RGBA END-RGBA |
//       trail-full-circle | trail-length-rule | width-pivot F
//     decals: decal-ray DX DY DZ DISTANCE OX OY OZ [stop]  (the projection's ray, from the
//       emitter moved by O; the decal sits DISTANCE off the surface it hits; stop: a miss stops it)
//     GPU particles: gpu-particles SLOTS  (no particle nodes: the GPU advances and draws them) |
//       vector-field LIST ENTRY STRENGTH MODE [SPACE]  (the picture of the entry moves the
//       particles inside its box: mode 0 pushes them, 1 sets their velocity; space 0 the
//       emitter's, 1 the root's, 2 the world) | vector-field-values A0 B0 .. A4 B4 FINAL
//     fades: fade-in MODE FRAMES | fade-out MODE FRAMES | fade-flags N | warm-up FRAMES SPREAD |
//       time-link FIRST-LEVEL LAST-LEVEL FADE-IN-WIDTH FADE-OUT-WIDTH [END-MODE]
//     fields: fields NAME.. (accel gravity wind spin reflection homing quake random circulation) |
//       gravity X Y Z STRENGTH [accumulate] | wind X Y Z STRENGTH [global=1|2] [velocity] |
//       homing RATE ARRIVAL-RADIUS ARRIVAL-ANGLE OX OY OZ [TURN-RANGE TURN-STRENGTH] |
//       quake AX AY AZ INTERVAL STRENGTH [smooth] | random-field AX AY AZ INTERVAL STRENGTH |
//       spin-field AXIS ANGULAR-SPEED [RADIAL-SPEED] |
//       reflection BOUNCE SLIDE [PLANE-Y] [relative] [align] [stick] |
//       circulation AXES(xyz) [PERIOD] [FADE] | area SX SY SZ [+X +Y +Z -X -Y -Z]
//     spin: particle-spin X Y Z [quaternion]   (degrees a second; quaternion turns by quaternion) |
//       particle-rotation X Y Z  (start angles in degrees; before particle-spin)
//   texture NAME WIDTH HEIGHT RRGGBBAA      (a "tex" entry of one colour)
//   texture NAME png=FILE                   (a "tex" entry of a picture, read by the caller)
//     either form may end in frame=X0,Y0,Z0,X1,Y1,Z1: the picture's frame block, the box a
//     vector field of that picture covers
//   model NAME SOURCE                       (an "mdl" entry of the model description SOURCE)
//   emitter setting: volume-light MODE STRENGTH [SHADOW-A SHADOW-B SHADOW-C]  (a lighting mode
//     above 1 sends the volume light's blocks)
//   animation NAME SOURCE                   (an "anm" entry: the animation of the model
//                                            description SOURCE)
//   emitter setting for renderer 5: model-entry LIST ENTRY [RATE]  (the particles' model, its
//     animation played at RATE) | model-animation SLOT LIST ENTRY  (animation slot 0-7 is that
//     "anm" entry) | model-start SLOT  (the slot the models start with; after model-entry) |
//     model-orientation N  (0 the particle's matrix, 7 facing its travel, others the camera) |
//     vertex-animation MODE V1 V2 V3 V4  (the particles' vertex-animation layer and its values)
//   emitter settings for the mesh shape: mesh-model LIST ENTRY (its model) | mesh-element KIND
//     (0 vertices, 1 triangle centres, 2 edge middles, 3 nodes, 4 points on triangles, 5 points on
//     edges) | mesh-normal 1 (the element's normal is the particle's radial direction)
//   emitter setting: constraint-model LIST ENTRY  (the emitter follows node ENTRY of that model,
//     animated by the emitter's step)
//   emitter setting: particle-light point|spot PROBABILITY INTENSITY RANGE R G B
//     [cone DEGREES INNER-RATIO] [falloff F] [colour-mode N] [intensity-mode N] [range-source N]
//     (each particle carries a light of the screen's scene by that chance)
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct EfxCue {
    i32 start = 0;
    i32 length = 0;
    u16 code = 0;
    bool span = false;
    bool once = false;
};

struct EfxTrack {
    std::vector<EfxCue> cues;
};

struct EfxNode {
    u32 kind = 3; // 1 emitter, 2 particle, 3 group
    std::string name;
    u8 spawnBit = 0;
    bool disabled = false;
    i32 trigger = 1;
    i32 stopMode = 0;
    bool delayed = false;
    f32 delayBase = 0.0f;
    f32 delayAmplitude = 0.0f;
    i32 layerBit = 0;
    u32 layerMask = 0;
    u32 emitterSeed = 0;
    // The node header's draw flags (bit 12 velocity stretch, 24 depth test, 25 depth write).
    u32 drawFlags = 0;
    // Emitter record words by offset, written over the emitter defaults in order.
    struct FieldWrite {
        u32 offset;
        u32 word;
    };
    std::vector<FieldWrite> fields;
    // Texture slots by slot number, each with its slot record's words.
    struct TextureSlot {
        u32 slot;
        std::vector<FieldWrite> fields;
    };
    std::vector<TextureSlot> textureSlots;
    i32 textureFlip[2] = {0, 0};
    struct CurveDesc {
        u32 id = 0;
        u8 slot = 0;
        u32 mode = 0;
        f32 period = 0.0f;
        u32 baked = 0; // samples N (N + 1 of them) for the GPU block; 0 none
        struct Key {
            f32 time, value;
            u32 easing;
        };
        std::vector<Key> keys;
    };
    std::vector<CurveDesc> curves;
    std::vector<EfxTrack> timeline;
    std::vector<EfxNode> children;
};

struct EfxResourceEntry {
    std::string name;
};

struct EfxResourceListDesc {
    std::vector<EfxResourceEntry> entries;
    u32 directCount = 0;
};

struct EfxEffect {
    std::string name;
    f32 scale[3] = {1.0f, 1.0f, 1.0f};
    u16 drawGroup = 0;
    i16 drawPriority = 0;
    std::vector<f32> levels;
    f32 levelInterval = 0.0f;
    u8 warmUpHold = 0;
    u32 hueFlags = 0;
    f32 hueBase = 0.0f;
    f32 hueAmplitude = 0.0f;
    u32 hueTargets = 0;
    // The camera test: flags (bit 1 frustum, 2 far, 3 near), then offset x, y, z, radius, near
    // start and end, far start and end.
    u32 visibilityFlags = 0;
    f32 visibility[8] = {};
    std::vector<EfxTrack> timeline;
    std::vector<EfxNode> children;
    EfxResourceListDesc lists[4];
};

struct EfxTexture {
    std::string name;
    u16 width = 1;
    u16 height = 1;
    u32 rgba = 0xFFFFFFFFu; // 0xRRGGBBAA
    // A picture's file (png=), read by the caller into `pixels` (RGBA8, width x height).
    std::string png;
    std::vector<u8> pixels;
    bool hasFrame = false;
    f32 frame[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};

// An "mdl" entry: a model archive built by the caller from a model description
// (tools/writers/ModelWriter.h) in the model folder.
struct EfxModel {
    std::string name;
    std::string source;
    Bytes bytes;
    bool animation = false; // an "anm" entry: only the description's animation
};

struct EfxArchiveDesc {
    std::vector<EfxEffect> effects;
    std::vector<EfxTexture> textures;
    std::vector<EfxModel> models;
};

// Record sizes the engine checks against.
constexpr u32 kEfxEffectRecordSize = 1232;
constexpr u32 kEfxHeaderSize = 64;
constexpr u32 kEfxGroupRecordSize = 104;
constexpr u32 kEfxEmitterRecordSize = 11680;
constexpr u32 kEfxTextureLayerBlock = 11664; // in the emitter record
constexpr u32 kEfxCurveReference = 11656;    // in the emitter record
constexpr u32 kEfxTextureSlotRecordSize = 220;
constexpr u32 kEfxParticleRecordSize = 80;
constexpr u32 kEfxResourceEntrySize = 48;

// A "BTL" block: cues of each track sorted by their trigger time.
Bytes efxTimelineBlock(const std::vector<EfxTrack>& tracks);
Bytes efxPayload(const EfxEffect& effect);
Bytes efxArchive(const EfxArchiveDesc& desc);
// "LINE: reason" on a bad description.
bool parseEfxArchive(std::string_view text, EfxArchiveDesc* out, std::string* error);

} // namespace kivo::tools
