// The encyclopedia's shared data: encyclopedia/shared.json -> file 700/0 (the main tables) and
// 700/1 (the texts), through tools/writers/EncyclopediaDataWriter.
//   {"characters": [{"id", "order", "notice", "name", "text", "when"}],
//    "labels": [{"row", "text"}] (the controller's label table),
//    "groups": N (rows of the group table),
//    "chart": [{"text", "group"}],
//    "listTexts": [{"id", "menuText", "labels": [...]}],
//    "lists": [{"list": 2|4|6|7|8, "entries": [{"id", "text", "group", "when"}],
//               "texts": [{"id", "labels": [...]}]}]}
//    "front pictures": [{"language": 0-7, "picture"}]}
// "when" is the listing of the row's condition; "labels" at most five texts. A front picture
// becomes file 750 + language, index 30001: a 16-byte head whose word at 12 is the offset of the
// picture's texture.
#include <string>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/EncyclopediaDataWriter.h"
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

Bytes Conditions(const Node& where, const std::vector<std::string>& rows) {
    std::string error;
    Bytes b = tools::encyclopediaConditions(rows, &error);
    if (b.empty()) where.Fail(error);
    return b;
}

} // namespace

void BuildEncyclopediaData(ContentBuilder& builder) {
    const Node root = builder.Source("encyclopedia/shared.json").Root();
    root.AllowOnly({"characters", "labels", "groups", "chart", "listTexts", "lists", "front pictures"});
    if (const std::optional<Node> pictures = root.Find("front pictures"))
        for (const Node& p : pictures->Items()) {
            p.AllowOnly({"language", "picture"});
            const auto language = static_cast<u16>(p.At("language").Integer(0, 7));
            const Node file = p.At("picture");
            const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
            Bytes rgba(png.pixels.size() * 4);
            for (std::size_t i = 0; i < png.pixels.size(); ++i)
                for (u32 k = 0; k < 4; ++k)
                    rgba[4 * i + k] = static_cast<u8>(png.palette[png.pixels[i]] >> (8 * k));
            Bytes out(16, 0);
            out[12] = 16;
            const Bytes btx = tools::btxFromRgba("hr_front", static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
            out.insert(out.end(), btx.begin(), btx.end());
            builder.AddGameFile(static_cast<u16>(750 + language), 30001, out, Packing::Zip, p);
        }
    tools::EncyclopediaFileWriter main(W::MainHeaderBytes), text(W::TextHeaderBytes);

    tools::SubTableWriter& records = main.table(W::Records, tools::kEncyclopediaRecordStride);
    std::vector<std::string> when;
    u32 row = 1;
    for (const Node& c : root.At("characters").Items()) {
        c.AllowOnly({"id", "order", "notice", "name", "text", "when"});
        records.ensureRows(row + 1);
        records.setU16(row, 2, static_cast<u16>(c.At("id").Integer(1, 191)));
        records.setU16(row, 6, static_cast<u16>(c.At("order").Integer(0, 511)));
        records.setU16(row, 8, static_cast<u16>(c.IntegerOr("notice", 0, 0, 127)));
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
            table.setLabel(r, 0, l.At("text").String());
        }
    }

    main.table(W::Groups, tools::kEncyclopediaGroupStride).ensureRows(static_cast<u32>(root.At("groups").Integer(1, 511)) + 1);
    tools::SubTableWriter& chart = main.table(W::Chart, tools::kEncyclopediaEntryStride);
    row = 1;
    for (const Node& c : root.At("chart").Items()) {
        c.AllowOnly({"text", "group"});
        chart.ensureRows(row + 1);
        chart.setU16(row, 2, static_cast<u16>(c.At("text").Integer(1, 511)));
        chart.setU16(row, 10, static_cast<u16>(c.At("group").Integer(0, 511)));
        ++row;
    }
    WriteTexts(text.table(W::ListTexts, tools::kEncyclopediaTextStride), root.At("listTexts"));

    for (const Node& l : root.At("lists").Items()) {
        l.AllowOnly({"list", "entries", "texts"});
        const int list = static_cast<int>(l.At("list").Integer(2, 8));
        if (list != 2 && list != 4 && list < 6) l.At("list").Fail("the lists are 2, 4, 6, 7 and 8");
        const u32 entriesWord = list == 2 ? W::Entries2 : list == 4 ? W::Entries4 : list == 6 ? W::Entries6 : list == 7 ? W::Entries7 : W::Entries8;
        const u32 textsWord = list == 2 ? W::Texts2 : list == 4 ? W::Texts4 : list == 6 ? W::Texts6 : list == 7 ? W::Texts7 : W::Texts8;
        // Lists 2 and 6-8 keep their entries in the main file, list 4 in the text file; the
        // texts of lists 2 and 4 are in the text file.
        tools::SubTableWriter& entries = (list == 4 ? text : main).table(entriesWord, tools::kEncyclopediaEntryStride);
        when.clear();
        row = 1;
        for (const Node& e : l.At("entries").Items()) {
            e.AllowOnly({"id", "text", "group", "when"});
            entries.ensureRows(row + 1);
            entries.setU16(row, 2, static_cast<u16>(e.IntegerOr("text", 0, 0, 511)));
            entries.setU16(row, 4, static_cast<u16>(e.At("id").Integer(1, 511)));
            entries.setU16(row, 10, static_cast<u16>(e.IntegerOr("group", 0, 0, 511)));
            when.push_back(e.At("when").String());
            ++row;
        }
        main.setBlock(W::Conditions(list), Conditions(l.At("entries"), when));
        if (auto texts = l.Find("texts"))
            WriteTexts((list <= 4 ? text : main).table(textsWord, tools::kEncyclopediaTextStride), *texts);
    }
    builder.AddGameFile(700, 0, main.build(), Packing::Zip, root);
    builder.AddGameFile(700, 1, text.build(), Packing::Zip, root);
}

} // namespace kivo::content
