// The record walk, the definition tables and the definition fix-up over files written by the
// effect file writer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ks/util/LittleEndian.h"
#include "qs/QsEffTrack.h"
#include "qs/QsTestSupport.h"

using namespace qs_test;
using kivo::tools::Bytes;

namespace {

class QsEffFileTest : public QsTest {};

Bytes Build(const std::string& text) {
    Bytes b;
    std::string error;
    EXPECT_TRUE(kivo::tools::buildEffectFile(text, &b, &error)) << error;
    return b;
}

const QsEffTrack& TrackAt(const u8* object, u32 offset) {
    return *reinterpret_cast<const QsEffTrack*>(object + offset);
}

TEST_F(QsEffFileTest, MagicAndEmptyFiles) {
    Bytes wrong = Build("def 1 entry.1=1");
    wrong[3] = 'Y';
    QsEffFile* f = LoadBytes(wrong);
    EXPECT_EQ(f->flags & QsEffFileValid, 0);
    EXPECT_EQ(f->defCount, 0);
    QsEffFile* empty = LoadBytes(Build(""));
    EXPECT_EQ(empty->bufferSize, 16u);
    EXPECT_NE(empty->flags & QsEffFileValid, 0);
    EXPECT_EQ(empty->defCount, 0);
}

TEST_F(QsEffFileTest, TheWalkSkipsForeignTagsAndStopsAtABadLengthKeepingWhatCameBefore) {
    Bytes b = Build("def 1\nraw 0x200 0x600 2 0\ndef 3\ndef 4\ndef 2000\nsequence 9 0");
    QsEffFile* f = LoadBytes(b);
    EXPECT_NE(f->defs[1], nullptr);
    EXPECT_EQ(f->defs[2], nullptr) << "tag 0x200 is skipped whatever its type";
    EXPECT_NE(f->defs[3], nullptr);
    EXPECT_EQ(f->defCount, 3) << "index 2000 is past the table and ignored";

    // Zero the length of the third record (def 3): the walk keeps defs 1 and nothing after.
    u64 pos = 16;
    for (int i = 0; i < 2; ++i)
        pos += ks::util::loadLE32(b.data() + pos);
    ks::util::storeLE32(b.data() + pos, 0);
    QsEffFile* cut = LoadBytes(b);
    EXPECT_NE(cut->defs[1], nullptr);
    EXPECT_EQ(cut->defs[3], nullptr);
    EXPECT_EQ(cut->defs[4], nullptr);
    // A length running past the end stops the walk too.
    ks::util::storeLE32(b.data() + pos, 0x10000);
    EXPECT_EQ(LoadBytes(b)->defs[4], nullptr);
}

TEST_F(QsEffFileTest, DefinitionsSequencesAndCuesAndTheirReleases) {
    QsEffFile* f = LoadText(R"(
def 5 entry.3=2 entry.14=1 highest=15 interval=4
def 5 entry.3=2 highest=15 interval=4
sequence 5 2 cues=4
cue 5 2 3 1 start=0 end=20 spawner=7 element=8
cue 5 2 9 2
cue 5 7 0 1
sequence 5 1 cues=0
cue 5 1 0 1
def 6
sequence 6 0 cues=2
cue 6 0 1 1
release 0x611 6 0 0
release 0x601 0 77
)");
    QsEffDef* d = f->defs[5];
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(f->defCount, 3) << "defining 5 twice counts twice";
    EXPECT_EQ(d->index, 5);
    EXPECT_EQ(d->highestEntry, 3);
    EXPECT_EQ(d->intervalSource, 0) << "a highest entry of 15 clears the interval source";
    QsEffSequence* s = d->sequences[2];
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->cues[3], nullptr);
    EXPECT_EQ(s->cues[3]->subNumber, 3);
    EXPECT_EQ(s->cues[3]->kind, 1);
    EXPECT_EQ(s->cues[3]->endFrame, 20);
    EXPECT_EQ(ks::util::loadLE16(s->cues[3]->body), 7);
    EXPECT_NE(s->cues[9], nullptr);
    EXPECT_EQ(QsEffSequenceCueCount(*d->sequences[1]), 64u);
    EXPECT_EQ(f->defs[6]->sequences[0], nullptr) << "0x611 released the sequence";

