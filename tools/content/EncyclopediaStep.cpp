// The encyclopedia's shared data: encyclopedia/shared.json -> file 700/0 (the main tables) and
// 700/1 (the texts), through tools/writers/EncyclopediaDataWriter.
//   {"characters": [{"id", "order", "notice", "name", "text", "when", "age", "stage", "portrait",
//                    "filters": [1-7]}],
//    "labels": [{"row", "text"}] (the controller's label table),
//    "groups": N (rows of the group table),
//    "chart": [{"text", "group", "when", "kind" (the entry's text kind), "icon"}] (list 0: its
//              rows name entry records, the group rows),
//    "chart block": {"regions": [{"label", "head"}], "nodes": [{"entry", "kind", "region", "x",
//                    "y", "links": [words], "directions": [up, right, down, left]}]},
//    "listTexts": [{"id", "menuText", "labels": [...]}],
//    "lists": [{"list": 1|2|4|6|7|8, "entries": [{"id", "text", "group", "when" (not list 1), "picture" (a
//               song's "number"), "play" (a song's stream), "arguments": [first, third]}],
//               "texts": [{"id", "labels": [...]}]}]}
//    "front pictures": [{"language": 0-7, "picture", "index": 30001 (the front picture, the
//                        default) or 30000 (the song page's picture)}],
//    "flag scripts": [{"kind": 0-8, "key", "script"}] (what a page runs as it shows an entry:
//                     key the entry id, the character's list position or the song's row),
//    "ages": [{"id", "age", "month", "day"}] (the age table; month and day 0-based),
//    "sheets": [{"holder": 0-24, "language" (holders 9, 19, 22, 24), "picture"}],
//    "pictures": [{"index", "picture"}] (file 700 at that index, the picture panels' pictures),
//    "localized pictures": [{"language": 0-7, "index", "picture"}] (file 750 + language),
//    (a front, panel or localized picture may give "words" lettered as a menu texture's
//    instead of a "picture"),
//    "picture tables": [{"language": 0-7, "table": 0-4, "rows": [[id, localized, shared]]}],
//    "region titles": [{"language": 0-7, "region": 0-7, "picture"}] (the chart's region title
//                      pictures: file 700 at language + 896 + 8 x region),
//    "travel sound": a sound bank as in sound/gamesound.json (file 700/40000, stored raw: the
//                    chart hands its bytes to the sound layer as they are),
//    "picture panels": {"sheet": picture, "sprites": {"divisor", "cells", "sets"} (as in
//        animation/sprites.json), "panels": [[{"group", "rows": [{"picture", "duration",
//        "sprites": [{"x", "y", "set"} or {"hidden": true}]}]}], ...]}}
// A character's "age": true shows its age. A panel row's picture is the base index: the
// language index is added to it when shown, so each base is followed by its language versions.
// "when" is the listing of the row's condition; "labels" at most five texts. A front picture
// becomes file 750 + language at its index: a 16-byte head whose word at 12 is the offset of the
// picture's texture.
#include <string>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/EncyclopediaDataWriter.h"
#include "writers/TaggedTextWriter.h"
#include "content/Png.h"

