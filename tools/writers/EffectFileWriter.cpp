#include "writers/EffectFileWriter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "writers/BtxWriter.h"
#include "writers/SoundBankWriter.h"

#include "qs/QsEffLayout.h"

namespace kivo::tools {

namespace {

using namespace QsEffLayout;

void pad8(Bytes& b) {
    b.resize(alignUp(b.size(), 8));
}

void putKeys(Bytes& out, const std::vector<EffectKey>& keys, bool integer) {
    for (const EffectKey& k : keys) {
        appendU32(out, static_cast<u32>(k.frame));
        if (integer)
            appendU32(out, static_cast<u32>(static_cast<i32>(k.value)));
        else {
            out.resize(out.size() + 4);
            putF32(out, out.size() - 4, k.value);
        }
    }
}

} // namespace

EffectFileWriter::EffectFileWriter() = default;

void EffectFileWriter::record(u16 type, const Bytes& fields4, const Bytes& body, u16 tag, i32 dataOffset) {
    Bytes r(16, 0);
    putU16(r, 4, tag);
    putU16(r, 6, type);
    putU32(r, 8, static_cast<u32>(dataOffset));
    for (std::size_t i = 0; i < 4 && i < fields4.size(); ++i)
        r[12 + i] = fields4[i];
    appendBytes(r, body);
    pad8(r);
    putU32(r, 0, static_cast<u32>(r.size()));
    appendBytes(records_, r);
}

void EffectFileWriter::def(u16 index, const Bytes& body) {
    Bytes b = body;
    b.resize(std::max<std::size_t>(b.size(), DefSize));
    record(DefineDef, {static_cast<u8>(index), static_cast<u8>(index >> 8), 0, 0}, b);
}

void EffectFileWriter::sequence(u16 def, u8 slot, const Bytes& body) {
    Bytes b = body;
    b.resize(std::max<std::size_t>(b.size(), SequenceSize));
    record(DefineSequence, {static_cast<u8>(def), static_cast<u8>(def >> 8), slot, 0}, b);
}

void EffectFileWriter::cue(u16 def, u8 sequence, u8 slot, u8 kind, const Bytes& cueBody) {
    // Byte 16 is the kind, bytes 17-27 are unused; the cue starts at record offset 28.
    Bytes b(12, 0);
    b[0] = kind;
    Bytes c = cueBody;
    c.resize(std::max<std::size_t>(c.size(), CueMinSize));
    appendBytes(b, c);
    record(DefineCue, {static_cast<u8>(def), static_cast<u8>(def >> 8), sequence, slot}, b);
}

void EffectFileWriter::object(u16 type, u16 index, u8 kind, Bytes body, const std::map<u32, EffectTrackSpec>& tracks) {
    pad8(body);
    Bytes keys;
    for (const auto& [offset, t] : tracks) {
        if (offset + TrackSize > body.size()) continue;
        // Offsets are relative to the object (data offset 0).
        putU64(body, offset, t.base.empty() ? 0 : body.size() + keys.size());
        putKeys(keys, t.base, t.integer);
        putU64(body, offset + 8, t.range.empty() ? 0 : body.size() + keys.size());
        putKeys(keys, t.range, t.integer);
        putU16(body, offset + 16, t.baseLoop);
        putU16(body, offset + 18, t.rangeLoop);
        body[offset + 20] = static_cast<u8>(t.base.size());
        body[offset + 21] = static_cast<u8>(t.range.size());
        body[offset + 22] = t.baseInterp;
        body[offset + 23] = t.rangeInterp;
        body[offset + 24] = t.randomMode;
    }
    appendBytes(body, keys);
    const bool wide = type != DefineNode;
    record(type, {static_cast<u8>(index), static_cast<u8>(wide ? index >> 8 : 0), kind, 0}, body);
}

void EffectFileWriter::resource(u16 id, char kind, u8 number, const Bytes& body) {
    record(DefineResource, {static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(kind), number}, body);
}

void EffectFileWriter::control(const Bytes& body) {
    Bytes fields(body.begin(), body.begin() + std::min<std::size_t>(4, body.size()));
    Bytes rest(body.size() > 4 ? body.begin() + 4 : body.end(), body.end());
    record(Control, fields, rest);
}

Bytes EffectFileWriter::build() const {
    Bytes out(HeaderSize, 0);
    std::memcpy(out.data(), Magic, sizeof Magic);
    appendBytes(out, records_);
    return out;
}

Bytes effectTextureBody(u32 w, u32 h, const Bytes& pixels, std::string_view name, f32 scale, u32 form) {
    Bytes b(TextureHeaderSize, 0);
    putU32(b, 0, form);
    putU32(b, 4, w);
    putU32(b, 8, h);
    putF32(b, 12, scale);
    putU32(b, 16, static_cast<u32>(pixels.size()));
    for (u32 i = 0; i < TextureNameSize; ++i)
        b[20 + i] = (i < name.size() ? static_cast<u8>(name[i]) : 0) ^ TextureNameKey;
    appendBytes(b, pixels);
    return b;
}

Bytes effectSheetBody(i32 loopLength, const std::vector<EffectSheetFrame>& frames, const Bytes& textureNumbers,
                      const Bytes& paletteNumbers) {
    Bytes b(SheetHeaderSize, 0);
    putU16(b, 0, static_cast<u16>(frames.size()));
    b[2] = static_cast<u8>(textureNumbers.size());
    b[3] = static_cast<u8>(paletteNumbers.size());
    putU32(b, 4, static_cast<u32>(loopLength));
    for (const EffectSheetFrame& f : frames) {
        Bytes fr(SheetFrameSize, 0);
        const f32 u[4] = {f.u0, f.u3, f.u0, f.u3}, v[4] = {f.v0, f.v0, f.v3, f.v3};
        for (int c = 0; c < 4; ++c) {
            putF32(fr, 16 * c, u[c] * 2 - 1);
            // Pictures run top row first while the quad's y axis points up: v 0 is the top edge.
            putF32(fr, 16 * c + 4, 1 - v[c] * 2);
            putF32(fr, 16 * c + 12, 1.0f);
            putF32(fr, 0x40 + 8 * c, u[c]);
            putF32(fr, 0x44 + 8 * c, v[c]);
        }
        putU32(fr, 0x60, 0x80808080u);
        fr[0x70] = f.flags;
        fr[0x71] = f.texture;
        appendBytes(b, fr);
    }
    appendBytes(b, textureNumbers);
    appendBytes(b, paletteNumbers);
    return b;
}

Bytes effectAnimationBody(const std::vector<EffectAnimFrame>& frames) {
    Bytes b(AnimationHeaderSize, 0);
    putU16(b, 0, static_cast<u16>(frames.size()));
    for (const EffectAnimFrame& f : frames) {
        Bytes fr(AnimationFrameSize, 0);
        fr[8] = f.op;
        fr[9] = f.duration;
        putU16(fr, 10, static_cast<u16>(f.shown));
        putU16(fr, 12, static_cast<u16>(f.target));
        appendBytes(b, fr);
    }
    return b;
}

Bytes effectPaletteBody(u8 form, u8 count) {
    Bytes b = {form};
    if (form == 255) return b;
    b.push_back(count);
    const u32 colours = form == 0 ? 16 : 256;
    for (u32 i = 0; i < colours * count; ++i)
        appendU32(b, 0xFF000000u | (i * 0x010203u));
    return b;
}

Bytes effectMeshBody(u16 quads, const Bytes& textureNumbers, const EffectRing* ring) {
    Bytes b(MeshHeaderSize, 0);
    b[0] = 1;
    const u16 corners = static_cast<u16>(4 * quads);
    putU16(b, 6, quads);
    putU16(b, 8, corners);  // positions
    putU16(b, 10, corners); // normals
    putU16(b, 12, corners); // colours
    putU16(b, 14, corners); // texture coordinates
    putU16(b, 16, static_cast<u16>(textureNumbers.size()));
    const std::size_t positionsAt = b.size(), normalsAt = positionsAt + 16u * corners;
    const std::size_t coloursAt = normalsAt + 16u * corners, uvsAt = coloursAt + 4u * corners;
    b.resize(b.size() + 16u * corners + 16u * corners + 4u * corners + 8u * corners);
    if (ring != nullptr) {
        // Quad i spans the angles i and i + 1 of the ring, its corners in strip order: inner and
        // outer edge at the first angle, then at the second; flat in the x-z plane, facing up.
        for (u16 q = 0; q < quads; ++q)
            for (int k = 0; k < 4; ++k) {
                const u32 c = 4u * q + static_cast<u32>(k);
                const f32 a = 6.2831855f * static_cast<f32>(q + (k >> 1)) / static_cast<f32>(quads);
                const f32 r = (k & 1) != 0 ? ring->outer : ring->inner;
                putF32(b, positionsAt + 16 * c, r * std::cos(a));
                putF32(b, positionsAt + 16 * c + 8, r * std::sin(a));
                putF32(b, positionsAt + 16 * c + 12, 1.0f);
                putF32(b, normalsAt + 16 * c + 4, 1.0f);
                putU32(b, coloursAt + 4 * c, (k & 1) != 0 ? ring->outerColour : ring->innerColour);
                putF32(b, uvsAt + 8 * c, static_cast<f32>(q + (k >> 1)) / static_cast<f32>(quads));
                putF32(b, uvsAt + 8 * c + 4, (k & 1) != 0 ? 1.0f : 0.0f);
            }
    }
    for (int a = 0; a < 2; ++a)
        for (u16 i = 0; i < corners; ++i)
            appendU16(b, i);
    b.resize(b.size() + quads);
    appendBytes(b, textureNumbers);
    return b;
}

Bytes effectBankBody(i32 bankId, const Bytes& image) {
    Bytes b(BankHeaderSize, 0);
    putU32(b, 0, static_cast<u32>(bankId));
    putU32(b, 4, 0xFFFFFFFFu);
    putU32(b, 8, static_cast<u32>(image.size()));
    appendBytes(b, image);
    return b;
}

Bytes effectSettingsFile(const std::vector<Bytes>& records) {
    constexpr u32 Stride = 116;
    Bytes b(16, 0);
    putU32(b, 4, static_cast<u32>(records.size()));
    putU32(b, 8, 16);
    putU32(b, 12, Stride);
    for (const Bytes& r : records) {
        Bytes rec = r;
        rec.resize(Stride);
        appendBytes(b, rec);
    }
    return b;
}

Bytes effectNumberTable(const std::vector<i32>& entries) {
    Bytes b(16, 0);
    putU32(b, 8, 16);
    for (i32 e : entries)
        appendU32(b, static_cast<u32>(e));
    return b;
}

// The text description -----------------------------------------------------------------------

namespace {

// Field names of node, spawner and element objects, so descriptions name what they set.
// Anchor and arc records take a suffix: "anchorA.kind", "arc1.fixed".
bool NodeFieldOffset(u8 kind, const std::string& name, u32* out) {
    auto split = [&](const std::string& head, u32 base, std::initializer_list<std::pair<const char*, u32>> sub) {
        if (name.rfind(head, 0) != 0) return false;
        const std::string rest = name.substr(head.size());
        if (rest.empty()) return (*out = base), true;
        for (const auto& [n, at] : sub)
            if (rest == std::string(".") + n) return (*out = base + at), true;
        return false;
    };
    const std::initializer_list<std::pair<const char*, u32>> anchor = {{"offset", 0},
                                                                       {"unit", AnchorUnitAt},
                                                                       {"kind", AnchorKindAt},
                                                                       {"part", AnchorPartAt},
                                                                       {"latch", AnchorLatchAt},
                                                                       {"flag0", AnchorFlagBitAt[0]},
                                                                       {"flag1", AnchorFlagBitAt[1]},
                                                                       {"flag2", AnchorFlagBitAt[2]},
                                                                       {"node", AnchorNodeAt},
                                                                       {"billboard", AnchorBillboardAt}};
    const std::initializer_list<std::pair<const char*, u32>> arc = {
        {"along", 0}, {"radius", 0x20}, {"angle", ArcAngleAt}, {"fixed", ArcFixedAt}};
    const u32 a = kind == 1 ? Node1AnchorAAt : Node0AnchorAt;
    const u32 b = kind == 0 ? Node0AnchorAt : kind == 1 ? Node1AnchorBAt : NodePathAnchorBAt;
    if (split("anchorA", a, anchor) || split("anchorB", b, anchor)) return true;
    if (kind >= 2 && split("arc1", NodeArc1At, arc)) return true;
    if (kind == 3 && split("arc2", Node3Arc2At, arc)) return true;
    static const std::pair<const char*, u32> plain[] = {
        {"position", NodePositionAt},       {"rotation", NodeRotationAt},   {"scale", NodeScaleAt},
        {"orientation", NodeOrientationAt}, {"order", NodeRotationOrderAt}, {"offsetspace", NodeOffsetSpaceAt},
        {"start", NodeStartFrameAt},        {"end", NodeEndFrameAt}};
    for (const auto& [n, at] : plain)
        if (name == n) return (*out = at), true;
    if (name == "blend" && kind == 1) return (*out = Node1BlendAt), true;
    if (name == "path" && (kind == 2 || kind == 3)) return (*out = kind == 2 ? Node2PathAt : Node3PathAt), true;
    return false;
}

bool SpawnerFieldOffset(u8 shape, const std::string& name, u32* out) {
    static const std::pair<const char*, u32> plain[] = {{"count", SpawnerCountTrackAt},
                                                        {"interval", SpawnerIntervalTrackAt},
                                                        {"life", SpawnerLifeTrackAt},
                                                        {"inertia", SpawnerInertiaTrackAt},
                                                        {"gravity", SpawnerGravityTrackAt},
                                                        {"damping", SpawnerDampingTrackAt},
                                                        {"speed", SpawnerSpeedTrackAt},
                                                        {"path", SpawnerPathTrackAt},
                                                        {"angles", SpawnerAnglesTrackAt},
                                                        {"acceleration", SpawnerAccelerationTrackAt},
                                                        {"jerk", SpawnerJerkTrackAt},
                                                        {"rotation", SpawnerRotationTrackAt},
                                                        {"angular", SpawnerAngularTrackAt},
                                                        {"scale", SpawnerScaleTrackAt},
                                                        {"tint", SpawnerTintTrackAt},
                                                        {"attach", SpawnerAttachAt},
                                                        {"element", SpawnerElementAt},
                                                        {"node", SpawnerNodeAt},
                                                        {"order", SpawnerRotationOrderAt},
                                                        {"pool", SpawnerPoolSizeAt},
                                                        {"placement", SpawnerPlacementAt},
                                                        {"velocityframe", SpawnerVelocityFrameAt},
                                                        {"sampling", SpawnerSamplingAt},
                                                        {"orientation", SpawnerOrientationAt},
                                                        {"velocitymode", SpawnerVelocityModeAt},
                                                        {"vertical", SpawnerVerticalAt},
                                                        {"steprotation", SpawnerStepRotationAt},
                                                        {"chainnext", SpawnerChainNextAt}};
    for (const auto& [n, at] : plain)
        if (name == n) return (*out = at), true;
    for (u32 k = 0; k < 5; ++k)
        if (name == "inherit." + std::to_string(k)) return (*out = SpawnerInheritAt + k), true;
    for (u32 k = 0; k < SpawnerChainCount; ++k)
        if (name == "chain." + std::to_string(k)) return (*out = SpawnerChainAt + 2 * k), true;
    // The shape's tail.
    struct Tail {
        u8 shape;
        const char* name;
        u32 at;
    };
    static const Tail tails[] = {{2, "radius", ShapeRadiusAt},
                                 {2, "spread", ShapeSpreadAt},
                                 {2, "angle", ShapeAngleAt},
                                 {2, "shaperotation", Shape2RotationAt},
                                 {2, "shapescale", Shape2ScaleAt},
                                 {3, "radius", ShapeRadiusAt},
                                 {3, "spread", ShapeSpreadAt},
                                 {3, "angleranges", ShapeAngleAt},
                                 {3, "shaperotation", Shape3RotationAt},
                                 {3, "shapescale", Shape3ScaleAt},
                                 {4, "box", ShapeRadiusAt},
                                 {4, "shaperotation", Shape4RotationAt},
                                 {4, "shapescale", Shape4ScaleAt},
                                 {5, "radius", ShapeRadiusAt},
                                 {5, "spread", ShapeSpreadAt},
                                 {5, "angle", ShapeAngleAt},
                                 {5, "height", Shape5HeightAt},
                                 {5, "shaperotation", Shape56RotationAt},
                                 {5, "shapescale", Shape56ScaleAt},
                                 {6, "radius", ShapeRadiusAt},
                                 {6, "spread", ShapeSpreadAt},
                                 {6, "angle", ShapeAngleAt},
                                 {6, "angleb", Shape6AngleBAt},
                                 {6, "shaperotation", Shape56RotationAt},
                                 {6, "shapescale", Shape56ScaleAt},
                                 {7, "radius", ShapeRadiusAt},
                                 {7, "ringcount", Shape7CountAt},
                                 {7, "shaperotation", Shape7RotationAt},
                                 {7, "shapescale", Shape7ScaleAt},
                                 {8, "shaperotation", Shape8RotationAt},
                                 {8, "shapescale", Shape8ScaleAt},
                                 {8, "morph", Shape8MorphAt}};
    for (const Tail& t : tails)
        if (t.shape == shape && name == t.name) return (*out = t.at), true;
    for (u32 k = 0; shape == 8 && k < 32; ++k)
        if (name == "mesh." + std::to_string(k)) return (*out = 0x5a0 + k), true;
    return false;
}

bool ElementFieldOffset(const std::string& name, u32* out) {
    static const std::pair<const char*, u32> plain[] = {{"inertia", ElementInertiaTrackAt},
                                                        {"gravity", ElementGravityTrackAt},
                                                        {"damping", ElementDampingTrackAt},
                                                        {"alpha", ElementAlphaTrackAt},
                                                        {"looplength", ElementLoopLengthAt},
                                                        {"loop", ElementLoopAt},
                                                        {"tintfromspawner", ElementTintFromSpawnerAt},
                                                        {"localspace", ElementLocalSpaceAt},
                                                        {"keycolour", ElementKeyColourAt},
                                                        {"colourcombine", ElementColorCombineAt},
                                                        {"layeroverride", ElementLayerOverrideAt},
                                                        {"layer", ElementLayerAt},
                                                        {"alphatest", ElementAlphaTestAt},
                                                        {"alpharef", ElementAlphaRefAt},
                                                        {"state1f", ElementState1FAt},
                                                        {"state2off", ElementState2OffAt},
                                                        {"blink", ElementBlinkPeriodAt},
                                                        {"triggerarith", ElementTriggerArithmeticAt}};
    for (const auto& [n, at] : plain)
        if (name == n) return (*out = at), true;
    for (u32 k = 0; k < ElementTriggerSlots; ++k) {
        const std::string t = "trigger." + std::to_string(k) + ".";
        if (name == t + "spawner") return (*out = ElementTriggerSpawnerAt + 2 * k), true;
        if (name == t + "mode") return (*out = ElementTriggerModeAt + k), true;
        if (name == t + "frame") return (*out = ElementTriggerFrameAt + 2 * k), true;
        if (name == t + "element") return (*out = ElementTriggerElementAt + 2 * k), true;
    }
    return false;
}

// What a named element field is, so a line that writes it the wrong way is refused.
enum class Use { Any, Byte, Half, Float, Track, Vec, Colour };

Use UseOf(FieldKind k) {
    switch (k) {
    case FieldKind::Byte:
        return Use::Byte;
    case FieldKind::Half:
        return Use::Half;
    case FieldKind::Float:
        return Use::Float;
    case FieldKind::Track:
        return Use::Track;
    case FieldKind::Vec:
        return Use::Vec;
    case FieldKind::Colour:
        return Use::Colour;
    }
    return Use::Any;
}

// A name from a field table: "NAME", "NAME.K" for indexed fields, and a component suffix for
// vector (.x .y .z) and colour (.r .g .b .a) fields, which names one of their scalar tracks.
bool TableFieldOffset(std::span<const NamedField> table, u32 base, const std::string& name, u32* out, Use* use) {
    for (const NamedField& f : table) {
        const std::string head = f.name;
        if (name.rfind(head, 0) != 0) continue;
        std::string rest = name.substr(head.size());
        u32 at = base + f.at;
        if (f.count > 1) {
            if (rest.size() < 2 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1]))) continue;
            std::size_t used = 1;
            u32 k = 0;
            while (used < rest.size() && used < 4 && std::isdigit(static_cast<unsigned char>(rest[used])))
                k = k * 10 + static_cast<u32>(rest[used++] - '0');
            if (k >= f.count) continue;
            at += k * f.stride;
            rest = rest.substr(used);
        }
        if (rest.empty()) return (*out = at), (*use = UseOf(f.kind)), true;
        static const char Vec[] = "xyz", Col[] = "rgba";
        const char* parts = f.kind == FieldKind::Vec ? Vec : f.kind == FieldKind::Colour ? Col : nullptr;
        if (parts == nullptr || rest.size() != 2 || rest[0] != '.') continue;
        for (u32 c = 0; parts[c] != '\0'; ++c)
            if (rest[1] == parts[c]) return (*out = at + c * TrackSize), (*use = Use::Track), true;
    }
    return false;
}