    QsEffSequence* zeroCount = d->sequences[1];
    QsEffReleaseDef(5);
    EXPECT_EQ(f->defs[5], nullptr);
    EXPECT_EQ(f->defCount, 2);
    EXPECT_EQ(s->cues[3], nullptr);
    EXPECT_NE(s->cues[9], nullptr) << "slot 9 lies past the sequence's four cue slots";
    EXPECT_NE(zeroCount->cues[0], nullptr) << "a cue-slot count of 0 releases nothing";
    QsEffReleaseDef(5); // empty: nothing changes
    EXPECT_EQ(f->defCount, 2);
}

// The byte position of the first record of a type and index.
u64 FindRecord(const Bytes& b, u16 type, u16 index) {
    for (u64 pos = 16; pos + 16 <= b.size(); pos += ks::util::loadLE32(b.data() + pos))
        if (ks::util::loadLE16(b.data() + pos + 6) == type && ks::util::loadLE16(b.data() + pos + 12) == index)
            return pos;
    return 0;
}

template <class T> T* PointerAt(const u8* object, u32 offset) {
    T* p;
    std::memcpy(&p, object + offset, sizeof p);
    return p;
}

constexpr char ObjectsText[] = R"(
texture 0 3 2 2 name=glow
mesh 0 1 1 3
sheet 0 4 2 3
frame 0 1
element 1 2
u8 0x29c 4
u8 0x29d 9
track 0x0d0 base=0:1.5,10:2.5
element 2 3
track 0x0d0 base=0:180
track 0x1a0 base=0:50 range=0:20
track 0x270 int base=0:3
element 3 162
u8 0x7d8 2
u8 0x7da 3
u8 0x7e1 7
u8 0x7e4 0
u8 0x978 2
u8 0x97a 3
u8 0x981 7
u8 0x984 1
spawner 1 8
u8 0x5a0 1
u8 0x5a1 2
element 9 1
track 0x20 base=0:1
)";

TEST_F(QsEffFileTest, ObjectsAreFixedUpAndScaledInTheBuffer) {
    Bytes b = Build(ObjectsText);
    // Element 9's second track points far past the file.
    const u64 at = FindRecord(b, 0xA00, 9) + 16 + 0x20;
    ks::util::storeLE64(b.data() + at, 0x7fff0000);
    QsEffFile* f = LoadBytes(b);
    auto* texture = static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 3));
    auto* sheet = static_cast<QsEffSheet*>(QsEffFindResource(0, 'P', 4));
    auto* mesh = static_cast<QsEffMesh*>(QsEffFindResource(0, 'T', 1));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(texture->name, "glow");

    const u8* e1 = f->elementDefs[1];
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(ks::util::loadLE16(e1 + 0x82), 1);
    EXPECT_EQ(e1[0x84], 2);
    EXPECT_EQ(PointerAt<QsEffSheet>(e1, 0x2a0), sheet);
    EXPECT_EQ(PointerAt<QsEffAnimation>(e1, 0x2a8), nullptr) << "no animation 9";
    EXPECT_FLOAT_EQ(QsEffEvalCurve(TrackAt(e1, 0x0d0), 5, 0), 2.0f);

    const u8* e2 = f->elementDefs[2];
    EXPECT_FLOAT_EQ(QsEffEvalCurve(TrackAt(e2, 0x0d0), 0, 0), 3.14159265f) << "degrees arrive in radians";
    EXPECT_FLOAT_EQ(QsEffEvalCurve(TrackAt(e2, 0x1a0), 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(QsEffEvalCurve(TrackAt(e2, 0x1a0), 0, 1), 0.2f);
    EXPECT_EQ(QsEffEvalIntCurve(TrackAt(e2, 0x270), 0, 0), 300);

    const u8* e3 = f->elementDefs[3];
    EXPECT_EQ(e3[0x7e1], 0) << "layer byte 0x124 = 0 clears 0x121";
    EXPECT_EQ(e3[0x981], 7);
    EXPECT_EQ(PointerAt<QsEffTexture>(e3, 0x6c0 + 0x138), texture);
    EXPECT_EQ(PointerAt<QsEffTexture>(e3, 0x860 + 0x138), texture) << "two layers, one resource";
    EXPECT_EQ(PointerAt<QsEffTexture>(e3, 0xa00 + 0x138), nullptr) << "a layer of kind 0 keeps no pointer";

    const u8* s1 = f->spawnerDefs[1];
    EXPECT_EQ(PointerAt<QsEffMesh>(s1, 0x5d0), mesh);
    EXPECT_EQ(PointerAt<QsEffMesh>(s1, 0x5d8), nullptr);
    ASSERT_EQ(mesh->counts[6], 1);
    EXPECT_EQ(mesh->textures[0], texture) << "a mesh finds its textures under its own id";

    const QsEffTrack& wild = TrackAt(f->elementDefs[9], 0x20);
    EXPECT_EQ(wild.baseCount, 0) << "a key array outside the file leaves the track without keys";
    EXPECT_FLOAT_EQ(QsEffEvalTrack(wild, 0), 0.0f);
}

// Every kind of pointer the load resolves to a resource: a type-2 element's sheet and
// animation, a quad's texture, palette, sheet, animation and mesh layers, a shape-8 spawner's
// mesh, a sheet's and a mesh's texture lists.
constexpr char UsesText[] = R"(
texture 0 1 2 2
texture 0 2 2 2
palette 0 1 0 1
sheet 0 1 2 1 2
frame 0 1
frame 0 1
animation 0 1
aframe 0 2 1 0
mesh 0 1 1 1
element 1 2
u8 0x29c 1
u8 0x29d 1
element 3 162
u8 layer.0.kind 2
u8 layer.0.texture 1
u8 layer.0.second 0x81
u8 layer.1.kind 3
u8 layer.1.sheet 1
u8 layer.1.animation 1
u8 layer.2.kind 1
u8 layer.2.mesh 1
spawner 1 8
u8 mesh.0 1
)";

