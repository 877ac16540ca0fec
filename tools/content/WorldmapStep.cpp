// The world map's packs: worldmap/world.json -> file 800/0 and worldmap/area-A-V.json -> file
// 850/((A + 1) x 100 + V) (tools/writers/WorldPackWriter).
//   world.json: {"textures": [{"slot": 0-22, "picture": PNG, "name": N, "kind": 2?}, ...],
//                "points": [{"icon", "x", "z"}, ...], "routes": [ROUTE, ...],
//                "camera": {"near", "far", "minimapNear", "minimapFar"}, "sky": {"top", "bottom"},
//                "routeColours": {"normal", "highlighted"}, "limits": {"cursor", "camera"},
//                "model": the terrain's description under model/ (optional)}
//   area-A-V.json: {"area", "variant", "picture", "frames": [{"language", "picture"}],
//                   "icons": [{"code", "picture", "highlight"}], "points": [...], "routes": [...]}
//   ROUTE: {"from", "to", "open" (the world-map variable that opens it), "direction",
//           "curvature", "points": [[x, z], ...], "variants": [...], "density", "sea"}
// Each picture becomes one RGBA BTX image; a kind-2 picture (four texels per layout unit) has
// its BTX mode byte set to 2 and its cell size at the end of its name ("_WWWHHH").
#include <string>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/ModelWriter.h"
#include "writers/WorldPackWriter.h"