namespace kivo::content {

namespace {

namespace W = tools::encyclopedia_words;

void WriteTexts(tools::SubTableWriter& t, const Node& items) {
    u32 row = 1;
    for (const Node& item : items.Items()) {
        item.AllowOnly({"id", "menuText", "labels"});
        t.ensureRows(row + 1);
        t.setU16(row, 0, static_cast<u16>(item.At("id").Integer(1, 511)));
        if (auto m = item.Find("menuText")) t.setU16(row, 2, static_cast<u16>(m->Integer(0, 19999)));
        const std::vector<Node> labels = item.At("labels").Items();
        if (labels.size() > 5) item.At("labels").Fail("at most five texts");
        for (size_t i = 0; i < labels.size(); ++i) t.setLabel(row, 8 + 8 * static_cast<u32>(i), labels[i].String());
        ++row;
    }
}

// A PNG of content/graphics as a BTX block.
Bytes BtxOfPng(ContentBuilder& builder, const Node& file, const char* name) {
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
    Bytes rgba(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
        for (u32 k = 0; k < 4; ++k) rgba[4 * i + k] = static_cast<u8>(png.palette[png.pixels[i]] >> (8 * k));
    return tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
}

// An entry's picture: the PNG its "picture" names, or its "words" lettered (as a menu texture's).
Bytes BtxOfPicture(ContentBuilder& builder, const Node& entry, const char* name) {
    if (!entry.Find("words")) return BtxOfPng(builder, entry.At("picture"), name);
    if (entry.Find("picture")) entry.Fail("a picture gives \"picture\" or \"words\", not both");
    u16 width = 0, height = 0;
    const Bytes rgba = WordPictureRgba(entry, width, height);
    return tools::btxFromRgba(name, width, height, rgba);
}


// The header word of holder h's pack (the language's for the language sheets).
u32 HolderWord(const Node& sheet, int h, int language) {
    if (h <= 8) return 0x88 + 4 * static_cast<u32>(h);
    if (h >= 10 && h <= 18) return 0xac + 4 * static_cast<u32>(h - 10);
    if (h == 20 || h == 21 || h == 23) return h == 20 ? 0x150 : h == 21 ? 0x154 : 0x158;
    if (language < 0) sheet.Fail("holders 9, 19, 22 and 24 take a sheet per language");
    const u32 base = h == 9 ? 0xd0 : h == 19 ? 0xf0 : h == 22 ? 0x110 : 0x130;
    return base + 4 * static_cast<u32>(language);
}

void WritePanels(ContentBuilder& builder, tools::EncyclopediaFileWriter& main, const Node& root) {
    root.AllowOnly({"sheet", "sprites", "panels"});
    main.setBlock(0x15c, BtxOfPng(builder, root.At("sheet"), "hr_panel_sprites"));
    main.setBlock(0x160, SpriteAnimationOf(root.At("sprites")));
    const std::vector<Node> panels = root.At("panels").Items();
    if (panels.size() > 2) root.At("panels").Fail("there are two picture panels");
    for (size_t p = 0; p < panels.size(); ++p) {
        tools::SubTableWriter& t = main.table(0x164 + 4 * static_cast<u32>(p), 24);
        u32 row = 1;
        for (const Node& g : panels[p].Items()) {
            g.AllowOnly({"group", "rows"});
            const auto id = static_cast<u16>(g.At("group").Integer(1, 255));
            for (const Node& r : g.At("rows").Items()) {
                r.AllowOnly({"picture", "duration", "sprites"});
                t.ensureRows(row + 1);
                t.setU16(row, 0, id);
                t.setU16(row, 2, static_cast<u16>(r.IntegerOr("picture", 0, 0, 65527)));
                t.setI16(row, 22, static_cast<i16>(r.At("duration").Integer(1, 32767)));
                const std::vector<Node> sprites = r.Find("sprites") ? r.At("sprites").Items() : std::vector<Node>{};
                if (sprites.size() > 3) r.At("sprites").Fail("a row shows at most three sprites");
                for (size_t k = 0; k < sprites.size(); ++k) {
                    const Node& sp = sprites[k];
                    sp.AllowOnly({"x", "y", "set", "hidden"});
                    const u32 at = 4 + 6 * static_cast<u32>(k);
                    t.setI16(row, at, static_cast<i16>(sp.IntegerOr("x", 0, -32768, 32767)));
                    t.setI16(row, at + 2, static_cast<i16>(sp.IntegerOr("y", 0, -32768, 32767)));
                    // Motion + 1: 1 hides the sprite, 2 and above play set value - 1.
                    const bool hidden = sp.Find("hidden") && sp.At("hidden").Boolean();
                    t.setI16(row, at + 4, static_cast<i16>(hidden ? 1 : sp.At("set").Integer(1, 254) + 1));
                }
                ++row;
            }
        }
    }
}

Bytes Conditions(const Node& where, const std::vector<std::string>& rows) {
    std::string error;
    Bytes b = tools::encyclopediaConditions(rows, &error);
    if (b.empty()) where.Fail(error);
    return b;
}

} // namespace

void BuildEncyclopediaData(ContentBuilder& builder) {
    const Node root = builder.Source("encyclopedia/shared.json").Root();
    root.AllowOnly({"characters", "labels", "groups", "chart", "chart block", "listTexts", "lists", "front pictures", "ages", "sheets",
                    "pictures", "picture panels", "localized pictures", "picture tables", "flag scripts", "region titles",
                    "travel sound"});
    if (const std::optional<Node> titles = root.Find("region titles"))
        for (const Node& t : titles->Items()) {
            t.AllowOnly({"language", "region", "picture"});
            const auto language = static_cast<u16>(t.At("language").Integer(0, 7));
            const auto region = static_cast<u16>(t.At("region").Integer(0, 7));
            const auto index = static_cast<u16>(language + 896 + 8 * region);
            const std::string name = "hr_region_title_" + std::to_string(index);
            builder.AddGameFile(700, index, BtxOfPng(builder, t.At("picture"), name.c_str()), Packing::Zip, t);
        }
    if (const std::optional<Node> sound = root.Find("travel sound"))
        builder.AddGameFile(700, 40000, SoundBankOf(*sound), Packing::Raw, *sound);
    if (const std::optional<Node> pictures = root.Find("front pictures"))
        for (const Node& p : pictures->Items()) {
            p.AllowOnly({"language", "picture", "index", "words", "fonts", "size", "glyph", "rgba", "align"});
            const auto language = static_cast<u16>(p.At("language").Integer(0, 7));
            const auto index = static_cast<u16>(p.IntegerOr("index", 30001, 30000, 30001));
            Bytes out(16, 0);
            out[12] = 16;
            const Bytes btx = BtxOfPicture(builder, p, index == 30001 ? "hr_front" : "hr_song_picture");
            out.insert(out.end(), btx.begin(), btx.end());
            builder.AddGameFile(static_cast<u16>(750 + language), index, out, Packing::Zip, p);
        }
    if (const std::optional<Node> pictures = root.Find("pictures"))
        for (const Node& p : pictures->Items()) {
            p.AllowOnly({"index", "picture", "words", "fonts", "size", "glyph", "rgba", "align"});
            const auto index = static_cast<u16>(p.At("index").Integer(2, 29999));
            // The graphics layer keeps textures by name: every picture has its own.
            const std::string name = "hr_picture_" + std::to_string(index);
            builder.AddGameFile(700, index, BtxOfPicture(builder, p, name.c_str()), Packing::Zip, p);
        }
    if (const std::optional<Node> pictures = root.Find("localized pictures"))
        for (const Node& p : pictures->Items()) {
            p.AllowOnly({"language", "index", "picture", "words", "fonts", "size", "glyph", "rgba", "align"});
            const auto language = static_cast<u16>(p.At("language").Integer(0, 7));
            const auto index = static_cast<u16>(p.At("index").Integer(1, 29999));
            const std::string name = "hr_picture_" + std::to_string(750 + language) + "_" + std::to_string(index);
            builder.AddGameFile(static_cast<u16>(750 + language), index, BtxOfPicture(builder, p, name.c_str()),
                                Packing::Zip, p);
        }
    tools::EncyclopediaFileWriter main(W::MainHeaderBytes), text(W::TextHeaderBytes);
    if (const std::optional<Node> tables = root.Find("picture tables"))
        for (const Node& t : tables->Items()) {
            t.AllowOnly({"language", "table", "rows"});
            const u32 language = static_cast<u32>(t.At("language").Integer(0, 7));
            const u32 group = static_cast<u32>(t.At("table").Integer(0, 4));
            // {count, count x {picture id, localized index, shared index}}, at least the 16 bytes
            // the reader asks of a table.
            Bytes out(4, 0);
            u32 count = 0;
            for (const Node& r : t.At("rows").Items()) {
                const std::vector<Node> v = r.Items();
                if (v.size() != 3) r.Fail("a picture row is [id, localized index, shared index]");
                const u32 words[3] = {static_cast<u32>(v[0].Integer(1, 65535)), static_cast<u32>(v[1].Integer(0, 65535)),
                                      static_cast<u32>(v[2].Integer(0, 65535))};
                for (u32 w : words)
                    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(w >> (8 * i)));
                ++count;
            }
            for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(count >> (8 * i));
            if (out.size() < 16) out.resize(16, 0);
            main.setBlock(0x16c + 0x20 * group + 4 * language, out);
        }
    if (const std::optional<Node> sheets = root.Find("sheets"))
        for (const Node& sh : sheets->Items()) {
            sh.AllowOnly({"holder", "language", "picture"});
            const int h = static_cast<int>(sh.At("holder").Integer(0, 24));
            const int language = sh.Find("language") ? static_cast<int>(sh.At("language").Integer(0, 7)) : -1;
            const std::string name = "hr_sheet_" + std::to_string(h) + "_" + std::to_string(language + 1);
            main.setBlock(HolderWord(sh, h, language), BtxOfPng(builder, sh.At("picture"), name.c_str()));
        }
    if (const std::optional<Node> ages = root.Find("ages")) {
        tools::SubTableWriter& t = main.table(0x80, 6);
        u32 row = 1;
        for (const Node& a : ages->Items()) {
            a.AllowOnly({"id", "age", "month", "day"});
            t.ensureRows(row + 1);
            t.setU16(row, 0, static_cast<u16>(a.At("id").Integer(1, 191)));
            t.setU16(row, 2, static_cast<u16>(a.At("age").Integer(0, 999)));
            t.setU8(row, 4, static_cast<u8>(a.IntegerOr("month", 0, 0, 14)));
            t.setU8(row, 5, static_cast<u8>(a.IntegerOr("day", 0, 0, 30)));
            ++row;
        }
    }
    if (const std::optional<Node> panels = root.Find("picture panels")) WritePanels(builder, main, *panels);
    // The chart block: no nodes, no regions yet.
    main.setBlock(0x84, Bytes(16, 0));