TEST_F(QsEffFileTest, AReleasedResourceLeavesNoPointerToItsRecordEvenOnceItsMemoryIsTakenAgain) {
    struct Case {
        char kind; // released ('R', 'S', 'P', 'Q', 'T' number 1), 0 none
        const char* after; // a resource of the same kind defined after the release
    } cases[] = {
        {0, ""},
        {'R', "texture 0 7 4 4"},
        {'S', "palette 0 7 0 2"},
        {'P', "sheet 0 7 3 1\nframe 0 1"},
        {'Q', "animation 0 7\naframe 0 5 0 0"},
        {'T', "mesh 0 7 2 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == 0 ? std::string("nothing released") : std::string("released ") + c.kind);
        std::string text = UsesText;
        if (c.kind != 0) text += "release 0x540 0 0 " + std::to_string(static_cast<int>(c.kind)) + " 1\n";
        text += std::string(c.after) + "\n";
        QsEffFile* f = LoadText(text);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(QsEffFindResource(0, 'S', 1) == nullptr, c.kind == 'S');
        const u8* e1 = f->elementDefs[1];
        const u8* e3 = f->elementDefs[3];
        const u8* s1 = f->spawnerDefs[1];
        ASSERT_TRUE(e1 && e3 && s1);
        struct Slot {
            const void* at;
            char kind;
            u8 number;
        };
        std::vector<Slot> slots = {
            {e1 + 0x2a0, 'P', 1},         {e1 + 0x2a8, 'Q', 1},         {e3 + 0x6c0 + 0x138, 'R', 1},
            {e3 + 0x6c0 + 0x140, 'S', 1}, {e3 + 0x860 + 0x148, 'P', 1}, {e3 + 0x860 + 0x150, 'Q', 1},
            {e3 + 0xa00 + 0x130, 'T', 1}, {s1 + 0x5d0, 'T', 1},
        };
        if (auto* sheet = static_cast<QsEffSheet*>(QsEffFindResource(0, 'P', 1))) {
            ASSERT_EQ(sheet->textureCount, 2);
            slots.push_back({&sheet->textures[0], 'R', 1});
            slots.push_back({&sheet->textures[1], 'R', 2});
        }
        if (auto* mesh = static_cast<QsEffMesh*>(QsEffFindResource(0, 'T', 1))) {
            ASSERT_EQ(mesh->counts[6], 1);
            slots.push_back({&mesh->textures[0], 'R', 1});
        }
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = slots[i];
            const void* p;
            std::memcpy(&p, s.at, sizeof p);
            EXPECT_EQ(p, QsEffFindResource(0, static_cast<u8>(s.kind), s.number)) << "slot " << i;
            if (c.kind == 0) EXPECT_NE(p, nullptr) << "slot " << i;
        }
        // What the quad's layers draw: texture 1 alone; sheet 1 (its pictures on texture 1),
        // through animation 1 while there is one; mesh 1 (its texture 1).
        struct Layer {
            u32 at;
            std::string needs;
        } layers[] = {{0x6c0, "R"}, {0x860, "PR"}, {0xa00, "TR"}};
        for (const Layer& l : layers) {
            QsEffTextureRef ref;
            f32 rect[4] = {};
            const void* shown = QsEffResolveTextureSource(e3 + l.at + QsEffLayout::LayerSourceKindAt, ref, rect, 0);
            const bool drawn = c.kind == 0 || l.needs.find(c.kind) == std::string::npos;
            EXPECT_EQ(shown != nullptr, drawn) << "layer at 0x" << std::hex << l.at;
            if (shown != nullptr) EXPECT_EQ(ref.width, 2) << "texture 1's size, not a freed record's";
        }
        QsEffFreeAll();
    }
}

