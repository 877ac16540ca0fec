#pragma once
// Builds effect files ("EFX0011" record streams) and the effect file group's settings file
// (index 0) and effect-number table (index 1). Every record is a multiple of 8 bytes and every
// object starts 8-aligned, since the loader uses the file in place and writes addresses into
// it. A definition's key arrays follow its object inside the same record.
//
// The text description, one command per line ('#' starts a comment; numbers are decimal or
// 0x hex; a field list is name=value pairs):
//   def INDEX [entry.N=SEQ] [start.N=SEQ] [frame.N=F] [end=SEQ] [loop=SEQ] [loopstart=F]
//       [repeat=1] [stoplast=1] [interval=SOURCE] [intervalend=F] [startentry=1] [layer=N]
//       [highest=N]
//   sequence DEF SLOT [cues=N] [mode=N] [nodes=A,B,..]
//   cue DEF SEQ SLOT KIND [start=F] [end=F] [enabled=N] [endless=1] [hit=1] [spawner=N]
//       [element=N] [subnode=1]
//   command TYPE FRAME [v1=N] [v2=N] [v3=N] [last=1] [extra=N]   (of the open kind-2 cue)
//   node INDEX KIND | spawner INDEX SHAPE | element INDEX TYPE   (opens an object)
//   u8|u16|i32|f32 OFFSET VALUE                                  (a field of the open object)
//   track OFFSET [int] [loop=N] [interp=N] [mode=N] [rloop=N] [rinterp=N] base F:V,.. [range F:V,..]
//   vec OFFSET [constant=N] [sharebase=N] [sharerandom=N] [basesharing=N] [randomsharing=N]
//   color OFFSET [constant=N] [sharebase=N] [sharerandom=N] [hsv=N] [stored=N]
//   texture ID NUMBER W H [form=N] [scale=F] [name=TEXT] [fill=RGBA | png=FILE | text=LABEL] [btx=1
//                                 [blocks=bc1|bc3|rgb8] [mips=1]]
//                                 ('R', raw pixels; btx=1: a BTX image of them, form 1, in
//                                 4x4 blocks or R8G8B8 texels, and with its box-filtered mip
//                                 chain when asked;
//                                 png=: the pixels of a W x H picture the caller's source reads;
//                                 text=: the line of text the label names, set by the caller)
//   sheet ID NUMBER LOOP TEXTURES.. ; frames as "frame TEXINDEX FLAGS U0 V0 U3 V3"
//   animation ID NUMBER then "aframe OP DURATION SHOWN TARGET" lines
//   palette ID NUMBER FORM COUNT | mesh ID NUMBER TEXTURES.. | bank ID NUMBER BANKID SIZE [sounds=N]
//   release TYPE [a b c]  | control BYTES..  | raw TAG TYPE BYTES..
//   control NAME [BYTES..]: pause variant phase restart passthrough bytec byted stop step masks
//     play release variantb clearoffset passthrough7 clearaccumulator repeatlimit, "text text=WORD",
//     "drawsettings [frameskip=N] [oneshot=1] [order=N] [scale=PERCENT] [tint=RGBA]",
//     "reserved TYPE" (6 7 14 15 16 18 20 21 22 24: read past and not acted on)
// An OFFSET of a field, track, vec or color line may be a field name of the open object:
//   node: position rotation scale orientation order offsetspace start end blend path, anchorA and
//     anchorB (with .offset .unit .kind .part .latch .flag0-2 .node .billboard), arc1 and arc2
//     (with .along .radius .angle .fixed);
//   spawner: count interval life inertia gravity damping speed path angles acceleration jerk
//     rotation angular scale tint attach element node order pool placement velocityframe
//     sampling orientation inherit.0-4 velocitymode vertical steprotation chain.0-6 chainnext,
//     and the shape's tail: radius spread angle angleranges angleb height box ringcount morph
//     shaperotation shapescale mesh.0-31;
//   element: inertia gravity damping alpha looplength loop tintfromspawner localspace keycolour
//     triggerarith trigger.0-7.spawner|mode|frame|element rotationorder scalebyelement rotationadd
//     facing scalemode depthbias, and by type (the tables of qs/QsEffLayout.h):
//     5 mesh: colour rotation scale position meshframe priority mesh.0-3 stateflag keepcolours
//       keepuvs keepnormals randommesh dualtexture randomcount;
//     102 arcs: rotation scale position aim colour.0-10 jitter widtha widthb tapera taperb
//       startradius endradius control1 control2 distance1 distance2 angle1 angle2 middle.0-1
//       uscale.0-1 vscale.0-1 strands segments bias, the randoms (startradiusrandom ...
//       angle2random) extrastrands extrasegments seedintervala seedintervalb flip worldu worldv
//       randomstart randomend alphabytrack;
//     103 trail swarms: rotation scale position length width widthmiddle twist bias colour.0-8
//       middle.0-2 uscale.0-2, per trail a value and its random (startwidth startwidthrandom,
//       endwidth, lengthfactor, radius, height, amplitude, outward, phasespeed, middlewidth),
//       trails points carry worldu twisted ownmiddle drift ustartrandom startangle anglestep even
//       skiprandom flip prewarm mirrored sharedu driftvelocity driftacceleration;
//     107 strokes: bias start end control1 control2 distance1 distance2 angle1 angle2 colour.0-8
//       speed acceleration length width0 width1 uscale.0-2 middle.0-2, their randoms,
//       startspeed endspeed head points flatstart flatend flipu flipv visiblepart aimstart aimend
//       startfromx endfromx redraw startangle endangle starttwist endtwist (and randoms);
//     162, 165, 166 quads: colour (.0-3 for 165, .0-8 for 166) position.0-3 rotation.0-3
//       scale.0-3 uvscale.0-3 scaleorder zoom attach;
//     their layers: layer.N.scroll colour shift kind mesh texture second sheet animation
//       coordinates slot combine axis loopmode randomu randomv flags gridpattern distortion;
//     arcs and strokes: target.offset unit kind part latch node billboard mode index keep lowbyte.
//   Vector and colour names take a component (.x .y .z, .r .g .b .a) to name one scalar track;
//   a typed name is refused by a line of another kind ("f32 strands", "u8 colour.0").
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct EffectKey {
    i32 frame = 0;
    f32 value = 0; // integer tracks store the value truncated
};