    tools::SubTableWriter& records = main.table(W::Records, tools::kEncyclopediaRecordStride);
    std::vector<std::string> when;
    u32 row = 1;
    for (const Node& c : root.At("characters").Items()) {
        c.AllowOnly({"id", "order", "notice", "name", "text", "when", "age", "stage", "portrait", "filters"});
        records.ensureRows(row + 1);
        records.setU16(row, 2, static_cast<u16>(c.At("id").Integer(1, 191)));
        records.setU16(row, 6, static_cast<u16>(c.At("order").Integer(0, 511)));
        records.setU16(row, 8, static_cast<u16>(c.IntegerOr("notice", 0, 0, 127)));
        records.setU8(row, 0, static_cast<u8>(c.IntegerOr("stage", 0, 0, 15)));
        records.setU16(row, 10, static_cast<u16>(c.IntegerOr("portrait", 0, 0, 65535)));
        if (c.Find("age") && c.At("age").Boolean()) records.setU8(row, 12, 1);
        if (auto filters = c.Find("filters"))
            for (const Node& f : filters->Items()) records.setU8(row, 43 + static_cast<u32>(f.Integer(1, 7)), 1);
        records.setLabel(row, 24, c.At("name").String());
        records.setLabel(row, 32, c.At("text").String());
        when.push_back(c.At("when").String());
        ++row;
    }
    main.setBlock(W::CharacterConditions, Conditions(root.At("characters"), when));