TEST_F(QsEffFileTest, ReleaseAllRecordsKeepEntryZeroOfSpawnersAndElements) {
    QsEffFile* f = LoadText(R"(
def 0
def 1
node 0 0
node 1 1
spawner 0 0
spawner 1 2
element 0 0
element 1 1
release 0x500
release 0x510
release 0x520
release 0x530
)");
    EXPECT_EQ(f->defCount, 0);
    EXPECT_EQ(f->defs[0], nullptr);
    EXPECT_EQ(f->nodeDefs[0], nullptr);
    EXPECT_EQ(f->nodeDefs[1], nullptr);
    EXPECT_NE(f->spawnerDefs[0], nullptr);
    EXPECT_EQ(f->spawnerDefs[1], nullptr);
    EXPECT_NE(f->elementDefs[0], nullptr);
    EXPECT_EQ(f->elementDefs[1], nullptr);
}

// A texture's pixels from a picture source: the picture's words land in the texture record in
// order; a picture of another size, both sources, no source, or a source that fails is refused at
// its line.
TEST_F(QsEffFileTest, ATexturesPixelsComeFromItsPicture) {
    const kivo::tools::EffectPictureSource pictures = [](const std::string& file, kivo::tools::EffectPicture* out,
                                                         std::string* why) {
        if (file != "spark.png") return (*why = "picture '" + file + "' cannot be read"), false;
        out->width = 2;
        out->height = 1;
        out->rgba = {0x11223344u, 0x00aabbccu};
        return true;
    };
    Bytes b;
    std::string error;
    ASSERT_TRUE(kivo::tools::buildEffectFile("texture 0 1 2 1 name=spark png=spark.png\n", &b, &error, pictures))
        << error;
    const u8 words[8] = {0x44, 0x33, 0x22, 0x11, 0xcc, 0xbb, 0xaa, 0x00};
    EXPECT_NE(std::search(b.begin(), b.end(), words, words + 8), b.end());

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"texture 0 1 4 4 png=spark.png", "line 2: picture spark.png is 2x1, the texture 4x4"},
        {"texture 0 1 2 1 fill=0xFFFFFFFF png=spark.png", "line 2: a texture takes fill= or png=, not both"},
        {"texture 0 1 2 1 png=other.png", "line 2: picture 'other.png' cannot be read"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(kivo::tools::buildEffectFile(std::string("# the spark\n") + c.text + "\n", &b, &why, pictures))
            << c.text;
        EXPECT_EQ(why, c.error);
    }
    std::string why;
    EXPECT_FALSE(kivo::tools::buildEffectFile("texture 0 1 2 1 png=spark.png\n", &b, &why));
    EXPECT_EQ(why, "line 1: png= needs a picture source");
}

