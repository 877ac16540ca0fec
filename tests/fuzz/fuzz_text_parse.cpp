// The engine text parsers over arbitrary bytes. First byte even: the rest is UTF-8 (tags and
// broken sequences included) for the standard parser. Odd: four choice bytes (decimal character,
// decimal advance, group advance, leading-zero layer and proportional bit), then a number
// string for the number parser. Every text is formatted and must give its memory back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "ks/memory/Allocation.h"
#include "ks/text/NumberTextParser.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/TextFormatter.h"
#include "ks/util/StringParser.h"
#include "ov/text/TextTestSupport.h"

namespace {

volatile float g_sink;

struct Parsers {
    Parsers()
        : area(4u << 20), font0(0.5f, 0, 0xF0, texttest::asciiAnd({})), font1(1.0f, 1, 0x3, {u32{'0'}, u32{'?'}}) {
        fonts = new ks::text::FontSet();
        fonts->setFont(0, &font0);
        fonts->setFont(1, &font1);
        standard = new (area.get(), 16u)
            ks::text::StandardTextParser(area.get(), u32{' '}, new (area.get(), 16u) ks::util::UTF8Parser());
        number = new (area.get(), 16u) ks::text::NumberTextParser(area.get());
    }
    texttest::LayoutArea area;
    texttest::FixedFont font0, font1;
    ks::fnd::RefPtr<ks::text::FontSet> fonts;
    ks::fnd::RefPtr<ks::text::StandardTextParser> standard;
    ks::fnd::RefPtr<ks::text::NumberTextParser> number;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Parsers* p = new Parsers();
    if (size < 1) return 0;
    const bool numbers = (data[0] & 1) != 0;
    size_t at = 1;
    ks::text::TextParseParam param;
    param.glyphWidth = param.glyphHeight = 16 + (data[0] >> 4);
    param.fontIndex = (data[0] >> 1) & 1;
    if (numbers) {
        if (size < 5) return 0;
        p->number->decimalChar = data[1];
        p->number->decimalAdvance = static_cast<i8>(data[2]);
        p->number->groupAdvance = static_cast<i8>(data[3]);
        p->number->leadingZeroLayer = data[4] & 1;
        param.proportional = (data[4] >> 1) & 1;
        at = 5;
    }
    std::vector<char> text(data + at, data + size);
    text.push_back(0);
    const u32 before = p->area.allocations();
    {
        ks::fnd::RefPtr<ks::text::TextObject> laid = numbers ? p->number->parseNumber(p->fonts, text.data(), param)
                                                             : p->standard->parseString(p->fonts, text.data(), param);
        if (laid) {
            ks::text::TextFormatter formatter;
            ks::text::TextFormatRequest request;
            request.horizontalAlignment = data[0] % 3;
            request.layoutGlyphs = 1;
            formatter.format(laid.get(), request);
            g_sink = laid->width + laid->height;
        }
    }
    if (p->area.allocations() != before) std::abort();
    return 0;
}