namespace kivo::content {

namespace {

Bytes PictureBtx(ContentBuilder& builder, const Node& picture, const std::string& name, u8 kind) {
    // An area picture covers the 1920 by 1080 screen texel for texel.
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("worldmap/" + picture.String()), picture, 2048);
    Bytes rgba(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i) {
        const u32 c = png.palette[png.pixels[i]];
        for (u32 k = 0; k < 4; ++k)
            rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
    }
    Bytes btx = tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
    // The mode byte carries the texture kind.
    btx[0x16] = kind;
    return btx;
}

u32 Colour(const Node& n) {
    const std::string text = n.String();
    try {
        return static_cast<u32>(std::stoul(text, nullptr, 0));
    } catch (...) {
        n.Fail("a colour is written as 0xAABBGGRR");
    }
}

std::vector<tools::WorldmapPoint> PointsOf(const Node& list, f32 limit) {
    std::vector<tools::WorldmapPoint> out;
    for (const Node& p : list.Items()) {
        p.AllowOnly({"icon", "x", "z"});
        tools::WorldmapPoint w;
        w.icon = static_cast<u16>(p.At("icon").Integer(0, 0xFFFF));
        w.x = p.At("x").Float32();
        w.z = p.At("z").Float32();
        if (w.x < -limit || w.x > limit || w.z < -limit || w.z > limit) p.Fail("a base point lies off the map");
        out.push_back(w);
    }
    return out;
}

std::vector<tools::WorldmapRoute> RoutesOf(const Node& list, size_t points, size_t maxPoints) {
    std::vector<tools::WorldmapRoute> out;
    for (const Node& r : list.Items()) {
        r.AllowOnly({"from", "to", "open", "direction", "curvature", "points", "variants", "density", "sea"});
        tools::WorldmapRoute w;
        if (const auto open = r.Find("open")) w.openWorldRow = static_cast<u16>(open->Integer(0, 65535));
        w.from = static_cast<u16>(r.At("from").Integer(1, static_cast<i64>(points)));
        w.to = static_cast<u16>(r.At("to").Integer(1, static_cast<i64>(points)));
        w.direction = static_cast<u8>(r.IntegerOr("direction", 0, 0, 88));
        w.curvature = static_cast<u8>(r.IntegerOr("curvature", 0, 0, 200));
        w.density = static_cast<u8>(r.IntegerOr("density", 0, 0, 9));
        if (const auto sea = r.Find("sea")) w.sea = sea->Boolean();
        if (const auto ps = r.Find("points")) {
            for (const Node& p : ps->Items()) {
                const std::vector<Node> xz = p.Items();
                if (xz.size() != 2) p.Fail("a route point is [x, z]");
                w.points.emplace_back(xz[0].Float32(), xz[1].Float32());
            }
            if (w.points.size() > maxPoints) ps->Fail("a route holds at most " + std::to_string(maxPoints) + " points");
        }
        if (const auto vs = r.Find("variants")) {
            size_t i = 0;
            for (const Node& v : vs->Items()) {
                if (i == w.variants.size()) v.Fail("a route has at most 10 segment variants");
                w.variants[i++] = static_cast<u8>(v.Integer(0, 1));
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

tools::WorldmapCameraSet SetOf(const Node& n) {
    n.AllowOnly({"pitch", "fov", "deadZone", "near", "far", "distance", "scroll"});
    tools::WorldmapCameraSet s;
    s.pitch = static_cast<u16>(n.IntegerOr("pitch", 45, 0, 90));
    s.fov = static_cast<u16>(n.At("fov").Integer(1, 179));
    const std::vector<Node> dz = n.At("deadZone").Items();
    if (dz.size() != 3) n.At("deadZone").Fail("the dead zone is [radius x, radius y, centre y]");
    for (int i = 0; i < 3; ++i)
        s.deadZone[i] = static_cast<i16>(dz[static_cast<size_t>(i)].Integer(0, 1080));
    s.nearPlane = n.At("near").Float32();
    s.farPlane = n.At("far").Float32();
    s.distance = n.At("distance").Float32();
    s.scroll = n.At("scroll").Float32();
    return s;
}

std::array<f32, 4> RectOf(const Node& n) {
    const std::vector<Node> v = n.Items();
    if (v.size() != 4) n.Fail("a rectangle is [x min, x max, z min, z max]");
    return {v[0].Float32(), v[1].Float32(), v[2].Float32(), v[3].Float32()};
}

} // namespace

tools::WorldPackSpec WorldPackSpecOf(ContentBuilder& builder) {
    const Node root = builder.Source("worldmap/world.json").Root();
    root.AllowOnly({"comment", "textures", "points", "routes", "camera", "sky", "routeColours", "limits", "model"});
    tools::WorldPackSpec spec;
    for (const Node& t : root.At("textures").Items()) {
        t.AllowOnly({"slot", "picture", "name", "kind"});
        const u32 slot = static_cast<u32>(t.At("slot").Integer(0, 22));
        spec.textures.emplace_back(slot, PictureBtx(builder, t.At("picture"), t.At("name").String(),
                                                    static_cast<u8>(t.IntegerOr("kind", 0, 0, 2))));
    }
    spec.points = PointsOf(root.At("points"), 100.0f);
    spec.routes = RoutesOf(root.At("routes"), spec.points.size(), 10);
    const Node camera = root.At("camera");
    camera.AllowOnly({"near", "far", "minimapNear", "minimapFar"});
    spec.camera.nearSet = SetOf(camera.At("near"));
    spec.camera.farSet = SetOf(camera.At("far"));
    spec.camera.minimapNear = SetOf(camera.At("minimapNear"));
    spec.camera.minimapFar = SetOf(camera.At("minimapFar"));
    const Node sky = root.At("sky");
    sky.AllowOnly({"top", "bottom"});
    spec.skyTop = Colour(sky.At("top"));
    spec.skyBottom = Colour(sky.At("bottom"));
    const Node colours = root.At("routeColours");
    colours.AllowOnly({"normal", "highlighted"});
    spec.routeColour = Colour(colours.At("normal"));
    spec.highlightColour = Colour(colours.At("highlighted"));
    const Node limits = root.At("limits");
    limits.AllowOnly({"cursor", "camera"});
    spec.cursorLimits = RectOf(limits.At("cursor"));
    spec.cameraLimits = RectOf(limits.At("camera"));
    if (const auto model = root.Find("model")) spec.model = tools::modelArchive(ReadModelDescription(builder, *model));
    return spec;
}

namespace {

void BuildWorldPack(ContentBuilder& builder) {
    builder.AddGameFile(800, 0, tools::worldPack(WorldPackSpecOf(builder)), Packing::Zip,
                        builder.Source("worldmap/world.json").Root());
}

void BuildAreaPack(ContentBuilder& builder, const std::string& file) {
    const Node root = builder.Source(file).Root();
    root.AllowOnly({"comment", "area", "variant", "picture", "frames", "icons", "points", "routes"});
    const i64 area = root.At("area").Integer(0, 600);
    const i64 variant = root.At("variant").Integer(0, 99);
    tools::MinimapPackSpec spec;
    spec.areaPicture = PictureBtx(builder, root.At("picture"), "wm_area_" + std::to_string(area), 0);
    for (const Node& f : root.At("frames").Items()) {
        f.AllowOnly({"language", "picture"});
        const u32 language = static_cast<u32>(f.At("language").Integer(0, 7));
        spec.frames.emplace_back(language,
                                 PictureBtx(builder, f.At("picture"), "wm_frame_" + std::to_string(language), 0));
    }
    for (const Node& i : root.At("icons").Items()) {
        i.AllowOnly({"code", "picture", "highlight"});
        const u32 code = static_cast<u32>(i.At("code").Integer(1, 0x5FFF));
        spec.icons.emplace_back(code, PictureBtx(builder, i.At("picture"), "wm_icon_" + std::to_string(code), 0));
        spec.icons.emplace_back(code + 4096,
                                PictureBtx(builder, i.At("highlight"), "wm_icon_light_" + std::to_string(code), 0));
    }
    spec.points = PointsOf(root.At("points"), 2000.0f);
    if (spec.points.size() > 99) root.At("points").Fail("an area holds at most 99 base points");
    spec.routes = RoutesOf(root.At("routes"), spec.points.size(), 8);
    builder.AddGameFile(850, static_cast<u16>((area + 1) * 100 + variant), tools::minimapPack(spec), Packing::Zip,
                        root);
}

} // namespace

void BuildWorldmapPacks(ContentBuilder& builder) {
    BuildWorldPack(builder);
    for (const std::string& file : builder.List("worldmap", ".json", "area-"))
        BuildAreaPack(builder, file);
}

} // namespace kivo::content
