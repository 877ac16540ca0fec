// Seeds for fuzz_worldpack from the world-map pack writers: a world pack with an entry of each
// type, packs of one kind of entry, the world pack with an area pack after it, and damaged
// copies (a truncated pack, an offset past the end, overlapping entries). Seeds for
// fuzz_worldmap_data: system data with the overview's tables and a world-map data pack with an
// area, whole and cut. Seeds for fuzz_encyclopedia_data: the sample's two shared data files
// from the writer, whole and cut. Seeds for fuzz_chart_block: a two-region chart from the
// chart writer, with and without travel and zoom. Seeds for fuzz_encyclopedia_text: article
// bodies with line breaks and link codes.
#include <cstring>
#include <string>
#include <tuple>

#include "SeedFile.h"
#include "writers/BtxWriter.h"
#include "writers/EncyclopediaDataWriter.h"
#include "writers/SpriteAnimWriter.h"
#include "writers/SystemDataWriter.h"
#include "writers/WorldPackWriter.h"

using kivo::tools::Bytes;

namespace {

Bytes Seed(u8 kind, const Bytes& world, const Bytes& area = {}) {
    Bytes out{kind};
    if (kind == 1) {
        const u32 split = static_cast<u32>(world.size());
        out.resize(5);
        std::memcpy(&out[1], &split, 4);
    }
    out.insert(out.end(), world.begin(), world.end());
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "worldpack";
    kivo::tools::WorldPackSpec world;
    const Bytes picture = kivo::tools::btxFromRgba("wm_near_008008", 16, 8, Bytes(16 * 8 * 4, 0x80));
    for (u32 slot : {0u, 1u, 4u, 16u, 19u})
        world.textures.emplace_back(slot, picture);
    world.points = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.2f}, {255, 1.0f, 1.0f}};
    kivo::tools::WorldmapRoute route;
    route.from = 1;
    route.to = 2;
    route.points = {{0.0f, 0.0f}, {0.3f, 0.1f}, {0.5f, 0.2f}};
    world.routes = {route};
    world.cameraLimits = {-1, 1, -1, 1};
    world.model = Bytes(32, 0);
    const Bytes pack = kivo::tools::worldPack(world);
    kivo::fuzzseed::put(dir, "world.bin", Seed(0, pack));
    // Packs holding one kind of entry beside the camera, scene and limits records the writer
    // always adds: pictures, base points, routes over their points, the terrain model.
    kivo::tools::WorldPackSpec one;
    one.textures = world.textures;
    kivo::fuzzseed::put(dir, "world-textures.bin", Seed(0, kivo::tools::worldPack(one)));
    one = {};
    one.points = world.points;
    kivo::fuzzseed::put(dir, "world-points.bin", Seed(0, kivo::tools::worldPack(one)));
    one.routes = world.routes;
    kivo::fuzzseed::put(dir, "world-routes.bin", Seed(0, kivo::tools::worldPack(one)));
    one = {};
    one.model = world.model;
    kivo::fuzzseed::put(dir, "world-model.bin", Seed(0, kivo::tools::worldPack(one)));

    kivo::tools::MinimapPackSpec area;
    area.areaPicture = picture;
    area.frames = {{0, picture}, {1, picture}};
    area.icons = {{1, picture}, {4097, picture}};
    area.points = {{1, -50, 0}, {1, 50, 0}, {0x7FFF, 0, 50}};
    kivo::tools::WorldmapRoute a, b, c;
    a.from = 1, a.to = 2, a.direction = 15, a.curvature = 150;
    b.from = 2, b.to = 3, b.points = {{10, 10}, {20, 20}};
    c.from = 1, c.to = 3, c.claimedPoints = 12, c.sea = true;
    area.routes = {a, b, c};
    const Bytes minimap = kivo::tools::minimapPack(area);
    kivo::fuzzseed::put(dir, "world-area.bin", Seed(1, pack, minimap));

    kivo::fuzzseed::put(dir, "truncated.bin",
                        Seed(0, Bytes(pack.begin(), pack.begin() + static_cast<long>(pack.size() / 2))));
    Bytes past = pack;
    const u32 far = static_cast<u32>(past.size()) + 64;
    std::memcpy(&past[8 + 4 * 3], &far, 4);
    kivo::fuzzseed::put(dir, "offset-past-end.bin", Seed(0, past));
    Bytes overlap = pack;
    u32 first = 0;
    std::memcpy(&first, &overlap[8], 4);
    for (u32 i = 1; i < 4; ++i)
        std::memcpy(&overlap[8 + 4 * i], &first, 4);
    kivo::fuzzseed::put(dir, "overlapping.bin", Seed(1, overlap, minimap));

    // The world-map data: {u32 split, file 300, file 800/256}.
    const std::filesystem::path dataDir = std::filesystem::path(argv[1]) / "worldmap_data";
    kivo::tools::SystemDataWriter system;
    system.addOverviewArea(8501, 0, 0, 0, 0);
    system.addOverviewArea(8502, 1, 0, 0, 1);
    system.addOverviewArea(8503, 2, 40, 41, 0);
    system.addOverviewRoute(1, 2, 0);
    system.addNavigationRow(1, 2, 3, true);
    system.addNavigationRow(0, 2, 1, false);
    system.addNavigationRow(2, 1, 2, true);
    const Bytes file300 = system.build();
    kivo::tools::SubTableWriter areas(12), points(14), variants(16);
    areas.ensureRows(2);
    areas.setU16(1, 2, 1);
    points.ensureRows(4);
    variants.ensureRows(6);
    for (u32 i = 1; i < 4; ++i) {
        points.setU16(i, 0, static_cast<u16>(i));
        points.setU16(i, 2, static_cast<u16>(10 + i));
        points.setI16(i, 8, static_cast<i16>(100 * i));
        points.setU16(i, 12, static_cast<u16>(i));
        variants.setU8(i - 1, 0, 1);
        variants.setU16(i - 1, 2, static_cast<u16>(i));
        variants.setU8(i - 1, 14, 1);
        variants.setU8(i - 1, 15, static_cast<u8>(i));
    }
    variants.setU8(3, 1, 1);
    variants.setU16(3, 2, 1);
    variants.setU8(4, 0, 2);
    const Bytes dataPack =
        kivo::tools::keyedPack({{0, areas.build()}, {100, points.build()}, {101, variants.build()}});
    auto both = [&](const Bytes& a, const Bytes& b) {
        Bytes out(4);
        const u32 n = static_cast<u32>(a.size());
        std::memcpy(out.data(), &n, 4);
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    kivo::fuzzseed::put(dataDir, "overview-and-area.bin", both(file300, dataPack));
    kivo::fuzzseed::put(dataDir, "overview-only.bin", both(file300, {}));
    kivo::fuzzseed::put(dataDir, "area-cut.bin",
                        both(file300, Bytes(dataPack.begin(), dataPack.begin() + static_cast<long>(dataPack.size() * 2 / 3))));

    namespace E = kivo::tools::encyclopedia_words;
    kivo::tools::EncyclopediaFileWriter main(E::MainHeaderBytes), text(E::TextHeaderBytes);
    main.table(E::Groups, kivo::tools::kEncyclopediaGroupStride).ensureRows(3);
    auto& records = main.table(E::Records, kivo::tools::kEncyclopediaRecordStride);
    records.ensureRows(3);
    for (u32 r = 1; r < 3; ++r) {
        records.setU16(r, 2, static_cast<u16>(r));
        records.setU16(r, 6, static_cast<u16>(3 - r));
        records.setU16(r, 8, static_cast<u16>(20 + r));
        records.setLabel(r, 24, "name");
    }
    main.setBlock(E::CharacterConditions, kivo::tools::encyclopediaConditions({"CompareVariable 2 >= 0", "CompareScriptBit 9 == 1"}, nullptr));
    for (int list : {2, 6, 7, 8}) {
        auto& entries = main.table(list == 2 ? E::Entries2 : list == 6 ? E::Entries6 : list == 7 ? E::Entries7 : E::Entries8,
                                   kivo::tools::kEncyclopediaEntryStride);
        entries.ensureRows(3);
        for (u32 r = 1; r < 3; ++r) {
            entries.setU16(r, 2, 1);
            entries.setU16(r, 4, static_cast<u16>(10 - r));
            entries.setU16(r, 10, 1);
        }
        main.setBlock(E::Conditions(list), kivo::tools::encyclopediaConditions({"CompareVariable 2 >= 0", "CompareVariable 2 == 0"}, nullptr));
    }
    auto& texts = main.table(E::Texts6, kivo::tools::kEncyclopediaTextStride);
    texts.ensureRows(2);
    texts.setU16(1, 0, 1);
    texts.setLabel(1, 8, "text");
    auto& listTexts = text.table(E::ListTexts, kivo::tools::kEncyclopediaTextStride);
    listTexts.ensureRows(2);
    listTexts.setU16(1, 0, 1);
    listTexts.setLabel(1, 16, "list text");
    text.table(E::Entries4, kivo::tools::kEncyclopediaEntryStride).ensureRows(2);
    // A picture panel's group of two rows with a sprite, its sprite data and sheet; an age row;
    // an icon sheet.
    auto& groups = main.table(0x164, 24);
    groups.ensureRows(3);
    for (u32 r = 1; r < 3; ++r) {
        groups.setU16(r, 0, 1);
        groups.setU16(r, 2, static_cast<u16>(1000 * r));
        groups.setI16(r, 8, 2);
        groups.setI16(r, 22, 5);
    }
    kivo::tools::SpriteAnimWriter sprites;
    sprites.addCell({0, {{-4, -4, 8, 8, 0, 0}}, {}});
    kivo::tools::SpriteAnimMotion motion;
    motion.length = 4;
    motion.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
    sprites.setMotion(1, 0, motion);
    main.setBlock(0x160, sprites.build());
    main.setBlock(0x15c, kivo::tools::btxFromRgba("sheet", 8, 8, Bytes(256, 7)));
    main.setBlock(0x88, kivo::tools::btxFromRgba("icons", 36, 4, Bytes(36 * 4 * 4, 5)));
    auto& ages = main.table(0x80, 6);
    ages.ensureRows(2);
    ages.setU16(1, 0, 1);
    ages.setU16(1, 2, 20);
    const Bytes mainFile = main.build(), textFile = text.build();
    const std::filesystem::path sharedDir = std::filesystem::path(argv[1]) / "encyclopedia_data";
    kivo::fuzzseed::put(sharedDir, "both.bin", both(mainFile, textFile));
    kivo::fuzzseed::put(sharedDir, "main-cut.bin",
                        both(Bytes(mainFile.begin(), mainFile.begin() + static_cast<long>(mainFile.size() * 3 / 4)), textFile));
    kivo::fuzzseed::put(sharedDir, "text-only.bin", both({}, textFile));

    // Seeds for fuzz_chart_block: u32 n, an options byte, the chart block's n bytes, then an entry
    // table of 24-byte rows. Two regions, a head linking a junction, a travel point, a link with
    // both bend bits and direction targets.
    std::vector<kivo::tools::EncyclopediaChartNode> nodes(5);
    nodes[0].entry = 1, nodes[0].kind = 6, nodes[0].links = {1, 0x6003};
    nodes[0].directions[1] = 2;
    nodes[1].x = 50.0f;
    nodes[2].entry = 2, nodes[2].kind = 0, nodes[2].x = 100.0f, nodes[2].y = 40.0f, nodes[2].links = {0x1003};
    nodes[3].entry = 3, nodes[3].kind = 3, nodes[3].x = 150.0f;
    nodes[4].entry = 4, nodes[4].kind = 6, nodes[4].region = 1, nodes[4].x = 400.0f;
    const Bytes chart = kivo::tools::encyclopediaChartBlock({{1, -1}, {2, -1}}, nodes);
    Bytes entryTable(16 + 24 * 5, 0);
    entryTable[4] = 5, entryTable[8] = 16, entryTable[12] = 24;
    for (int e = 1; e < 5; ++e) entryTable[16 + 24 * e + 2] = static_cast<u8>(e == 2 ? 1 : 3);
    for (u8 options : {0, 3}) {
        Bytes seed(4, 0);
        for (int i = 0; i < 4; ++i) seed[i] = static_cast<u8>(chart.size() >> (8 * i));
        seed.push_back(options);
        seed.insert(seed.end(), chart.begin(), chart.end());
        seed.insert(seed.end(), entryTable.begin(), entryTable.end());
        kivo::fuzzseed::put(std::filesystem::path(argv[1]) / "chart_block", options == 0 ? "chart.bin" : "chart-travel-zoomed.bin", seed);
    }

    // Seeds for fuzz_encyclopedia_text: box / 2, view top, view height, line height, then an article
    // body with line breaks and link codes (open with two argument bytes, close): one wrapped into
    // lines past the view, one whose link is cut short at the text's end.
    const std::string code = "\xEF\xA3\xBF";
    const std::string lineBreak = code + "\x80", linkEnd = code + "\x91";
    const auto link = [&](u8 hi, u8 lo) {
        return code + "\x90" + std::string{static_cast<char>(hi), static_cast<char>(lo)};
    };
    std::string article = "The pass " + link(1, 3) + "north road" + linkEnd + " runs" + lineBreak;
    for (u8 i = 0; i < 6; ++i)
        article += "along the " + link(1, static_cast<u8>(4 + i)) + "river" + linkEnd + " bank ";
    article += lineBreak + "past " + link(2, 1) + "the ford" + linkEnd + ".";
    const std::string cut =
        "Words" + lineBreak + "and " + link(1, 9) + "an open link" + lineBreak + "left open " + code + "\x90\x01";
    const std::filesystem::path textDir = std::filesystem::path(argv[1]) / "encyclopedia_text";
    for (const auto& [name, head, body] : {std::tuple{"article.bin", Bytes{100, 10, 40, 16}, article},
                                           std::tuple{"link-cut.bin", Bytes{30, 0, 200, 20}, cut}}) {
        Bytes seed = head;
        seed.insert(seed.end(), body.begin(), body.end());
        kivo::fuzzseed::put(textDir, name, seed);
    }
    return 0;
}