// The fields of element types with texture layers, their layers ("layer.N.NAME") and, for arcs
// and strokes, their target record ("target.kind", "target.mode" ...).
bool TypedElementFieldOffset(u8 type, const std::string& name, u32* out, Use* use) {
    static const NamedField Shared[] = {{"rotationorder", ElementRotationOrderAt, FieldKind::Byte},
                                        {"scalebyelement", ElementScaleByElementAt, FieldKind::Byte},
                                        {"rotationadd", ElementRotationAddAt, FieldKind::Byte},
                                        {"facing", ElementFacingAt, FieldKind::Byte},
                                        {"scalemode", ElementScaleOrderAt, FieldKind::Byte},
                                        {"depthbias", ElementDepthBiasAt, FieldKind::Byte}};
    if (TableFieldOffset(Shared, 0, name, out, use)) return true;
    if (TableFieldOffset(ElementTypeFields(type), 0, name, out, use)) return true;
    const DefLayout* l = ElementLayout(type);
    if (l != nullptr && name.rfind("layer.", 0) == 0 && name.size() > 8 && name[7] == '.') {
        const u32 k = static_cast<u32>(name[6] - '0');
        if (k >= l->layers.size()) return false;
        const std::string field = name.substr(8);
        if (field == "distortion" && (type == 162 || type == 166))
            return (*out = l->layers[k] + LayerDistortionAt(type)), (*use = Use::Byte), true;
        return TableFieldOffset(LayerFields(), l->layers[k], field, out, use);
    }
    if (const u32 t = ElementTargetAt(type); t != 0 && name.rfind("target.", 0) == 0) {
        static const NamedField Target[] = {{"offset", 0, FieldKind::Vec},
                                            {"unit", AnchorUnitAt, FieldKind::Byte},
                                            {"kind", AnchorKindAt, FieldKind::Byte},
                                            {"part", AnchorPartAt, FieldKind::Byte},
                                            {"latch", AnchorLatchAt, FieldKind::Byte},
                                            {"node", AnchorNodeAt, FieldKind::Byte},
                                            {"billboard", AnchorBillboardAt, FieldKind::Byte},
                                            {"mode", TargetModeAt, FieldKind::Byte},
                                            {"index", TargetNodeAt, FieldKind::Byte},
                                            {"keep", TargetLatchAt, FieldKind::Byte},
                                            {"lowbyte", TargetOwnerLowAt, FieldKind::Byte}};
        return TableFieldOffset(Target, t, name.substr(7), out, use);
    }
    return false;
}