    if (auto labels = root.Find("labels")) {
        tools::SubTableWriter& table = main.table(W::Labels, 8);
        for (const Node& l : labels->Items()) {
            l.AllowOnly({"row", "text"});
            const u32 r = static_cast<u32>(l.At("row").Integer(1, 511));
            table.ensureRows(r + 1);
            // Labels that take arguments are stored in their tagged form ("{num ...}").
            const std::string text = l.At("text").String();
            std::string stored = text;
            if (text.find('{') != std::string::npos) {
                try {
                    stored = tools::EncodeTaggedText(text);
                } catch (const tools::TaggedTextError& e) {
                    l.At("text").Fail(e.what());
                }
            }
            table.setLabel(r, 0, stored);
        }
    }

    const u32 groupCount = static_cast<u32>(root.At("groups").Integer(1, 511));
    tools::SubTableWriter& groups = main.table(W::Groups, tools::kEncyclopediaGroupStride);
    groups.ensureRows(groupCount + 1);
    tools::SubTableWriter& chart = main.table(W::Chart, tools::kEncyclopediaEntryStride);
    row = 1;
    when.clear();
    bool chartConditions = false;
    for (const Node& c : root.At("chart").Items()) {
        c.AllowOnly({"text", "group", "when", "kind", "icon"});
        chart.ensureRows(row + 1);
        chart.setU16(row, 2, static_cast<u16>(c.At("text").Integer(1, 511)));
        const u32 group = static_cast<u32>(c.At("group").Integer(0, groupCount));
        chart.setU16(row, 10, static_cast<u16>(group));
        if (auto k = c.Find("kind")) groups.setU8(group, 0, static_cast<u8>(k->Integer(0, 8)));
        if (auto i = c.Find("icon")) groups.setU8(group, 1, static_cast<u8>(i->Integer(0, 255)));
        const std::optional<Node> w = c.Find("when");
        chartConditions = chartConditions || w.has_value();
        when.push_back(w ? w->String() : "CompareVariable 2 >= 65535");
        ++row;
    }
    if (chartConditions) main.setBlock(W::ChartConditions, Conditions(root.At("chart"), when));
    if (const std::optional<Node> block = root.Find("chart block")) {
        block->AllowOnly({"regions", "nodes"});
        std::vector<tools::EncyclopediaChartRegion> regions;
        for (const Node& r : block->At("regions").Items()) {
            r.AllowOnly({"label", "head"});
            regions.push_back({static_cast<u32>(r.IntegerOr("label", 0, 0, 0x7FFFFFFF)),
                               static_cast<i32>(r.IntegerOr("head", -1, -1, 1919))});
        }
        std::vector<tools::EncyclopediaChartNode> nodes;
        for (const Node& n : block->At("nodes").Items()) {
            n.AllowOnly({"entry", "kind", "region", "x", "y", "links", "directions"});
            tools::EncyclopediaChartNode node;
            node.entry = static_cast<u16>(n.IntegerOr("entry", 0xFFFF, 0, 0xFFFF));
            node.kind = static_cast<u16>(n.IntegerOr("kind", 1, 0, 6));
            node.region = static_cast<i16>(n.IntegerOr("region", 0, -1, 7));
            node.x = static_cast<float>(n.At("x").Number());
            node.y = static_cast<float>(n.At("y").Number());
            if (auto links = n.Find("links")) {
                if (links->Items().size() > 8) links->Fail("at most eight links");
                for (const Node& l : links->Items()) node.links.push_back(static_cast<u16>(l.Integer(0, 0xFFFF)));
            }
            if (auto d = n.Find("directions")) {
                if (d->Items().size() != 4) d->Fail("four direction targets: up, right, down, left");
                for (int k = 0; k < 4; ++k) node.directions[k] = static_cast<u16>(d->Items()[k].Integer(0, 0xFFFF));
            }
            nodes.push_back(node);
        }
        if (nodes.size() > 1920) block->At("nodes").Fail("at most 1920 nodes");
        main.setBlock(W::ChartBlock, tools::encyclopediaChartBlock(regions, nodes));
    }
    WriteTexts(text.table(W::ListTexts, tools::kEncyclopediaTextStride), root.At("listTexts"));

