// System data: system/system.json, file 300/0. The conditions' variables are declared by the
// event step (event/common.json).
//   {"conditions": [{"id": 1, "variable": 0, "threshold": 1, "result": 1}, ...],
//    "conditionalCodes": [{"id": 1, "code": 2}, ...],
//    "aliases": [{"label": "...", "variants": ["...", "...", "..."]}, ...],
//    "overlaySize": [w, h], "overlayImage": "picture.png", "section5": [["text", "text"], ...],
//    "iconCodes": [{"code": c, "value": v, "bytes": [a, b]}, ...],
//    "glyphCodes": [{"row": r, "code": c, "kind": k}, ...],
//    "smallTable": [{"id": entry id, "stride": s, "rows": [[byte, ...], ...]}, ...],
//    "achievements": [{"members": [8 bytes], "variable": row}, ...]}
// The small table is file 800/256, a keyed pack whose first entry is its first table. The
// overlay image (a PNG under system/) becomes file 300/1, an image file that the screenshot
// manager stamps on captures.
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "content/Png.h"
#include "writers/BtxWriter.h"
#include "writers/SystemDataWriter.h"

namespace kivo::content {

namespace {

constexpr u16 SystemDataFileId = 300;
constexpr u16 SystemDataIndex = 0;
constexpr u16 OverlayImageIndex = 1;
constexpr u16 SmallTableFileId = 800;
constexpr u16 SmallTableIndex = 256;

} // namespace

void BuildSystemData(ContentBuilder& builder) {
    const Node root = builder.Source("system/system.json").Root();
    root.AllowOnly({"conditions", "conditionalCodes", "aliases", "overlaySize", "overlayImage", "overview", "section5",
                    "iconCodes", "glyphCodes", "smallTable", "movieSoundCues", "achievements"});
    tools::SystemDataWriter writer;

    for (const Node& c : root.At("conditions").Items()) {
        c.AllowOnly({"id", "variable", "threshold", "result"});
        const Node variable = c.At("variable");
        const i64 row = variable.Integer(0, 32767);
        if (!builder.IsDeclared("variable", row))
            variable.Fail("variable row " + std::to_string(row) + " is not declared");
        writer.addCondition(static_cast<i16>(c.At("id").Integer(0, 32767)), static_cast<i16>(row),
                            static_cast<i16>(c.At("threshold").Integer(-32768, 32767)),
                            static_cast<i8>(c.At("result").Integer(-128, 127)));
    }
    for (const Node& c : root.At("conditionalCodes").Items()) {
        c.AllowOnly({"id", "code"});
        writer.setConditionalCode(static_cast<u32>(c.At("id").Integer(0, 32767)),
                                  static_cast<i8>(c.At("code").Integer(-128, 127)));
    }
    for (const Node& a : root.At("aliases").Items()) {
        a.AllowOnly({"label", "variants"});
        const std::vector<Node> variants = a.At("variants").Items();
        if (variants.size() != 3) a.At("variants").Fail("an alias names three variants, one per platform variant");
        const std::string label = a.At("label").Name();
        const std::string v1 = variants[0].Name(), v2 = variants[1].Name(), v3 = variants[2].Name();
        builder.RequireText(v1, variants[0]);
        writer.addAlias(label, v1, v2, v3);
    }
    if (const std::optional<Node> size = root.Find("overlaySize")) {
        const std::vector<Node> wh = size->Items();
        if (wh.size() != 2) size->Fail("the overlay size is [width, height]");
        writer.setOverlaySize(static_cast<u32>(wh[0].Integer(0, 65535)), static_cast<u32>(wh[1].Integer(0, 65535)));
    }
    if (const std::optional<Node> overview = root.Find("overview")) {
        overview->AllowOnly({"areas", "routes", "navigation"});
        for (const Node& a : overview->At("areas").Items()) {
            a.AllowOnly({"key", "marker", "shown", "state", "shop"});
            writer.addOverviewArea(static_cast<u16>(a.At("key").Integer(0, 65535)),
                                   static_cast<u8>(a.At("marker").Integer(0, 255)),
                                   a.Find("shown") ? static_cast<u16>(a.At("shown").Integer(0, 65535)) : 0,
                                   a.Find("state") ? static_cast<u16>(a.At("state").Integer(0, 65535)) : 0,
                                   a.Find("shop") ? static_cast<u8>(a.At("shop").Integer(0, 255)) : 0);
        }
        for (const Node& r : overview->At("routes").Items()) {
            r.AllowOnly({"markers", "open"});
            const std::vector<Node> m = r.At("markers").Items();
            if (m.size() != 2) r.At("markers").Fail("an overview route joins two markers");
            writer.addOverviewRoute(static_cast<u8>(m[0].Integer(1, 255)), static_cast<u8>(m[1].Integer(1, 255)),
                                    static_cast<u16>(r.At("open").Integer(0, 65535)));
        }
        for (const Node& n : overview->At("navigation").Items()) {
            n.AllowOnly({"from", "to", "direction", "route"});
            writer.addNavigationRow(static_cast<u8>(n.At("from").Integer(0, 255)),
                                    static_cast<u8>(n.At("to").Integer(1, 255)),
                                    static_cast<u8>(n.At("direction").Integer(0, 3)),
                                    n.Find("route") && n.At("route").Integer(0, 1) != 0);
        }
    }
    if (const std::optional<Node> rows = root.Find("section5")) {
        for (const Node& r : rows->Items()) {
            const std::vector<Node> texts = r.Items();
            if (texts.size() != 2) r.Fail("a section 5 row holds two texts");
            writer.addSection5Row(texts[0].String(), texts[1].String());
        }
    }
    if (const std::optional<Node> icons = root.Find("iconCodes")) {
        for (const Node& c : icons->Items()) {
            c.AllowOnly({"code", "value", "bytes"});
            const std::vector<Node> bytes = c.At("bytes").Items();
            if (bytes.size() != 2) c.At("bytes").Fail("an icon code carries two bytes");
            writer.addIconCode(static_cast<u16>(c.At("code").Integer(0, 65535)),
                               static_cast<u16>(c.At("value").Integer(0, 65535)),
                               static_cast<u8>(bytes[0].Integer(0, 255)), static_cast<u8>(bytes[1].Integer(0, 255)));
        }
    }
    if (const std::optional<Node> glyphs = root.Find("glyphCodes")) {
        for (const Node& g : glyphs->Items()) {
            g.AllowOnly({"row", "code", "kind"});
            writer.setGlyphCode(static_cast<u32>(g.At("row").Integer(0, 4095)),
                                static_cast<u32>(g.At("code").Integer(0, 0x10FFFF)),
                                static_cast<u8>(g.At("kind").Integer(0, 255)));
        }
    }
    if (const std::optional<Node> cues = root.Find("movieSoundCues")) {
        for (const Node& c : cues->Items()) {
            c.AllowOnly({"movie", "cues"});
            const std::vector<Node> pair = c.At("cues").Items();
            if (pair.size() != 2) c.At("cues").Fail("a movie names two cues: voice setting off, then on");
            writer.setMovieSoundCue(static_cast<u32>(c.At("movie").Integer(0, 255)),
                                    static_cast<i32>(pair[0].Integer(0, 499)),
                                    static_cast<i32>(pair[1].Integer(0, 499)));
        }
    }
    if (const std::optional<Node> achievements = root.Find("achievements")) {
        for (const Node& a : achievements->Items()) {
            a.AllowOnly({"members", "variable"});
            const std::vector<Node> members = a.At("members").Items();
            if (members.size() != 8) a.At("members").Fail("an achievement names its membership in eight groups");
            u8 bytes[8];
            for (u32 k = 0; k < 8; ++k)
                bytes[k] = static_cast<u8>(members[k].Integer(0, 255));
            const Node variable = a.At("variable");
            const i64 row = variable.Integer(0, 32767);
            if (!builder.IsDeclared("variable", row))
                variable.Fail("variable row " + std::to_string(row) + " is not declared");
            writer.addAchievement(bytes, static_cast<i32>(row));
        }
    }
    builder.AddGameFile(SystemDataFileId, SystemDataIndex, writer.build(), Packing::Zip, root);
    if (const std::optional<Node> overlay = root.Find("overlayImage")) {
        RgbaImage png;
        std::string error;
        if (!ReadRgbaPng(builder.SourcePath("system/" + overlay->String()), &png, &error, 1280)) overlay->Fail(error);
        tools::Bytes rgba(png.pixels.size() * 4);
        for (std::size_t i = 0; i < png.pixels.size(); ++i)
            for (u32 k = 0; k < 4; ++k)
                rgba[4 * i + k] = static_cast<u8>(png.pixels[i] >> (8 * k));
        builder.AddGameFile(
            SystemDataFileId, OverlayImageIndex,
            tools::btxFromRgba("screenshot_overlay", static_cast<u16>(png.width), static_cast<u16>(png.height), rgba),
            Packing::Zip, *overlay);
    }

    if (const std::optional<Node> small = root.Find("smallTable")) {
        std::vector<std::pair<u32, tools::Bytes>> entries;
        for (const Node& e : small->Items()) {
            e.AllowOnly({"id", "stride", "rows"});
            tools::SubTableWriter table(static_cast<u32>(e.At("stride").Integer(1, 4096)));
            const std::vector<Node> rows = e.At("rows").Items();
            table.setCount(static_cast<i32>(rows.size()));
            for (u32 r = 0; r < rows.size(); ++r) {
                const std::vector<Node> bytes = rows[r].Items();
                if (bytes.size() > table.stride()) rows[r].Fail("a row holds more bytes than the stride");
                table.ensureRows(r + 1);
                for (u32 b = 0; b < bytes.size(); ++b)
                    table.setU8(r, b, static_cast<u8>(bytes[b].Integer(0, 255)));
            }
            entries.emplace_back(static_cast<u32>(e.At("id").Integer(0, 0x7FFFFFFF)), table.build());
        }
        builder.AddGameFile(SmallTableFileId, SmallTableIndex, tools::keyedPack(entries), Packing::Zip, *small);
    }
}

} // namespace kivo::content
