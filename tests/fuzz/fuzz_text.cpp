// Text packs and the text parser. An even first byte: the rest is a text pack, handed to the
// text manager, whose every label is then looked up. An odd one: the rest is a game text for
// the parser, two bytes a unit (a high byte from 0xF0 makes a control code, 0xEF an argument
// of the next four bytes).
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "ov/text/KivosTextParser.h"
#include "ov/text/TextFormatter.h"
#include "ov/text/TextObject.h"
#include "ov/text/TextParser.h"
#include "ov/text/TextTestSupport.h"

using namespace Kivo::Application;

namespace {

volatile u64 g_sink;

void textPack(const u8* data, size_t size) {
    TEXT_MANAGER manager;
    if (!manager.AddResourceBytes(1, 2, data, size)) return;
    // Labels the pack may hold, and every row's label and text reached through the look-ups.
    const std::string probes[] = {"", "a", "menu_ok",
                                  std::string(reinterpret_cast<const char*>(data), size < 8 ? size : 8)};
    for (const std::string& label : probes) {
        if (const char* text = manager.GetText(label.c_str(), true)) {
            g_sink = std::strlen(text);
            if (const TEXT_ROW* row = manager.FindRowByText(text)) g_sink = std::strlen(row->label);
            manager.FindRowByContents(text);
        }
    }
    manager.RemoveResource(1, 2);
    manager.AddResourceBytes(1, 3, data, size);
    manager.AddResourceBytes(1, 4, data, size);
    manager.RemoveResource(1, 3);
    manager.ReleaseAll();
}

// Font 0: ASCII and the line glyph. Font 1: ASCII, narrower. Font 2: only 'A' and 'B' (no "?").
struct Parser {
    Parser()
        : area(4u << 20), fontTable(area.get(), {{texttest::asciiAnd({Ov::Text::TextRunGlyph}), 8, 0},
                                                 {texttest::asciiAnd({}), 4, 2},
                                                 {{u32{'A'}, u32{'B'}}, 8, 1}}) {
        fonts.provider = fontTable.ref();
        parser.reset(new Ov::Text::TextParserKesto());
        formatter.reset(new Ov::Text::TextFormatterKesto());
    }
    texttest::LayoutArea area;
    texttest::BitmapFonts fontTable;
    Ov::Text::FontHandle fonts;
    std::unique_ptr<Ov::Text::TextParserKesto> parser;
    std::unique_ptr<Ov::Text::TextFormatterKesto> formatter;
};

void parse(const u8* data, size_t size) {
    static Parser* p = new Parser();
    std::vector<u32> codes;
    for (size_t i = 0; i + 1 < size;) {
        const u8 low = data[i], high = data[i + 1];
        i += 2;
        if (high >= 0xF0) {
            codes.push_back(0x100C00 + low % 0x16);
        } else if (high == 0xEF) {
            u32 word = 0;
            for (int k = 0; k < 4 && i < size; ++k, ++i)
                word |= static_cast<u32>(data[i]) << (8 * k);
            codes.push_back(word);
        } else {
            codes.push_back(low | static_cast<u32>(high) << 8);
        }
    }
    codes.push_back(0);
    p->parser->ResetStyle();
    const u32 before = p->area.allocations();
    {
        std::unique_ptr<Ov::Text::TextObject> object = p->parser->Parse(p->fonts, Ov::Text::TextString{codes.data()});
        if (object) {
            p->formatter->horizontalAlignment = static_cast<i32>(codes.size() % 4);
            p->formatter->lineWidth = 300;
            p->formatter->Format(*object);
            const ks::text::Text* text = static_cast<Ov::Text::TextObjectKesto&>(*object).GetEngineText();
            if (text != nullptr)
                for (const ks::text::TextGlyph& g : text->glyphs)
                    g_sink = g.code;
        }
    }
    fuzz::expectNoLeftovers(p->area.get(), before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    fuzz::Input in{data, size};
    if (in.byte() % 2 == 0)
        textPack(in.data, in.size);
    else
        parse(in.data, in.size);
    return 0;
}