struct Parser {
    EffectFileWriter writer;
    EffectPictureSource pictures;
    EffectTextSource texts;
    // The open object.
    u16 type = 0, index = 0;
    u8 kind = 0;
    Bytes body;
    std::map<u32, EffectTrackSpec> tracks;
    // The open sheet or animation.
    char resKind = 0;
    u16 resId = 0;
    u8 resNumber = 0;
    i32 sheetLoop = 0;
    Bytes sheetTextures;
    std::vector<EffectSheetFrame> frames;
    std::vector<EffectAnimFrame> aframes;
    // The open cue, written when the next command that is not one of its commands comes.
    bool cueOpen = false;
    u16 cueDef = 0;
    u8 cueSeq = 0, cueSlot = 0, cueKind = 0;
    Bytes cueBody;
    std::string error;

    // A field offset: a number or a field name of the open object. A typed name written by a
    // line of another kind (a byte through "track", a track through "f32") is refused.
    bool offset(const std::string& word, i64* out, Use wanted = Use::Any) {
        if (num(word, out)) return true;
        u32 at = 0;
        Use use = Use::Any;
        const bool named = type == DefineNode      ? NodeFieldOffset(kind, word, &at)
                           : type == DefineSpawner ? SpawnerFieldOffset(kind, word, &at)
                           : type == DefineElement
                               ? ElementFieldOffset(word, &at) || TypedElementFieldOffset(kind, word, &at, &use)
                               : false;
        if (!named) return false;
        if (use != Use::Any && wanted != Use::Any && use != wanted) {
            error = "field '" + word + "' is not written by this line";
            return false;
        }
        *out = at;
        return true;
    }
    static bool num(const std::string& s, i64* out) {
        if (s.empty()) return false;
        char* end = nullptr;
        *out = std::strtoll(s.c_str(), &end, 0);
        return end != nullptr && *end == '\0';
    }
    static bool flt(const std::string& s, f32* out) {
        char* end = nullptr;
        *out = std::strtof(s.c_str(), &end);
        return !s.empty() && end != nullptr && *end == '\0';
    }
    static std::map<std::string, std::string> fields(const std::vector<std::string>& w, std::size_t from) {
        std::map<std::string, std::string> f;
        for (std::size_t i = from; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            if (eq == std::string::npos)
                f[w[i]] = "1";
            else
                f[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        return f;
    }
    static i64 field(const std::map<std::string, std::string>& f, const std::string& name, i64 fallback) {
        const auto it = f.find(name);
        i64 v;
        return it != f.end() && num(it->second, &v) ? v : fallback;
    }

    void flush() {
        if (cueOpen) writer.cue(cueDef, cueSeq, cueSlot, cueKind, cueBody);
        cueOpen = false;
        if (type != 0) writer.object(type, index, kind, body, tracks);
        type = 0;
        tracks.clear();
        if (resKind == 'P') writer.resource(resId, 'P', resNumber, effectSheetBody(sheetLoop, frames, sheetTextures));
        if (resKind == 'Q') writer.resource(resId, 'Q', resNumber, effectAnimationBody(aframes));
        resKind = 0;
        frames.clear();
        aframes.clear();
    }

    bool keys(const std::string& list, std::vector<EffectKey>* out) {
        std::stringstream ss(list);
        std::string item;
        while (std::getline(ss, item, ',')) {
            const auto colon = item.find(':');
            i64 frame;
            f32 value;
            if (colon == std::string::npos || !num(item.substr(0, colon), &frame) ||
                !flt(item.substr(colon + 1), &value))
                return false;
            out->push_back({static_cast<i32>(frame), value});
        }
        return true;
    }

    // A control row by name: "control NAME [BYTES..] [fields]"; the bytes fill the row after
    // its type byte, the rest of the row stays zero.
    bool namedControl(const std::vector<std::string>& w, const std::map<std::string, std::string>& f, Bytes* out) {
        struct Row {
            const char* name;
            u8 type, size;
        };
        static constexpr Row Rows[] = {{"pause", 0, 2},        {"variant", 1, 2},       {"phase", 2, 2},
                                       {"restart", 3, 3},      {"passthrough", 4, 14},  {"drawsettings", 5, 50},
                                       {"bytec", 8, 2},        {"byted", 9, 2},         {"stop", 10, 1},
                                       {"step", 11, 1},        {"masks", 12, 9},        {"play", 13, 2},
                                       {"text", 17, 2},        {"release", 19, 2},      {"variantb", 23, 2},
                                       {"clearoffset", 25, 1}, {"passthrough7", 26, 8}, {"clearaccumulator", 27, 1},
                                       {"repeatlimit", 28, 2}};
        // The types the library reads past without acting on: "control reserved TYPE".
        static constexpr Row Reserved[] = {
            {"reserved", 6, 1},  {"reserved", 7, 1},  {"reserved", 14, 1}, {"reserved", 15, 1}, {"reserved", 16, 1},
            {"reserved", 18, 1}, {"reserved", 20, 2}, {"reserved", 21, 2}, {"reserved", 22, 1}, {"reserved", 24, 1}};
        const Row* row = nullptr;
        for (const Row& r : Rows)
            if (w[1] == r.name) row = &r;
        if (w[1] == "reserved") {
            i64 t = -1;
            if (w.size() > 2) num(w[2], &t);
            for (const Row& r : Reserved)
                if (t == r.type) row = &r;
            if (row == nullptr) return (error = "control reserved needs one of 6 7 14 15 16 18 20 21 22 24"), false;
            out->assign(row->size, 0);
            (*out)[0] = row->type;
            return true;
        }
        if (row == nullptr) return (error = "unknown control row '" + w[1] + "'"), false;
        Bytes& b = *out;
        b.assign(row->size, 0);
        b[0] = row->type;
        std::size_t at = 1;
        for (std::size_t i = 2; i < w.size() && w[i].find('=') == std::string::npos; ++i) {
            i64 v;
            if (!num(w[i], &v)) return (error = "bad control byte '" + w[i] + "'"), false;
            if (row->type == 3 && at == 1) {
                putU16(b, 1, static_cast<u16>(v));
                at = 3;
                continue;
            }
            if (at >= b.size()) return (error = "too many bytes for control row '" + w[1] + "'"), false;
            b[at++] = static_cast<u8>(v);
        }
        if (row->type == 17) {
            const std::string text = f.count("text") != 0 ? f.at("text") : "";
            if (text.size() > 127) return (error = "control text is longer than 127 bytes"), false;
            b.resize(2);
            b[1] = static_cast<u8>(text.size());
            b.insert(b.end(), text.begin(), text.end());
        }
        if (row->type == 5) {
            b[2] = static_cast<u8>(field(f, "frameskip", 0));
            b[3] = static_cast<u8>(field(f, "oneshot", 0));
            b[8] = static_cast<u8>(field(f, "order", 0));
            f32 scale = 100.0f;
            if (f.count("scale") != 0 && !flt(f.at("scale"), &scale)) return (error = "bad control scale"), false;
            putF32(b, 9, scale);
            for (int k = 0; k < 4; ++k)
                putF32(b, 29 + 4 * k, 100.0f);
            const u32 tint = static_cast<u32>(field(f, "tint", 0x80808080));
            for (int k = 0; k < 4; ++k)
                b[45 + k] = static_cast<u8>(tint >> (8 * k));
        }
        return true;
    }

    bool line(const std::vector<std::string>& w) {
        const std::string& c = w[0];
        std::vector<i64> n;
        for (std::size_t i = 1; i < w.size() && w[i].find('=') == std::string::npos; ++i) {
            i64 v;
            if (!num(w[i], &v)) break;
            n.push_back(v);
        }
        const auto f = fields(w, 1 + n.size());
        auto need = [&](std::size_t k) {
            if (n.size() < k) error = "'" + c + "' needs " + std::to_string(k) + " numbers";
            return n.size() >= k;
        };
        if (c == "def") {
            if (!need(1)) return false;
            flush();
            Bytes b(DefSize, 0);
            for (int e = 0; e < 16; ++e)
                b[9 + e] = static_cast<u8>(field(f, "entry." + std::to_string(e), 0));
            for (int s = 1; s <= 7; ++s)
                b[s - 1] = static_cast<u8>(field(f, "start." + std::to_string(s), 0));
            for (int s = 1; s <= 7; ++s)
                putU16(b, 32 + 2 * (s - 1), static_cast<u16>(field(f, "frame." + std::to_string(s), 0)));
            b[7] = static_cast<u8>(field(f, "end", 0));
            b[8] = static_cast<u8>(field(f, "loop", 0));
            b[25] = static_cast<u8>(field(f, "stoplast", 0));
            b[26] = static_cast<u8>(field(f, "repeat", 0));
            b[27] = static_cast<u8>(field(f, "interval", 0));
            putU16(b, 46, static_cast<u16>(field(f, "loopstart", 0)));
            putU16(b, 50, static_cast<u16>(field(f, "intervalend", 0)));
            putU16(b, 54, static_cast<u16>(field(f, "startentry", 0)));
            b[28] = static_cast<u8>(field(f, "highest", 0));
            b[31] = static_cast<u8>(field(f, "layer", 0));
            writer.def(static_cast<u16>(n[0]), b);
        } else if (c == "sequence") {
            if (!need(2)) return false;
            flush();
            Bytes b(SequenceSize, 0);
            b[0] = static_cast<u8>(n[1]);
            b[1] = static_cast<u8>(field(f, "mode", 0));
            b[3] = static_cast<u8>(field(f, "cues", 0));
            if (f.count("nodes") != 0) {
                // Up to 20 node definition numbers at 4.
                std::stringstream ss(f.at("nodes"));
                std::string item;
                u8 count = 0;
                while (std::getline(ss, item, ',') && count < 20) {
                    i64 v;
                    if (!num(item, &v)) return (error = "bad node list"), false;
                    b[4 + count++] = static_cast<u8>(v);
                }
                b[2] = count;
            }
            writer.sequence(static_cast<u16>(n[0]), static_cast<u8>(n[1]), b);
        } else if (c == "cue") {
            if (!need(4)) return false;
            flush();
            Bytes b(n[3] == 2 ? CueSize : CueMinSize, 0);
            b[2] = static_cast<u8>(field(f, "endless", 0));
            b[5] = static_cast<u8>(field(f, "enabled", 1));
            b[6] = static_cast<u8>(field(f, "hit", 0));
            putU32(b, 8, static_cast<u32>(field(f, "start", 0)));
            putU32(b, 12, static_cast<u32>(field(f, "end", 0)));
            if (n[3] != 2) {
                putU16(b, 16, static_cast<u16>(field(f, "spawner", 0)));
                putU16(b, 18, static_cast<u16>(field(f, "element", 0)));
                b[20] = static_cast<u8>(field(f, "subnode", 0));
            }
            cueOpen = true;
            cueDef = static_cast<u16>(n[0]), cueSeq = static_cast<u8>(n[1]), cueSlot = static_cast<u8>(n[2]);
            cueKind = static_cast<u8>(n[3]);
            cueBody = b;
        } else if (c == "command") {
            // A timed command of the open command-list cue, in frame order.
            if (!cueOpen || cueKind != 2 || !need(2))
                return (error = error.empty() ? "'command' needs an open command cue" : error), false;
            const u8 at = cueBody[16];
            if (at >= 16) return (error = "a cue holds at most 16 commands"), false;
            const std::size_t o = 20 + 20u * at;
            cueBody[o] = static_cast<u8>(n[0]);
            putU16(cueBody, o + 2, static_cast<u16>(n[1]));
            putU32(cueBody, o + 4, static_cast<u32>(field(f, "v1", 0)));
            putU32(cueBody, o + 8, static_cast<u32>(field(f, "v2", 0)));
            putU32(cueBody, o + 12, static_cast<u32>(field(f, "v3", 0)));
            cueBody[o + 16] = static_cast<u8>(field(f, "last", 0));
            cueBody[o + 17] = static_cast<u8>(field(f, "extra", 0));
            cueBody[16] = static_cast<u8>(at + 1);
        } else if (c == "node" || c == "spawner" || c == "element") {
            if (!need(2)) return false;
            flush();
            type = c == "node" ? DefineNode : c == "spawner" ? DefineSpawner : DefineElement;
            index = static_cast<u16>(n[0]);
            kind = static_cast<u8>(n[1]);
            const DefLayout* l = type == DefineNode      ? NodeLayout(kind)
                                 : type == DefineSpawner ? SpawnerLayout(kind)
                                                         : ElementLayout(kind);
            body.assign(l != nullptr ? l->size : static_cast<u32>(field(f, "size", 0x100)), 0);
            // Vector tracks are evaluated unless a line says otherwise.
            if (l != nullptr) {
                auto evaluated = [&](std::span<const TrackRun> runs, u32 base) {
                    for (const TrackRun& r : runs)
                        for (u32 g = 0; g < r.groups; ++g)
                            if (r.count == 3) body[base + r.offset + g * r.stride + 0x62] = 2;
                };
                evaluated(l->tracks, 0);
                for (u16 layer : l->layers)
                    evaluated(LayerTracks, layer);
            }
        } else if (c == "u8" || c == "u16" || c == "i32" || c == "f32") {
            if (type == 0 || w.size() < 3) return (error = "'" + c + "' needs an open object and a value"), false;
            i64 off;
            const Use wanted = c == "u8" ? Use::Byte : c == "u16" ? Use::Half : c == "f32" ? Use::Float : Use::Any;
            if (!offset(w[1], &off, wanted) || off < 0 || static_cast<u64>(off) + 4 > body.size())
                return (error = error.empty() ? "bad offset '" + w[1] + "'" : error), false;
            if (c == "f32") {
                f32 v;
                if (!flt(w[2], &v)) return (error = "bad value"), false;
                putF32(body, off, v);
            } else {
                i64 v;
                if (!num(w[2], &v)) return (error = "bad value"), false;
                if (c == "u8")
                    body[off] = static_cast<u8>(v);
                else if (c == "u16")
                    putU16(body, off, static_cast<u16>(v));
                else
                    putU32(body, off, static_cast<u32>(v));
            }
        } else if (c == "track") {
            i64 at;
            if (type == 0 || w.size() < 2 || !offset(w[1], &at, Use::Track))
                return (error = error.empty() ? "'track' needs an open object and an offset" : error), false;
            EffectTrackSpec t;
            t.integer = f.count("int") != 0;
            t.baseLoop = static_cast<u16>(field(f, "loop", 0));
            t.rangeLoop = static_cast<u16>(field(f, "rloop", 0));
            t.baseInterp = static_cast<u8>(field(f, "interp", 0));
            t.rangeInterp = static_cast<u8>(field(f, "rinterp", 0));
            t.randomMode = static_cast<u8>(field(f, "mode", 0));
            if ((f.count("base") && !keys(f.at("base"), &t.base)) ||
                (f.count("range") && !keys(f.at("range"), &t.range)))
                return (error = "bad keys"), false;
            tracks[static_cast<u32>(at)] = t;
        } else if (c == "vec" || c == "color") {
            i64 base;
            if (type == 0 || w.size() < 2 || !offset(w[1], &base, c == "vec" ? Use::Vec : Use::Colour))
                return (error = error.empty() ? "'" + c + "' needs an open object and an offset" : error), false;
            const u32 at = static_cast<u32>(base) + (c == "vec" ? 0x60 : 0x80);
            if (at + (c == "vec" ? 8u : 16u) > body.size()) return (error = "bad offset"), false;
            body[at + 0] = static_cast<u8>(field(f, "sharebase", 0));
            body[at + 1] = static_cast<u8>(field(f, "sharerandom", 0));
            if (c == "vec") {
                body[at + 2] = static_cast<u8>(field(f, "constant", 2));
                body[at + 3] = static_cast<u8>(field(f, "basesharing", 0));
                body[at + 4] = static_cast<u8>(field(f, "randomsharing", 0));
            } else {
                body[at + 2] = static_cast<u8>(field(f, "hsv", 0));
                body[at + 3] = static_cast<u8>(field(f, "constant", 0));
                putU32(body, at + 8, static_cast<u32>(field(f, "stored", 0)));
            }
        } else if (c == "texture") {
            if (!need(4)) return false;
            flush();
            const u32 wd = static_cast<u32>(n[2]), ht = static_cast<u32>(n[3]);
            Bytes px;
            if (f.count("text") != 0) {
                if (f.count("fill") != 0 || f.count("png") != 0)
                    return (error = "a texture takes one of fill=, png= and text="), false;
                if (!texts) return (error = "text= needs a text source"), false;
                EffectPicture pic;
                std::string why;
                if (!texts(f.at("text"), wd, ht, &pic, &why)) return (error = why), false;
                if (pic.width != wd || pic.height != ht || pic.rgba.size() != u64{wd} * ht)
                    return (error = "the text of " + f.at("text") + " is not a " + std::to_string(wd) + "x" +
                                    std::to_string(ht) + " picture"),
                           false;
                for (u32 c : pic.rgba)
                    appendU32(px, c);
            } else if (f.count("png") != 0) {
                if (f.count("fill") != 0) return (error = "a texture takes fill= or png=, not both"), false;
                if (!pictures) return (error = "png= needs a picture source"), false;
                EffectPicture pic;
                std::string why;
                if (!pictures(f.at("png"), &pic, &why)) return (error = why), false;
                if (pic.width != wd || pic.height != ht || pic.rgba.size() != u64{wd} * ht)
                    return (error = "picture " + f.at("png") + " is " + std::to_string(pic.width) + "x" +
                                    std::to_string(pic.height) + ", the texture " + std::to_string(wd) + "x" +
                                    std::to_string(ht)),
                           false;
                for (u32 c : pic.rgba)
                    appendU32(px, c);
            } else {
                const u32 fill = static_cast<u32>(field(f, "fill", 0xFFFFFFFF));
                for (u32 i = 0; i < wd * ht; ++i)
                    appendU32(px, fill);
            }
            f32 scale = 1.0f;
            if (f.count("scale")) flt(f.at("scale"), &scale);
            const std::string name = f.count("name") ? f.at("name") : "";
            u32 form = static_cast<u32>(field(f, "form", 0));
            if (field(f, "btx", 0) != 0) {
                if (wd == 0 || ht == 0 || wd > 0xFFFF || ht > 0xFFFF) return (error = "bad BTX size"), false;
                const std::string blocks = f.count("blocks") ? f.at("blocks") : "";
                if (!blocks.empty() && blocks != "bc1" && blocks != "bc3" && blocks != "rgb8")
                    return (error = "blocks=" + blocks + ": bc1, bc3 or rgb8"), false;
                const u8 format = blocks == "bc1" ? 7 : blocks == "bc3" ? 9 : blocks == "rgb8" ? 1 : 0;
                px =
                    btxFromRgba(name, static_cast<u16>(wd), static_cast<u16>(ht), px, format, field(f, "mips", 0) != 0);
                form = 1;
            }
            writer.resource(static_cast<u16>(n[0]), 'R', static_cast<u8>(n[1]),
                            effectTextureBody(wd, ht, px, name, scale, form));
        } else if (c == "sheet") {
            if (!need(3)) return false;
            flush();
            resKind = 'P', resId = static_cast<u16>(n[0]), resNumber = static_cast<u8>(n[1]);
            sheetLoop = static_cast<i32>(n[2]);
            sheetTextures.clear();
            for (std::size_t i = 3; i < n.size(); ++i)
                sheetTextures.push_back(static_cast<u8>(n[i]));
        } else if (c == "frame") {
            if (resKind != 'P' || !need(2)) return (error = "'frame' needs an open sheet"), false;
            EffectSheetFrame fr;
            fr.texture = static_cast<u8>(n[0]);
            fr.flags = static_cast<u8>(n[1]);
            f32 v[4] = {0, 0, 1, 1};
            for (std::size_t i = 0; i < 4 && 3 + i < w.size(); ++i)
                flt(w[3 + i], &v[i]);
            fr.u0 = v[0], fr.v0 = v[1], fr.u3 = v[2], fr.v3 = v[3];
            frames.push_back(fr);
        } else if (c == "animation") {
            if (!need(2)) return false;
            flush();
            resKind = 'Q', resId = static_cast<u16>(n[0]), resNumber = static_cast<u8>(n[1]);
        } else if (c == "aframe") {
            if (resKind != 'Q' || !need(4)) return (error = "'aframe' needs an open animation"), false;
            aframes.push_back(
                {static_cast<u8>(n[0]), static_cast<u8>(n[1]), static_cast<i16>(n[2]), static_cast<i16>(n[3])});
        } else if (c == "palette") {
            if (!need(4)) return false;
            flush();
            writer.resource(static_cast<u16>(n[0]), 'S', static_cast<u8>(n[1]),
                            effectPaletteBody(static_cast<u8>(n[2]), static_cast<u8>(n[3])));
        } else if (c == "mesh") {
            if (!need(3)) return false;
            flush();
            Bytes numbers;
            for (std::size_t i = 3; i < n.size(); ++i)
                numbers.push_back(static_cast<u8>(n[i]));
            // ring=INNER,OUTER: the quads make a flat ring with colours inner= and outer=.
            EffectRing ring;
            const bool isRing = f.count("ring") != 0;
            if (isRing) {
                const std::string& r = f.at("ring");
                const auto comma = r.find(',');
                if (comma == std::string::npos || !flt(r.substr(0, comma), &ring.inner) ||
                    !flt(r.substr(comma + 1), &ring.outer))
                    return (error = "ring= needs INNER,OUTER"), false;
                ring.innerColour = static_cast<u32>(field(f, "inner", 0xFFFFFFFF));
                ring.outerColour = static_cast<u32>(field(f, "outer", 0xFFFFFFFF));
            }
            writer.resource(static_cast<u16>(n[0]), 'T', static_cast<u8>(n[1]),
                            effectMeshBody(static_cast<u16>(n[2]), numbers, isRing ? &ring : nullptr));
        } else if (c == "bank") {
            if (!need(4)) return false;
            flush();
            Bytes image(static_cast<std::size_t>(n[3]), 0);
            if (image.size() >= 4) std::memcpy(image.data(), "sabf", 4);
            // sounds=N: a playable bank of N sounds (ids 1..N) instead of a bare image.
            if (const i64 sounds = field(f, "sounds", 0); sounds > 0) {
                SoundBankWriter bank(SoundBankWriter::Kind::Sound, static_cast<u16>(n[2]));
                bank.setName("Effect" + std::to_string(n[2]));
                for (i64 k = 1; k <= sounds && k < 256; ++k) {
                    SoundRecordSpec spec;
                    spec.id = static_cast<u16>(k);
                    spec.name = "EffectSound" + std::to_string(k);
                    bank.addSound(spec);
                }
                image = bank.build();
            }
            writer.resource(static_cast<u16>(n[0]), 'W', static_cast<u8>(n[1]),
                            effectBankBody(static_cast<i32>(n[2]), image));
        } else if (c == "release") {
            if (!need(1)) return false;
            flush();
            Bytes fields4;
            for (std::size_t i = 1; i < n.size() && fields4.size() < 4; ++i)
                fields4.push_back(static_cast<u8>(n[i]));
            writer.record(static_cast<u16>(n[0]), fields4, {});
        } else if (c == "control" && w.size() > 1 && n.empty()) {
            flush();
            Bytes b;
            if (!namedControl(w, f, &b)) return false;
            writer.control(b);
        } else if (c == "control" || c == "raw") {
            flush();
            Bytes b;
            for (std::size_t i = c == "raw" ? 2 : 0; i < n.size(); ++i)
                b.push_back(static_cast<u8>(n[i]));
            if (c == "control")
                writer.control(b);
            else if (need(2)) {
                Bytes fields4(b.begin(), b.begin() + std::min<std::size_t>(4, b.size()));
                Bytes rest(b.size() > 4 ? b.begin() + 4 : b.end(), b.end());
                writer.record(static_cast<u16>(n[1]), fields4, rest, static_cast<u16>(n[0]));
            } else {
                return false;
            }
        } else {
            error = "unknown command '" + c + "'";
            return false;
        }
        return true;
    }
};

} // namespace

bool buildEffectFile(std::string_view text, Bytes* out, std::string* error, const EffectPictureSource& pictures,
                     const EffectTextSource& texts) {
    Parser p;
    p.pictures = pictures;
    p.texts = texts;
    std::stringstream ss{std::string(text)};
    std::string raw;
    int lineNo = 0;
    while (std::getline(ss, raw)) {
        ++lineNo;
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::stringstream ls(raw);
        std::vector<std::string> words;
        for (std::string word; ls >> word;)
            words.push_back(word);
        if (words.empty()) continue;
        if (!p.line(words)) {
            if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + p.error;
            return false;
        }
    }
    p.flush();
    *out = p.writer.build();
    return true;
}

} // namespace kivo::tools