// A texture of a label's text: the text source sets it at the texture's size; a missing source,
// a second pixel source or a source that fails is refused at its line.
TEST_F(QsEffFileTest, ATexturesPixelsComeFromItsText) {
    std::string asked;
    const kivo::tools::EffectTextSource texts = [&](const std::string& label, u32 w, u32 h,
                                                    kivo::tools::EffectPicture* out, std::string* why) {
        asked = label;
        if (label != "Q_1") return (*why = "label \"" + label + "\" has no text"), false;
        out->width = w;
        out->height = h;
        out->rgba.assign(u64{w} * h, 0x01020304u);
        return true;
    };
    Bytes b;
    std::string error;
    ASSERT_TRUE(kivo::tools::buildEffectFile("texture 0 1 3 1 name=line text=Q_1\n", &b, &error, nullptr, texts))
        << error;
    EXPECT_EQ(asked, "Q_1");
    const u8 words[12] = {4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1};
    EXPECT_NE(std::search(b.begin(), b.end(), words, words + 12), b.end());
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"texture 0 1 3 1 text=Q_2", "line 1: label \"Q_2\" has no text"},
        {"texture 0 1 3 1 fill=0xFFFFFFFF text=Q_1", "line 1: a texture takes one of fill=, png= and text="},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(kivo::tools::buildEffectFile(std::string(c.text) + "\n", &b, &why, nullptr, texts)) << c.text;
        EXPECT_EQ(why, c.error);
    }
    std::string why;
    EXPECT_FALSE(kivo::tools::buildEffectFile("texture 0 1 3 1 text=Q_1\n", &b, &why));
    EXPECT_EQ(why, "line 1: text= needs a text source");
}

TEST_F(QsEffFileTest, LayeredElementFieldsByNameLandWhereTheirOffsetsDo) {
    // Each named line against the same field written by offset.
    const struct {
        const char* element;
        const char* named;
        const char* numbered;
    } same[] = {
        {"element 1 5", "u8 layer.1.slot 2", "u8 0x598 2"},
        {"element 1 5", "u8 mesh.3 4", "u8 0x95b 4"},
        {"element 1 5", "track rotation.y base=0:1", "track 0x180 base=0:1"},
        {"element 1 102", "u16 seedintervala 7", "u16 0xfe6 7"},
        {"element 1 102", "track target.offset.y base=0:0.5", "track 0xf10 base=0:0.5"},
        {"element 1 102", "u8 target.mode 3", "u8 0xfb0 3"},
        {"element 1 102", "track vscale.1 base=0:2", "track 0xb08 base=0:2"},
        {"element 1 102", "color colour.10 constant=1 stored=0x11", "color 0x810 constant=1 stored=0x11"},
        {"element 1 103", "u16 prewarm 10", "u16 0xec0 10"},
        {"element 1 103", "f32 middlewidthrandom 0.5", "f32 0xed0 0.5"},
        {"element 1 103", "track position.x base=0:1", "track 0x0d0 base=0:1"},
        {"element 1 107", "u8 target.kind 16", "u8 0xe40 16"},
        {"element 1 107", "track middle.2 base=0:0.5", "track 0x8d0 base=0:0.5"},
        {"element 1 162", "u8 layer.0.distortion 1", "u8 0x7e9 1"},
        {"element 1 165", "track colour.2.a base=0:9", "track 0x250 base=0:9"},
        {"element 1 166", "track position.3.z base=0:1", "track 0x758 base=0:1"},
        {"element 1 166", "u8 layer.3.distortion 1", "u8 0x114a 1"},
        {"element 1 166", "u8 layer.2.gridpattern 1", "u8 0xfa8 1"},
    };
    for (const auto& c : same)
        EXPECT_EQ(Build(std::string(c.element) + "\n" + c.named + "\n"),
                  Build(std::string(c.element) + "\n" + c.numbered + "\n"))
            << c.element << ": " << c.named;

    // Names a type does not have, indices past a run, and a field written by a line of
    // another kind.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"element 1 102\nf32 strands 1", "line 2: field 'strands' is not written by this line"},
        {"element 1 165\nu8 colour.0 1", "line 2: field 'colour.0' is not written by this line"},
        {"element 1 102\nu8 layer.2.kind 5", "line 2: bad offset 'layer.2.kind'"},
        {"element 1 102\ntrack colour.11.r base=0:1", "line 2: 'track' needs an open object and an offset"},
        {"element 1 162\nu8 target.mode 3", "line 2: bad offset 'target.mode'"},
        {"element 1 165\nu8 layer.0.distortion 1", "line 2: bad offset 'layer.0.distortion'"},
        {"element 1 5\nu8 mesh.4 1", "line 2: bad offset 'mesh.4'"},
    };
    for (const auto& c : refused) {
        Bytes b;
        std::string why;
        EXPECT_FALSE(kivo::tools::buildEffectFile(c.text, &b, &why)) << c.text;
        EXPECT_EQ(why, c.error);
    }
}

} // namespace