    for (const Node& l : root.At("lists").Items()) {
        l.AllowOnly({"list", "entries", "texts"});
        const int list = static_cast<int>(l.At("list").Integer(1, 8));
        if (list != 1 && list != 2 && list != 4 && list < 6) l.At("list").Fail("the lists are 1, 2, 4, 6, 7 and 8");
        const u32 entriesWord = list == 1   ? W::Entries1
                                : list == 2 ? W::Entries2
                                : list == 4 ? W::Entries4
                                : list == 6 ? W::Entries6
                                : list == 7 ? W::Entries7
                                            : W::Entries8;
        const u32 textsWord = list == 1   ? W::Texts1
                              : list == 2 ? W::Texts2
                              : list == 4 ? W::Texts4
                              : list == 6 ? W::Texts6
                              : list == 7 ? W::Texts7
                                          : W::Texts8;
        // Lists 2 and 6-8 keep their entries in the main file, lists 1 and 4 in the text file;
        // the texts of lists 1, 2 and 4 are in the text file. List 1 (the movie articles, reached
        // from the chart) has no condition code.
        tools::SubTableWriter& entries = (list == 1 || list == 4 ? text : main).table(entriesWord, tools::kEncyclopediaEntryStride);
        when.clear();
        row = 1;
        for (const Node& e : l.At("entries").Items()) {
            e.AllowOnly({"id", "text", "group", "when", "picture", "number", "play", "arguments"});
            entries.ensureRows(row + 1);
            entries.setU16(row, 6, static_cast<u16>(e.IntegerOr("play", 0, 0, 32767)));
            // Byte 8 is an article's picture, a song's number in the list.
            entries.setU16(row, 8, static_cast<u16>(e.IntegerOr("picture", e.IntegerOr("number", 0, 0, 65535), 0, 65535)));
            if (auto args = e.Find("arguments")) {
                const auto& a = args->Items();
                if (a.size() != 2) args->Fail("two play arguments");
                entries.setU16(row, 14, static_cast<u16>(a[0].Integer(-32768, 32767)));
                entries.setU16(row, 16, static_cast<u16>(a[1].Integer(-32768, 32767)));
            }
            entries.setU16(row, 2, static_cast<u16>(e.IntegerOr("text", 0, 0, 511)));
            entries.setU16(row, 4, static_cast<u16>(e.At("id").Integer(1, 511)));
            entries.setU16(row, 10, static_cast<u16>(e.IntegerOr("group", 0, 0, 511)));
            if (list != 1) when.push_back(e.At("when").String());
            ++row;
        }
        if (list != 1) main.setBlock(W::Conditions(list), Conditions(l.At("entries"), when));
        if (auto texts = l.Find("texts"))
            WriteTexts((list <= 4 ? text : main).table(textsWord, tools::kEncyclopediaTextStride), *texts);
    }
    if (const std::optional<Node> scripts = root.Find("flag scripts")) {
        std::vector<tools::EncyclopediaFlagScript> all;
        for (const Node& f : scripts->Items()) {
            f.AllowOnly({"kind", "key", "script"});
            all.push_back({static_cast<int>(f.At("kind").Integer(0, 8)), static_cast<int>(f.At("key").Integer(0, 511)),
                           f.At("script").String()});
        }
        std::string error;
        Bytes block = tools::encyclopediaFlagScripts(all, &error);
        if (block.empty()) scripts->Fail(error);
        main.setBlock(W::FlagScripts, std::move(block));
    }
    builder.AddGameFile(700, 0, main.build(), Packing::Zip, root);
    builder.AddGameFile(700, 1, text.build(), Packing::Zip, root);
}

} // namespace kivo::content
