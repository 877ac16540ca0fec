#pragma once
// The layout of effect files: record types, object sizes, where every definition kind keeps its
// keyframed tracks, texture layers and resource references, and the few element-definition bytes
// the file format leaves unplaced. The loader and the effect file writer both read this header,
// so the two cannot drift apart.
#include <span>

#include "common/Types.h"

namespace QsEffLayout {

constexpr char Magic[8] = {'E', 'F', 'X', '0', '0', '1', '1', '\0'};
constexpr u32 HeaderSize = 16;
constexpr u32 RecordHeaderSize = 16;
constexpr u16 RecordTag = 0x100;

enum RecordType : u16 {
    ReleaseAllDefs = 0x500,
    ReleaseAllNodes = 0x510,
    ReleaseAllSpawners = 0x520,
    ReleaseAllElements = 0x530,
    ReleaseResource = 0x540,
    DefineDef = 0x600,
    ReleaseDef = 0x601,
    DefineSequence = 0x610,
    ReleaseSequence = 0x611,
    DefineCue = 0x620,
    DefineNode = 0x700,
    DefineSpawner = 0x800,
    ReleaseInstanceSpawners = 0x900,
    DefineElement = 0xA00,
    DefineResource = 0xB00,
    Control = 0x1000,
};

// Table sizes; records naming an index at or past them are ignored.
constexpr u32 DefCount = 1024;
constexpr u32 SequenceSlots = 32;
constexpr u32 CueSlots = 64;
constexpr u32 NodeDefCount = 256;
constexpr u32 SpawnerDefCount = 2048;
constexpr u32 ElementDefCount = 1024;

// Effect definition, sequence and cue bodies.
constexpr u32 DefSize = 312;
constexpr u32 DefSequenceSlotsAt = 56;
constexpr u32 SequenceSize = 536;
constexpr u32 SequenceCueSlotsAt = 24;
constexpr u32 CueRecordOffset = 28;   // a cue object starts at record offset 28
constexpr u32 CueSize = 20 + 16 * 20; // a command cue with its full 16 commands
constexpr u32 CueMinSize = 24;        // a spawner cue

// Track records.
constexpr u32 TrackSize = 32;
constexpr u32 VecTrackSize = 104;
constexpr u32 ColorTrackSize = 144;
constexpr u32 KeySize = 8;

// A run of track records: `count` consecutive tracks from `offset`, repeated `groups` times
// `stride` bytes apart (a vector track is a run of three, a colour track a run of four).
struct TrackRun {
    u16 offset;
    u8 count;
    u8 groups = 1;
    u16 stride = 0;
};

// A one-byte resource number at `number` resolved into a pointer at `pointer`.
struct ResourceRef {
    u16 number;
    u16 pointer;
    char kind;
};

struct DefLayout {
    u32 size;
    std::span<const TrackRun> tracks;
    std::span<const u16> layers = {};
    std::span<const ResourceRef> refs = {};
};

// Node definitions: kind at 0x138, index (u16) at 0x13c.
constexpr u32 NodeKindAt = 0x138;
constexpr u32 NodeIndexAt = 0x13c;
constexpr u32 NodePositionAt = 0x000;
constexpr u32 NodeRotationAt = 0x068;
constexpr u32 NodeScaleAt = 0x0d0;
constexpr u32 NodeOrientationAt = 0x139;
constexpr u32 NodeRotationOrderAt = 0x13a;
constexpr u32 NodeOffsetSpaceAt = 0x13b;
constexpr u32 NodeStartFrameAt = 0x13e; // u16
constexpr u32 NodeEndFrameAt = 0x140;   // u16, 0 none
constexpr u32 Node0AnchorAt = 0x148;
constexpr u32 Node1BlendAt = 0x148;
constexpr u32 Node1AnchorAAt = 0x168;
constexpr u32 Node1AnchorBAt = 0x228;
constexpr u32 NodePathAnchorAAt = 0x148; // kinds 2 and 3
constexpr u32 NodePathAnchorBAt = 0x208;
constexpr u32 NodeArc1At = 0x2c8;
constexpr u32 Node2PathAt = 0x378;
constexpr u32 Node3Arc2At = 0x378;
constexpr u32 Node3PathAt = 0x428;
// Anchor records (0xc0 bytes): the offset track at 0, then these.
constexpr u32 AnchorSize = 0xc0;
constexpr u32 AnchorUnitAt = 0x68; // i32
constexpr u32 AnchorKindAt = 0x70;
constexpr u32 AnchorPartAt = 0x71;
constexpr u32 AnchorLatchAt = 0x72;
constexpr u32 AnchorFlagBitAt[3] = {0x73, 0x75, 0x76};
constexpr u32 AnchorNodeAt = 0x7a;
constexpr u32 AnchorBillboardAt = 0x7b;
// Arc records (0xb0 bytes): along, radius and angle tracks, then the fixed-angle byte.
constexpr u32 ArcSize = 0xb0;
constexpr u32 ArcAngleAt = 0x40;
constexpr u32 ArcFixedAt = 0x62;
// Spawner definitions: index at 0x448, emission shape at 0x44a.
constexpr u32 SpawnerIndexAt = 0x448;
constexpr u32 SpawnerShapeAt = 0x44a;
constexpr u32 SpawnerCommonSize = 0x4b0;
// Spawner definition tracks and fields.
constexpr u32 SpawnerCountTrackAt = 0x000;    // integer: elements per emission
constexpr u32 SpawnerIntervalTrackAt = 0x020; // integer: frames between emissions
constexpr u32 SpawnerLifeTrackAt = 0x040;     // integer: element life
constexpr u32 SpawnerInertiaTrackAt = 0x060;
constexpr u32 SpawnerGravityTrackAt = 0x080;
constexpr u32 SpawnerDampingTrackAt = 0x0a0;
constexpr u32 SpawnerSpeedTrackAt = 0x0c0;
constexpr u32 SpawnerPathTrackAt = 0x0e0;
constexpr u32 SpawnerAnglesTrackAt = 0x148;
constexpr u32 SpawnerAccelerationTrackAt = 0x1b0;
constexpr u32 SpawnerJerkTrackAt = 0x218;
constexpr u32 SpawnerRotationTrackAt = 0x280;
constexpr u32 SpawnerAngularTrackAt = 0x2e8;
constexpr u32 SpawnerScaleTrackAt = 0x350;
constexpr u32 SpawnerTintTrackAt = 0x3b8;
constexpr u32 SpawnerAttachAt = 0x44b;
constexpr u32 SpawnerElementAt = 0x44c; // u16
constexpr u32 SpawnerNodeAt = 0x44e;    // u16, 0 none
// The definition chain whose nodes a sequence creates: seven further spawner definitions and
// the next one (u16 each); a chain definition needs its node when its attach mode is above 1.
constexpr u32 SpawnerChainAt = 0x450;
constexpr u32 SpawnerChainCount = 7;
constexpr u32 SpawnerChainNextAt = 0x45e;
constexpr u32 SpawnerRotationOrderAt = 0x479;
constexpr u32 SpawnerPoolSizeAt = 0x47a; // u16
constexpr u32 SpawnerPlacementAt = 0x48c;
constexpr u32 SpawnerVelocityFrameAt = 0x48d;
constexpr u32 SpawnerSamplingAt = 0x48e;
constexpr u32 SpawnerOrientationAt = 0x48f;
constexpr u32 SpawnerInheritAt = 0x490; // five switches
constexpr u32 SpawnerVelocityModeAt = 0x495;
constexpr u32 SpawnerVerticalAt = 0x496;
constexpr u32 SpawnerStepRotationAt = 0x4a8;
constexpr u32 SpawnerShapeAt0 = 0x4b0; // the shape's tail starts here
// Shape tails, by shape: the tracks each shape reads.
constexpr u32 Shape2RotationAt = 0x510, Shape2ScaleAt = 0x578;
constexpr u32 Shape3RotationAt = 0x558, Shape3ScaleAt = 0x5c0;
constexpr u32 Shape4RotationAt = 0x518, Shape4ScaleAt = 0x580;
constexpr u32 Shape5HeightAt = 0x510, Shape56RotationAt = 0x530, Shape56ScaleAt = 0x598;
constexpr u32 Shape6AngleBAt = 0x510;
constexpr u32 Shape7CountAt = 0x4d0, Shape7RotationAt = 0x4f0, Shape7ScaleAt = 0x558;
constexpr u32 Shape8RotationAt = 0x4b0, Shape8ScaleAt = 0x518, Shape8MorphAt = 0x580, Shape8MeshesAt = 0x5d0;
constexpr u32 ShapeRadiusAt = 0x4b0, ShapeSpreadAt = 0x4d0, ShapeAngleAt = 0x4f0;
// Element definitions: index at 0x82, type at 0x84.
constexpr u32 ElementIndexAt = 0x82;
constexpr u32 ElementTypeAt = 0x84;
constexpr u32 ElementCommonSize = 0xd0;
constexpr u32 ElementInertiaTrackAt = 0x00;
constexpr u32 ElementGravityTrackAt = 0x20;
constexpr u32 ElementDampingTrackAt = 0x40;
constexpr u32 ElementAlphaTrackAt = 0x60; // integer, percent
constexpr u32 ElementLoopLengthAt = 0x80; // u16
constexpr u32 ElementLoopAt = 0x87;
constexpr u32 ElementTintFromSpawnerAt = 0x8a;
constexpr u32 ElementLocalSpaceAt = 0x8f;
constexpr u32 ElementKeyColourAt = 0xd0; // types 65 and 208
constexpr u32 Element208ColourAt[2] = {0x160, 0x1f0};
constexpr u32 Element209FocusAt = 0x1e1;
// The battle tint element's switch byte and mode byte, which the format leaves unplaced: the
// spare bytes after its last colour track. Switches: 0 tint self, 1 tint the run's target, 2 tint
// every target (when 1 is off), 3 tint the others, 4 the screen filter, 5 the outline colour,
// 6 the blended colour.
constexpr u32 Element208SwitchesAt = 0x280;
constexpr u32 Element208ModeAt = 0x281;
// The unit-tint element's switch byte, which the format leaves unplaced: the spare bytes after
// its colour tracks.
constexpr u32 Element65SwitchesAt = 0x160;
// The mesh element's dual-texture switch (two layers drawn in one pass), which the format
// leaves unplaced: a spare byte beside the random-mesh switch.
constexpr u32 Element5DualTextureAt = 0x961;

// Element-definition bytes that the drawing reads and the format leaves unplaced; they sit in
// the unused end of the common part.
constexpr u32 ElementColorCombineAt = 0xc0;
constexpr u32 ElementLayerOverrideAt = 0xc1;
constexpr u32 ElementLayerAt = 0xc2;
constexpr u32 ElementAlphaTestAt = 0xc3;
constexpr u32 ElementAlphaRefAt = 0xc7; // 0xc4 is the layered quads' attach byte
constexpr u32 ElementState1FAt = 0xc5;
constexpr u32 ElementState2OffAt = 0xc6;
constexpr u32 ElementBlinkPeriodAt = 0xc8;
constexpr u32 ElementOpacityTrackAt = 0x60;
// Child-spawner trigger slots; only definitions at least TriggerEnd bytes long carry them. In
// every pooled type that long (5, 102, 103, 107, 162, 165, 166) the slots share their bytes
// with texture-layer tracks, so a file that uses both gets one of them wrong.
constexpr u32 ElementTriggerSpawnerAt = 0x450;
constexpr u32 ElementTriggerModeAt = 0x460;
constexpr u32 ElementTriggerFrameAt = 0x468;
constexpr u32 ElementTriggerElementAt = 0x498;
constexpr u32 ElementTriggerArithmeticAt = 0x4a9;
constexpr u32 ElementTriggerEnd = 0x4aa;
constexpr u32 ElementTriggerSlots = 8;
// The texture-layer slot bytes (1 and 2 name screen copies 0 and 1) of the element types
// that draw with a copy of the screen.
inline std::span<const u16> ScreenCopySlotBytes(u8 type) {
    static constexpr u16 t5[] = {0x3f8, 0x598, 0x738, 0x8d8}, t102[] = {0xcd0, 0xe70}, t103[] = {0xaa0, 0xc40, 0xde0},
                         t107[] = {0xa10, 0xbb0, 0xd50}, t162[] = {0x7e0, 0x980, 0xb20, 0xcc0},
                         t165[] = {0x990, 0xb30, 0xcd0, 0xe70}, t166[] = {0xc60, 0xe00, 0xfa0, 0x1140};
    switch (type) {
    case 5:
        return t5;
    case 102:
        return t102;
    case 103:
        return t103;
    case 107:
        return t107;
    case 162:
        return t162;
    case 165:
        return t165;
    case 166:
        return t166;
    default:
        return {};
    }
}

// Texture layer (416 bytes) inside element definitions.
constexpr u32 LayerSize = 0x1a0;
constexpr u32 LayerSourceKindAt = 0x118;
constexpr u32 LayerMeshAt = 0x119;
constexpr u32 LayerTextureAt = 0x11a;
constexpr u32 LayerSecondAt = 0x11b;
constexpr u32 LayerSheetAt = 0x11d;
constexpr u32 LayerAnimationAt = 0x11e;
constexpr u32 LayerSetting121At = 0x121;
constexpr u32 LayerSetting124At = 0x124;
constexpr u32 LayerLoopModeAt = 0x125;
constexpr u32 LayerMeshPtrAt = 0x130;
constexpr u32 LayerTexturePtrAt = 0x138;
constexpr u32 LayerSecondPtrAt = 0x140;
constexpr u32 LayerSheetPtrAt = 0x148;
constexpr u32 LayerAnimationPtrAt = 0x150;
constexpr u32 LayerFlagsAt = 0x160;
constexpr TrackRun LayerTracks[] = {{0x000, 3}, {0x068, 4}, {0x0f8, 1}, {0x180, 1}};

// Resources: a record's body starts at offset 16.
constexpr u32 TextureHeaderSize = 52; // 'R': form, w, h, scale, size, name[32]
constexpr u32 TextureNameSize = 32;
constexpr u8 TextureNameKey = 0x5a; // names are stored xor this byte
constexpr u32 SheetHeaderSize = 8;  // 'P'
constexpr u32 SheetFrameSize = 128;
constexpr u32 AnimationHeaderSize = 4; // 'Q'
constexpr u32 AnimationFrameSize = 16;
constexpr u32 MeshHeaderSize = 20; // 'T'
constexpr u32 MeshMaxEntries = 16;
constexpr u32 BankHeaderSize = 12; // 'W'

namespace detail {
inline constexpr TrackRun Node0[] = {{0x000, 3}, {0x068, 3}, {0x0d0, 3}, {0x148, 3}};
inline constexpr TrackRun Node1[] = {{0x000, 3}, {0x068, 3}, {0x0d0, 3}, {0x148, 4}, {0x228, 3}};
inline constexpr TrackRun Node2[] = {{0x000, 3}, {0x068, 3}, {0x0d0, 3}, {0x148, 3},
                                     {0x208, 3}, {0x2c8, 3}, {0x378, 1}};
inline constexpr TrackRun Node3[] = {{0x000, 3}, {0x068, 3}, {0x0d0, 3}, {0x148, 3},
                                     {0x208, 3}, {0x2c8, 3}, {0x378, 3}, {0x428, 1}};
inline constexpr DefLayout Nodes[] = {{0x208, Node0}, {0x2e8, Node1}, {0x398, Node2}, {0x448, Node3}};

// Every spawner shape starts with these.
#define QS_SPAWNER_COMMON                                                                                              \
    {0x000, 1}, {0x020, 1}, {0x040, 5}, {0x0e0, 3}, {0x148, 3}, {0x1b0, 3}, {0x218, 3}, {0x280, 3}, {0x2e8, 3},        \
        {0x350, 3}, {                                                                                                  \
        0x3b8, 4                                                                                                       \
    }
inline constexpr TrackRun Spawner01[] = {QS_SPAWNER_COMMON};
inline constexpr TrackRun Spawner2[] = {QS_SPAWNER_COMMON, {0x4b0, 6}, {0x578, 3}};
inline constexpr TrackRun Spawner3[] = {QS_SPAWNER_COMMON, {0x4b0, 5}, {0x558, 3}, {0x5c0, 3}};
inline constexpr TrackRun Spawner4[] = {QS_SPAWNER_COMMON, {0x4b0, 3}, {0x518, 3}, {0x580, 3}};
inline constexpr TrackRun Spawner56[] = {QS_SPAWNER_COMMON, {0x4b0, 7}, {0x598, 3}};
inline constexpr TrackRun Spawner7[] = {QS_SPAWNER_COMMON, {0x4b0, 5}, {0x558, 3}};
inline constexpr TrackRun Spawner8[] = {QS_SPAWNER_COMMON, {0x4b0, 3}, {0x518, 3}, {0x580, 1}};
#undef QS_SPAWNER_COMMON
// Shape 8: 32 mesh numbers at 0x5a0 into 32 pointers at 0x5d0.
inline constexpr ResourceRef Spawner8Refs[] = {
    {0x5a0, 0x5d0, 'T'}, {0x5a1, 0x5d8, 'T'}, {0x5a2, 0x5e0, 'T'}, {0x5a3, 0x5e8, 'T'}, {0x5a4, 0x5f0, 'T'},
    {0x5a5, 0x5f8, 'T'}, {0x5a6, 0x600, 'T'}, {0x5a7, 0x608, 'T'}, {0x5a8, 0x610, 'T'}, {0x5a9, 0x618, 'T'},
    {0x5aa, 0x620, 'T'}, {0x5ab, 0x628, 'T'}, {0x5ac, 0x630, 'T'}, {0x5ad, 0x638, 'T'}, {0x5ae, 0x640, 'T'},
    {0x5af, 0x648, 'T'}, {0x5b0, 0x650, 'T'}, {0x5b1, 0x658, 'T'}, {0x5b2, 0x660, 'T'}, {0x5b3, 0x668, 'T'},
    {0x5b4, 0x670, 'T'}, {0x5b5, 0x678, 'T'}, {0x5b6, 0x680, 'T'}, {0x5b7, 0x688, 'T'}, {0x5b8, 0x690, 'T'},
    {0x5b9, 0x698, 'T'}, {0x5ba, 0x6a0, 'T'}, {0x5bb, 0x6a8, 'T'}, {0x5bc, 0x6b0, 'T'}, {0x5bd, 0x6b8, 'T'},
    {0x5be, 0x6c0, 'T'}, {0x5bf, 0x6c8, 'T'}};
inline constexpr DefLayout Spawners[] = {{0x4b0, Spawner01}, {0x4b0, Spawner01}, {0x5e0, Spawner2},
                                         {0x628, Spawner3},  {0x5e8, Spawner4},  {0x600, Spawner56},
                                         {0x600, Spawner56}, {0x5c0, Spawner7},  {0x6d0, Spawner8, {}, Spawner8Refs}};

inline constexpr TrackRun Element0[] = {{0x000, 4}};
inline constexpr TrackRun Element1[] = {{0x000, 4}, {0x0d0, 4}, {0x160, 1}};
inline constexpr TrackRun Element2[] = {{0x000, 4}, {0x0d0, 4}, {0x160, 3}, {0x1c8, 3},
                                        {0x230, 1}, {0x268, 1}, {0x2b0, 3}};
inline constexpr ResourceRef Element2Refs[] = {{0x29c, 0x2a0, 'P'}, {0x29d, 0x2a8, 'Q'}};
inline constexpr TrackRun Element3[] = {{0x000, 4}, {0x0d0, 3}, {0x138, 3}, {0x1a0, 3},
                                        {0x208, 3}, {0x270, 5}, {0x320, 4}};
inline constexpr TrackRun Element5[] = {{0x000, 4}, {0x0d0, 4}, {0x160, 3}, {0x1c8, 3}, {0x230, 3}, {0x298, 2}};
inline constexpr u16 Element5Layers[] = {0x2d8, 0x478, 0x618, 0x7b8};
inline constexpr ResourceRef Element5Refs[] = {
    {0x958, 0x968, 'T'}, {0x959, 0x970, 'T'}, {0x95a, 0x978, 'T'}, {0x95b, 0x980, 'T'}};
inline constexpr TrackRun Element10[] = {{0x000, 4}, {0x0d0, 3}, {0x138, 3}, {0x1a0, 3}, {0x208, 3},
                                         {0x270, 3}, {0x2d8, 5}, {0x388, 4}, {0x418, 1}, {0x450, 1}};
inline constexpr ResourceRef Element10Refs[] = {{0x47f, 0x488, 'P'}, {0x480, 0x490, 'Q'}};
inline constexpr TrackRun Element65[] = {{0x000, 4}, {0x0d0, 4}};
inline constexpr TrackRun Element102[] = {{0x000, 4},           {0x0d0, 3},  {0x138, 3}, {0x1a0, 3}, {0x208, 3},
                                          {0x270, 4, 11, 0x90}, {0x8a0, 18}, {0xae8, 3}, {0xb50, 3}, {0xef0, 3}};
inline constexpr u16 Element102Layers[] = {0xbb0, 0xd50};
inline constexpr TrackRun Element103[] = {{0x000, 4}, {0x0d0, 3}, {0x138, 3},          {0x1a0, 3},
                                          {0x208, 6}, {0x2d0, 5}, {0x380, 4, 8, 0x90}, {0x800, 12}};
inline constexpr u16 Element103Layers[] = {0x980, 0xb20, 0xcc0};
inline constexpr TrackRun Element107[] = {{0x000, 4},          {0x0d0, 4},  {0x158, 3}, {0x1c0, 10},
                                          {0x310, 4, 8, 0x90}, {0x790, 11}, {0xdd0, 3}};
inline constexpr u16 Element107Layers[] = {0x8f0, 0xa90, 0xc30};
inline constexpr TrackRun Element162[] = {{0x000, 4}, {0x0d0, 4}, {0x160, 3}, {0x1c8, 3},
                                          {0x230, 3}, {0x298, 3}, {0x300, 7}, {0x3e8, 3, 7, 0x68}};
inline constexpr u16 Element162Layers[] = {0x6c0, 0x860, 0xa00, 0xba0};
inline constexpr TrackRun Element165[] = {
    {0x000, 4}, {0x0d0, 4, 4, 0x90}, {0x310, 3, 4, 0x68}, {0x4b0, 7}, {0x598, 3, 7, 0x68}};
inline constexpr u16 Element165Layers[] = {0x870, 0xa10, 0xbb0, 0xd50};
inline constexpr TrackRun Element166[] = {
    {0x000, 4}, {0x0d0, 4, 9, 0x90}, {0x5e0, 3, 4, 0x68}, {0x780, 7}, {0x868, 3, 7, 0x68}};
inline constexpr u16 Element166Layers[] = {0xb40, 0xce0, 0xe80, 0x1020};
inline constexpr TrackRun Element208[] = {{0x000, 4}, {0x0d0, 4}, {0x160, 4}, {0x1f0, 4}};
inline constexpr TrackRun Element209[] = {{0x000, 4}, {0x0d0, 3}, {0x138, 3}, {0x1a0, 2}};
} // namespace detail

// Null for a kind without fix-up.
inline const DefLayout* NodeLayout(u8 kind) {
    return kind < 4 ? &detail::Nodes[kind] : nullptr;
}
inline const DefLayout* SpawnerLayout(u8 shape) {
    return shape < 9 ? &detail::Spawners[shape] : nullptr;
}
inline const DefLayout* ElementLayout(u8 type) {
    using namespace detail;
    static constexpr DefLayout e0{0xd0, Element0}, e1{0x190, Element1}, e2{0x318, Element2, {}, Element2Refs},
        e3{0x3c0, Element3}, e5{0x988, Element5, Element5Layers, Element5Refs},
        e10{0x498, Element10, {}, Element10Refs}, e65{0x168, Element65}, e102{0xff8, Element102, Element102Layers},
        e103{0xee0, Element103, Element103Layers}, e107{0xf08, Element107, Element107Layers},
        e162{0xd58, Element162, Element162Layers}, e165{0xf00, Element165, Element165Layers},
        e166{0x11d0, Element166, Element166Layers}, e208{0x290, Element208}, e209{0x1f0, Element209};
    switch (type) {
    case 0:
        return &e0;
    case 1:
        return &e1;
    case 2:
        return &e2;
    case 3:
        return &e3;
    case 5:
        return &e5;
    case 10:
        return &e10;
    case 65:
        return &e65;
    case 102:
        return &e102;
    case 103:
        return &e103;
    case 107:
        return &e107;
    case 162:
        return &e162;
    case 165:
        return &e165;
    case 166:
        return &e166;
    case 208:
        return &e208;
    case 209:
        return &e209;
    default:
        return nullptr;
    }
}

// Calls fn(offset) for every track record of a run list.
template <class Fn> void ForEachTrack(std::span<const TrackRun> runs, u32 base, Fn&& fn) {
    for (const TrackRun& r : runs)
        for (u32 g = 0; g < r.groups; ++g)
            for (u32 i = 0; i < r.count; ++i)
                fn(base + r.offset + g * r.stride + i * TrackSize);
}

// Named fields of the element types that draw texture layers, by type, so the effect writer's
// descriptions say what they set and the drawing reads the same offsets. Vector and colour
// names are the base of their track runs; an indexed name ("colour.3") counts its runs.
enum class FieldKind : u8 { Byte, Half, Float, Track, Vec, Colour };
struct NamedField {
    const char* name;
    u16 at;
    FieldKind kind;
    u8 count = 1;   // indexed names: name.0 .. name.(count-1)
    u16 stride = 0; // bytes between them
};

// Element bytes every element type shares beyond the common tracks.
constexpr u32 ElementRotationOrderAt = 0x88;
constexpr u32 ElementScaleByElementAt = 0x8b;
constexpr u32 ElementRotationAddAt = 0x8c;
constexpr u32 ElementFacingAt = 0x90;
constexpr u32 ElementScaleOrderAt = 0x94;
constexpr u32 ElementZoomAt = 0x98;
constexpr u32 ElementDepthBiasAt = 0x9b; // i8
constexpr u32 ElementQuadAttachAt = 0xc4;

// Target records of arcs and strokes: an anchor record, then how the target is found.
constexpr u32 TargetModeAt = 0xc0; // 1 latched point, 2 a node of the instance, 3 the anchor
constexpr u32 TargetNodeAt = 0xc2;
constexpr u32 TargetLatchAt = 0xc3;
constexpr u32 TargetOwnerLowAt = 0xc4;

// Texture-layer bytes and tracks, from the layer's start.
constexpr u32 LayerScrollAt = 0x000;
constexpr u32 LayerColourAt = 0x068;
constexpr u32 LayerShiftAt = 0x0f8;
constexpr u32 LayerCoordinateModeAt = 0x11f;
constexpr u32 LayerSlotAt = 0x120;
constexpr u32 LayerCombineAt = 0x122;
constexpr u32 LayerAxisAt = 0x123;
constexpr u32 LayerGridPatternAt = 0x128;
constexpr u32 LayerQuadDistortionAt = 0x129;
constexpr u32 LayerGridDistortionAt = 0x12a;
constexpr u32 LayerRandomUAt = 0x158;
constexpr u32 LayerRandomVAt = 0x15c;

// Mesh elements (5).
namespace Mesh {
constexpr u32 ColourAt = 0x0d0, RotationAt = 0x160, ScaleAt = 0x1c8, PositionAt = 0x230, FrameAt = 0x298,
              PriorityAt = 0x2b8, LayersAt = 0x2d8, NumbersAt = 0x958, StateFlagAt = 0x95c, KeepColoursAt = 0x95d,
              KeepUvsAt = 0x95e, KeepNormalsAt = 0x95f, RandomAt = 0x960, RandomCountAt = 0x964, PointersAt = 0x968;
}
// Arcs (102).
namespace Arc {
constexpr u32 RotationAt = 0x0d0, ScaleAt = 0x138, PositionAt = 0x1a0, AimAt = 0x208, ColoursAt = 0x270,
              JitterAt = 0x8a0, WidthAAt = 0x8c0, WidthBAt = 0x8e0, TaperAAt = 0x900, TaperBAt = 0x920,
              StartRadiusAt = 0x940, EndRadiusAt = 0x960, Control1At = 0x980, Control2At = 0x9a0, Distance1At = 0x9c0,
              Distance2At = 0x9e0, Angle1At = 0xa00, Angle2At = 0xa20, MiddleAt = 0xa40, UScaleAt = 0xa80,
              VScaleAt = 0xaa0, StrandsAt = 0xb50, SegmentsAt = 0xb70, BiasAt = 0xb90, LayersAt = 0xbb0,
              TargetAt = 0xef0, StartRadiusRandomAt = 0xfb8, EndRadiusRandomAt = 0xfbc, JitterRandomAt = 0xfc0,
              WidthARandomAt = 0xfc4, WidthBRandomAt = 0xfc8, Control1RandomAt = 0xfcc, Control2RandomAt = 0xfd0,
              Distance1RandomAt = 0xfd4, Distance2RandomAt = 0xfd8, Angle1RandomAt = 0xfdc, Angle2RandomAt = 0xfe0,
              ExtraStrandsAt = 0xfe4, ExtraSegmentsAt = 0xfe5, SeedIntervalAAt = 0xfe6, SeedIntervalBAt = 0xfe8,
              FlipAt = 0xfea, WorldUAt = 0xfec, WorldVAt = 0xfed, RandomStartAt = 0xfee, RandomEndAt = 0xfef;
constexpr u32 SecondScaleAt = 0x068; // the second layer's U and V scales follow the first's by this
constexpr u32 AlphaByTrackAt = 0x8e;
} // namespace Arc
// Trail swarms (103).
namespace Swarm {
constexpr u32 PositionAt = 0x0d0, RotationAt = 0x138, ScaleAt = 0x1a0, LengthAt = 0x208, WidthAt = 0x228,
              WidthMiddleAt = 0x248, TwistAt = 0x268, BiasAt = 0x2d0, ColoursAt = 0x2f0, MiddleAt = 0x800,
              UScaleAt = 0x860, LayersAt = 0x980, StartWidthAt = 0xe60, EndWidthAt = 0xe68, LengthFactorAt = 0xe70,
              RadiusAt = 0xe78, HeightAt = 0xe80, AmplitudeAt = 0xe88, OutwardAt = 0xe90, PhaseSpeedAt = 0xe98,
              TrailsAt = 0xea0, PointsAt = 0xea2, CarryAt = 0xea6, WorldUAt = 0xea7, TwistedAt = 0xeac,
              OwnMiddleAt = 0xead, DriftAt = 0xeae, UStartRandomAt = 0xeb0, StartAngleAt = 0xeb4, AngleStepAt = 0xeb8,
              EvenAt = 0xebc, SkipRandomAt = 0xebd, FlipAt = 0xebe, PrewarmAt = 0xec0, MirroredAt = 0xec2,
              SharedUAt = 0xec3, DriftVelocityAt = 0xec4, DriftAccelerationAt = 0xec8, MiddleWidthAt = 0xecc;
}
// Strokes (107).
namespace Stroke {
constexpr u32 BiasAt = 0x0d0, StartAt = 0x0f0, EndAt = 0x158, Control1At = 0x1c0, Control2At = 0x1e0,
              Distance1At = 0x200, Distance2At = 0x220, Angle1At = 0x240, Angle2At = 0x260, ColoursAt = 0x280,
              SpeedAt = 0x790, AccelerationAt = 0x7b0, LengthAt = 0x7d0, Width0At = 0x7f0, Width1At = 0x810,
              UScaleAt = 0x830, MiddleAt = 0x890, LayersAt = 0x8f0, TargetAt = 0xdd0, SpeedRandomAt = 0xe98,
              AccelerationRandomAt = 0xe9c, LengthRandomAt = 0xea0, Control1RandomAt = 0xea4, Distance1RandomAt = 0xea8,
              Angle1RandomAt = 0xeac, Control2RandomAt = 0xeb0, Distance2RandomAt = 0xeb4, Angle2RandomAt = 0xeb8,
              Width0RandomAt = 0xebc, Width1RandomAt = 0xec0, StartSpeedAt = 0xec4, EndSpeedAt = 0xec8, HeadAt = 0xecc,
              PointsAt = 0xed0, FlatStartAt = 0xed2, FlatEndAt = 0xed3, FlipUAt = 0xed4, FlipVAt = 0xed5,
              VisiblePartAt = 0xed6, AimStartAt = 0xed8, AimEndAt = 0xed9, StartFromXAt = 0xedb, EndFromXAt = 0xedc,
              RedrawAt = 0xee0, StartSpeedRandomAt = 0xee4, EndSpeedRandomAt = 0xee8, StartAngleAt = 0xeec,
              StartAngleRandomAt = 0xef0, EndAngleAt = 0xef4, EndAngleRandomAt = 0xef8, StartTwistAt = 0xefc,
              EndTwistAt = 0xf00;
}
// Layered quads (162 flat, 165 gradient, 166 grid): corner colours, then four layers' tracks.
struct QuadFields {
    u32 colours, colourCount, position, rotation, scale, uvScale, layers;
};
constexpr QuadFields FlatQuad{0x0d0, 1, 0x160, 0x300, 0x380, 0x520, 0x6c0};
constexpr QuadFields GradientQuad{0x0d0, 4, 0x310, 0x4b0, 0x530, 0x6d0, 0x870};
constexpr QuadFields GridQuad{0x0d0, 9, 0x5e0, 0x780, 0x800, 0x9a0, 0xb40};

namespace detail {
inline constexpr NamedField Mesh5[] = {{"colour", Mesh::ColourAt, FieldKind::Colour},
                                       {"rotation", Mesh::RotationAt, FieldKind::Vec},
                                       {"scale", Mesh::ScaleAt, FieldKind::Vec},
                                       {"position", Mesh::PositionAt, FieldKind::Vec},
                                       {"meshframe", Mesh::FrameAt, FieldKind::Track},
                                       {"priority", Mesh::PriorityAt, FieldKind::Track},
                                       {"mesh", Mesh::NumbersAt, FieldKind::Byte, 4, 1},
                                       {"stateflag", Mesh::StateFlagAt, FieldKind::Byte},
                                       {"keepcolours", Mesh::KeepColoursAt, FieldKind::Byte},
                                       {"keepuvs", Mesh::KeepUvsAt, FieldKind::Byte},
                                       {"keepnormals", Mesh::KeepNormalsAt, FieldKind::Byte},
                                       {"randommesh", Mesh::RandomAt, FieldKind::Byte},
                                       {"dualtexture", Element5DualTextureAt, FieldKind::Byte},
                                       {"randomcount", Mesh::RandomCountAt, FieldKind::Byte}};
inline constexpr NamedField Arc102[] = {{"rotation", Arc::RotationAt, FieldKind::Vec},
                                        {"scale", Arc::ScaleAt, FieldKind::Vec},
                                        {"position", Arc::PositionAt, FieldKind::Vec},
                                        {"aim", Arc::AimAt, FieldKind::Vec},
                                        {"colour", Arc::ColoursAt, FieldKind::Colour, 11, 0x90},
                                        {"jitter", Arc::JitterAt, FieldKind::Track},
                                        {"widtha", Arc::WidthAAt, FieldKind::Track},
                                        {"widthb", Arc::WidthBAt, FieldKind::Track},
                                        {"tapera", Arc::TaperAAt, FieldKind::Track},
                                        {"taperb", Arc::TaperBAt, FieldKind::Track},
                                        {"startradius", Arc::StartRadiusAt, FieldKind::Track},
                                        {"endradius", Arc::EndRadiusAt, FieldKind::Track},
                                        {"control1", Arc::Control1At, FieldKind::Track},
                                        {"control2", Arc::Control2At, FieldKind::Track},
                                        {"distance1", Arc::Distance1At, FieldKind::Track},
                                        {"distance2", Arc::Distance2At, FieldKind::Track},
                                        {"angle1", Arc::Angle1At, FieldKind::Track},
                                        {"angle2", Arc::Angle2At, FieldKind::Track},
                                        {"middle", Arc::MiddleAt, FieldKind::Track, 2, 0x20},
                                        {"uscale", Arc::UScaleAt, FieldKind::Track, 2, Arc::SecondScaleAt},
                                        {"vscale", Arc::VScaleAt, FieldKind::Track, 2, Arc::SecondScaleAt},
                                        {"strands", Arc::StrandsAt, FieldKind::Track},
                                        {"segments", Arc::SegmentsAt, FieldKind::Track},
                                        {"bias", Arc::BiasAt, FieldKind::Track},
                                        {"startradiusrandom", Arc::StartRadiusRandomAt, FieldKind::Float},
                                        {"endradiusrandom", Arc::EndRadiusRandomAt, FieldKind::Float},
                                        {"jitterrandom", Arc::JitterRandomAt, FieldKind::Float},
                                        {"widtharandom", Arc::WidthARandomAt, FieldKind::Float},
                                        {"widthbrandom", Arc::WidthBRandomAt, FieldKind::Float},
                                        {"control1random", Arc::Control1RandomAt, FieldKind::Float},
                                        {"control2random", Arc::Control2RandomAt, FieldKind::Float},
                                        {"distance1random", Arc::Distance1RandomAt, FieldKind::Float},
                                        {"distance2random", Arc::Distance2RandomAt, FieldKind::Float},
                                        {"angle1random", Arc::Angle1RandomAt, FieldKind::Float},
                                        {"angle2random", Arc::Angle2RandomAt, FieldKind::Float},
                                        {"extrastrands", Arc::ExtraStrandsAt, FieldKind::Byte},
                                        {"extrasegments", Arc::ExtraSegmentsAt, FieldKind::Byte},
                                        {"seedintervala", Arc::SeedIntervalAAt, FieldKind::Half},
                                        {"seedintervalb", Arc::SeedIntervalBAt, FieldKind::Half},
                                        {"flip", Arc::FlipAt, FieldKind::Byte},
                                        {"worldu", Arc::WorldUAt, FieldKind::Byte},
                                        {"worldv", Arc::WorldVAt, FieldKind::Byte},
                                        {"randomstart", Arc::RandomStartAt, FieldKind::Byte},
                                        {"randomend", Arc::RandomEndAt, FieldKind::Byte},
                                        {"alphabytrack", Arc::AlphaByTrackAt, FieldKind::Byte}};
inline constexpr NamedField Swarm103[] = {{"rotation", Swarm::RotationAt, FieldKind::Vec},
                                          {"scale", Swarm::ScaleAt, FieldKind::Vec},
                                          {"position", Swarm::PositionAt, FieldKind::Vec},
                                          {"length", Swarm::LengthAt, FieldKind::Track},
                                          {"width", Swarm::WidthAt, FieldKind::Track},
                                          {"widthmiddle", Swarm::WidthMiddleAt, FieldKind::Track},
                                          {"twist", Swarm::TwistAt, FieldKind::Vec},
                                          {"bias", Swarm::BiasAt, FieldKind::Track},
                                          {"colour", Swarm::ColoursAt, FieldKind::Colour, 9, 0x90},
                                          {"middle", Swarm::MiddleAt, FieldKind::Track, 3, 0x20},
                                          {"uscale", Swarm::UScaleAt, FieldKind::Track, 3, 0x20},
                                          {"startwidth", Swarm::StartWidthAt, FieldKind::Float},
                                          {"startwidthrandom", Swarm::StartWidthAt + 4, FieldKind::Float},
                                          {"endwidth", Swarm::EndWidthAt, FieldKind::Float},
                                          {"endwidthrandom", Swarm::EndWidthAt + 4, FieldKind::Float},
                                          {"lengthfactor", Swarm::LengthFactorAt, FieldKind::Float},
                                          {"lengthfactorrandom", Swarm::LengthFactorAt + 4, FieldKind::Float},
                                          {"radius", Swarm::RadiusAt, FieldKind::Float},
                                          {"radiusrandom", Swarm::RadiusAt + 4, FieldKind::Float},
                                          {"height", Swarm::HeightAt, FieldKind::Float},
                                          {"heightrandom", Swarm::HeightAt + 4, FieldKind::Float},
                                          {"amplitude", Swarm::AmplitudeAt, FieldKind::Float},
                                          {"amplituderandom", Swarm::AmplitudeAt + 4, FieldKind::Float},
                                          {"outward", Swarm::OutwardAt, FieldKind::Float},
                                          {"outwardrandom", Swarm::OutwardAt + 4, FieldKind::Float},
                                          {"phasespeed", Swarm::PhaseSpeedAt, FieldKind::Float},
                                          {"phasespeedrandom", Swarm::PhaseSpeedAt + 4, FieldKind::Float},
                                          {"trails", Swarm::TrailsAt, FieldKind::Half},
                                          {"points", Swarm::PointsAt, FieldKind::Half},
                                          {"carry", Swarm::CarryAt, FieldKind::Byte},
                                          {"worldu", Swarm::WorldUAt, FieldKind::Byte},
                                          {"twisted", Swarm::TwistedAt, FieldKind::Byte},
                                          {"ownmiddle", Swarm::OwnMiddleAt, FieldKind::Byte},
                                          {"drift", Swarm::DriftAt, FieldKind::Byte},
                                          {"ustartrandom", Swarm::UStartRandomAt, FieldKind::Float},
                                          {"startangle", Swarm::StartAngleAt, FieldKind::Float},
                                          {"anglestep", Swarm::AngleStepAt, FieldKind::Float},
                                          {"even", Swarm::EvenAt, FieldKind::Byte},
                                          {"skiprandom", Swarm::SkipRandomAt, FieldKind::Byte},
                                          {"flip", Swarm::FlipAt, FieldKind::Byte},
                                          {"prewarm", Swarm::PrewarmAt, FieldKind::Half},
                                          {"mirrored", Swarm::MirroredAt, FieldKind::Byte},
                                          {"sharedu", Swarm::SharedUAt, FieldKind::Byte},
                                          {"driftvelocity", Swarm::DriftVelocityAt, FieldKind::Float},
                                          {"driftacceleration", Swarm::DriftAccelerationAt, FieldKind::Float},
                                          {"middlewidth", Swarm::MiddleWidthAt, FieldKind::Float},
                                          {"middlewidthrandom", Swarm::MiddleWidthAt + 4, FieldKind::Float}};
inline constexpr NamedField Stroke107[] = {{"bias", Stroke::BiasAt, FieldKind::Track},
                                           {"start", Stroke::StartAt, FieldKind::Vec},
                                           {"end", Stroke::EndAt, FieldKind::Vec},
                                           {"control1", Stroke::Control1At, FieldKind::Track},
                                           {"control2", Stroke::Control2At, FieldKind::Track},
                                           {"distance1", Stroke::Distance1At, FieldKind::Track},
                                           {"distance2", Stroke::Distance2At, FieldKind::Track},
                                           {"angle1", Stroke::Angle1At, FieldKind::Track},
                                           {"angle2", Stroke::Angle2At, FieldKind::Track},
                                           {"colour", Stroke::ColoursAt, FieldKind::Colour, 9, 0x90},
                                           {"speed", Stroke::SpeedAt, FieldKind::Track},
                                           {"acceleration", Stroke::AccelerationAt, FieldKind::Track},
                                           {"length", Stroke::LengthAt, FieldKind::Track},
                                           {"width0", Stroke::Width0At, FieldKind::Track},
                                           {"width1", Stroke::Width1At, FieldKind::Track},
                                           {"uscale", Stroke::UScaleAt, FieldKind::Track, 3, 0x20},
                                           {"middle", Stroke::MiddleAt, FieldKind::Track, 3, 0x20},
                                           {"speedrandom", Stroke::SpeedRandomAt, FieldKind::Float},
                                           {"accelerationrandom", Stroke::AccelerationRandomAt, FieldKind::Float},
                                           {"lengthrandom", Stroke::LengthRandomAt, FieldKind::Float},
                                           {"control1random", Stroke::Control1RandomAt, FieldKind::Float},
                                           {"distance1random", Stroke::Distance1RandomAt, FieldKind::Float},
                                           {"angle1random", Stroke::Angle1RandomAt, FieldKind::Float},
                                           {"control2random", Stroke::Control2RandomAt, FieldKind::Float},
                                           {"distance2random", Stroke::Distance2RandomAt, FieldKind::Float},
                                           {"angle2random", Stroke::Angle2RandomAt, FieldKind::Float},
                                           {"width0random", Stroke::Width0RandomAt, FieldKind::Float},
                                           {"width1random", Stroke::Width1RandomAt, FieldKind::Float},
                                           {"startspeed", Stroke::StartSpeedAt, FieldKind::Float},
                                           {"endspeed", Stroke::EndSpeedAt, FieldKind::Float},
                                           {"head", Stroke::HeadAt, FieldKind::Float},
                                           {"points", Stroke::PointsAt, FieldKind::Byte},
                                           {"flatstart", Stroke::FlatStartAt, FieldKind::Byte},
                                           {"flatend", Stroke::FlatEndAt, FieldKind::Byte},
                                           {"flipu", Stroke::FlipUAt, FieldKind::Byte},
                                           {"flipv", Stroke::FlipVAt, FieldKind::Byte},
                                           {"visiblepart", Stroke::VisiblePartAt, FieldKind::Byte},
                                           {"aimstart", Stroke::AimStartAt, FieldKind::Byte},
                                           {"aimend", Stroke::AimEndAt, FieldKind::Byte},
                                           {"startfromx", Stroke::StartFromXAt, FieldKind::Byte},
                                           {"endfromx", Stroke::EndFromXAt, FieldKind::Byte},
                                           {"redraw", Stroke::RedrawAt, FieldKind::Half},
                                           {"startspeedrandom", Stroke::StartSpeedRandomAt, FieldKind::Float},
                                           {"endspeedrandom", Stroke::EndSpeedRandomAt, FieldKind::Float},
                                           {"startangle", Stroke::StartAngleAt, FieldKind::Float},
                                           {"startanglerandom", Stroke::StartAngleRandomAt, FieldKind::Float},
                                           {"endangle", Stroke::EndAngleAt, FieldKind::Float},
                                           {"endanglerandom", Stroke::EndAngleRandomAt, FieldKind::Float},
                                           {"starttwist", Stroke::StartTwistAt, FieldKind::Float},
                                           {"endtwist", Stroke::EndTwistAt, FieldKind::Float}};
#define QS_QUAD_FIELDS(q)                                                                                              \
    {"colour", q.colours, FieldKind::Colour, static_cast<u8>(q.colourCount), 0x90},                                    \
        {"position", q.position, FieldKind::Vec, 4, 0x68}, {"rotation", q.rotation, FieldKind::Track, 4, 0x20},        \
        {"scale", q.scale, FieldKind::Vec, 4, 0x68}, {"uvscale", q.uvScale, FieldKind::Vec, 4, 0x68},                  \
        {"scaleorder", ElementScaleOrderAt, FieldKind::Byte}, {"zoom", ElementZoomAt, FieldKind::Byte}, {              \
        "attach", ElementQuadAttachAt, FieldKind::Byte                                                                 \
    }
inline constexpr NamedField Quad162[] = {QS_QUAD_FIELDS(FlatQuad)};
inline constexpr NamedField Quad165[] = {QS_QUAD_FIELDS(GradientQuad)};
inline constexpr NamedField Quad166[] = {QS_QUAD_FIELDS(GridQuad)};
#undef QS_QUAD_FIELDS
inline constexpr NamedField Layer[] = {{"scroll", LayerScrollAt, FieldKind::Vec},
                                       {"colour", LayerColourAt, FieldKind::Colour},
                                       {"shift", LayerShiftAt, FieldKind::Track},
                                       {"kind", LayerSourceKindAt, FieldKind::Byte},
                                       {"mesh", LayerMeshAt, FieldKind::Byte},
                                       {"texture", LayerTextureAt, FieldKind::Byte},
                                       {"second", LayerSecondAt, FieldKind::Byte},
                                       {"sheet", LayerSheetAt, FieldKind::Byte},
                                       {"animation", LayerAnimationAt, FieldKind::Byte},
                                       {"coordinates", LayerCoordinateModeAt, FieldKind::Byte},
                                       {"slot", LayerSlotAt, FieldKind::Byte},
                                       {"combine", LayerCombineAt, FieldKind::Byte},
                                       {"axis", LayerAxisAt, FieldKind::Byte},
                                       {"loopmode", LayerLoopModeAt, FieldKind::Byte},
                                       {"randomu", LayerRandomUAt, FieldKind::Float},
                                       {"randomv", LayerRandomVAt, FieldKind::Float},
                                       {"flags", LayerFlagsAt, FieldKind::Byte},
                                       {"setting121", LayerSetting121At, FieldKind::Byte},
                                       {"setting124", LayerSetting124At, FieldKind::Byte},
                                       {"gridpattern", LayerGridPatternAt, FieldKind::Byte}};
} // namespace detail

// The named fields of an element type (empty for types without texture layers).
inline std::span<const NamedField> ElementTypeFields(u8 type) {
    switch (type) {
    case 5:
        return detail::Mesh5;
    case 102:
        return detail::Arc102;
    case 103:
        return detail::Swarm103;
    case 107:
        return detail::Stroke107;
    case 162:
        return detail::Quad162;
    case 165:
        return detail::Quad165;
    case 166:
        return detail::Quad166;
    default:
        return {};
    }
}
// The fields of a texture layer ("layer.N.NAME"); "distortion" is the quad's or grid's own byte.
inline std::span<const NamedField> LayerFields() {
    return detail::Layer;
}
inline u32 LayerDistortionAt(u8 type) {
    return type == 166 ? LayerGridDistortionAt : LayerQuadDistortionAt;
}
// The target record of arcs and strokes (0 for other types).
inline u32 ElementTargetAt(u8 type) {
    return type == 102 ? Arc::TargetAt : type == 107 ? Stroke::TargetAt : 0;
}

// The three vector tracks and the integer track that the type-3 line element stores in degrees,
// percent and hundredths.
constexpr u32 LineDegreesAt = 0x0d0;
constexpr u32 LinePercentAt[2] = {0x1a0, 0x208};
constexpr u32 LineHundredthsAt = 0x270;

} // namespace QsEffLayout