struct EffectTrackSpec {
    bool integer = false;
    std::vector<EffectKey> base, range;
    u16 baseLoop = 0, rangeLoop = 0;
    u8 baseInterp = 0, rangeInterp = 0, randomMode = 0;
};

class EffectFileWriter {
public:
    EffectFileWriter();

    // A record of any type: the fields at 12-15, then the body from 16.
    void record(u16 type, const Bytes& fields4, const Bytes& body, u16 tag = 0x100, i32 dataOffset = 0);
    void def(u16 index, const Bytes& body312);
    void sequence(u16 def, u8 slot, const Bytes& body536);
    void cue(u16 def, u8 sequence, u8 slot, u8 kind, const Bytes& cueBody);

    // An object definition (0x700, 0x800, 0xA00) of `size` bytes whose tracks are given by their
    // offsets; the key arrays go after the object.
    void object(u16 type, u16 index, u8 kind, Bytes body, const std::map<u32, EffectTrackSpec>& tracks);
    void resource(u16 id, char kind, u8 number, const Bytes& body);
    void control(const Bytes& body);

    // The whole file.
    Bytes build() const;

private:
    Bytes records_;
};

// Resource bodies.
Bytes effectTextureBody(u32 w, u32 h, const Bytes& pixels, std::string_view name, f32 scale = 1.0f, u32 form = 0);
struct EffectSheetFrame {
    u8 texture = 0;
    u8 flags = 1; // bit 0 present, bit 1 last part
    f32 u0 = 0, v0 = 0, u3 = 1, v3 = 1;
};
Bytes effectSheetBody(i32 loopLength, const std::vector<EffectSheetFrame>& frames, const Bytes& textureNumbers,
                      const Bytes& paletteNumbers = {});
struct EffectAnimFrame {
    u8 op = 0; // 0 show, 1 jump, 2 end
    u8 duration = 1;
    i16 shown = 0;
    i16 target = 0;
};
Bytes effectAnimationBody(const std::vector<EffectAnimFrame>& frames);
Bytes effectPaletteBody(u8 form, u8 count);
// A flat ring of `quads` quads between two radii, with a colour for each edge.
struct EffectRing {
    f32 inner = 0.0f, outer = 1.0f;
    u32 innerColour = 0xFFFFFFFFu, outerColour = 0xFFFFFFFFu;
};
// A mesh of `quads` four-corner polygons with index arrays and its texture numbers; without a
// ring every vertex array is zero.
Bytes effectMeshBody(u16 quads, const Bytes& textureNumbers, const EffectRing* ring = nullptr);
Bytes effectBankBody(i32 bankId, const Bytes& image);

// The pixels of a picture named by `png=`: RGBA8 (red in the low byte) rows top to bottom, or false
// with the reason in `error`.
struct EffectPicture {
    u32 width = 0, height = 0;
    std::vector<u32> rgba;
};
using EffectPictureSource = std::function<bool(const std::string& file, EffectPicture* out, std::string* error)>;
// The pixels of a W x H picture of the text a label names (`text=`), set by the caller.
using EffectTextSource =
    std::function<bool(const std::string& label, u32 width, u32 height, EffectPicture* out, std::string* error)>;

// The text description above; the error (with its line) in `error` when it cannot be read.
// Without a picture source a `png=` texture is refused.
bool buildEffectFile(std::string_view text, Bytes* out, std::string* error,
                     const EffectPictureSource& pictures = nullptr, const EffectTextSource& texts = nullptr);

// File (200, 0): {-, count, offset of record 0, stride} then 116-byte records.
Bytes effectSettingsFile(const std::vector<Bytes>& records);
// File (200, 1): u32 at 8 the offset of an i32 array.
Bytes effectNumberTable(const std::vector<i32>& entries);

} // namespace kivo::tools
