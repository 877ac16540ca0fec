#pragma once
// An engine bitmap font with the glyphs and advances of the text renderer's fixed metrics
// provider, so the older and newer font paths lay out the same text alike. Glyph 0 is a filler:
// index 0 ends a draw request's string.
#include <string>

#include "ks/font/Font.h"
#include "ks/memory/Allocation.h"
#include "writers/BitmapFontWriter.h"

namespace kivo::bench {

inline kivo::tools::Bytes FixedMetricsBitmapFont() {
    kivo::tools::BitmapFontWriter w;
    w.setCell(12, 12);
    w.setAscent(10);
    auto add = [&](u32 code, u8 width, u8 advance) {
        kivo::tools::BitmapFontWriterGlyph g;
        g.codes[0] = g.codes[1] = code;
        g.codes[2] = kivo::tools::PackUtf8(code);
        g.width = width, g.height = 8, g.advance = advance, g.yOffset = 2;
        g.image.assign(u64(width) * 8, 0xFF);
        w.addGlyph(g);
    };
    add(0x7F, 4, 4);
    add('A', 8, 10);
    add('B', 6, 9);
    add('?', 8, 10);
    for (char c : std::string("0123456789"))
        add(static_cast<u8>(c), 4, 5);
    add('-', 3, 4);
    add(' ', 0, 5);
    return w.build();
}

// A one-page UTF-8 engine font over `file` (which it reads in place).
inline ks::font::Font* MakeBitmapEngineFont(const kivo::tools::Bytes& file, ks::memory::MemoryPool* pool) {
    ks::font::FontConstructInfo info;
    info.data = file.data();
    info.size = static_cast<u32>(file.size());
    info.type = 0;
    info.encoding = 2;
    info.pageWidth = info.pageHeight = 256;
    info.pageCount = 1;
    info.allocator = pool;
    info.requestBufferSize = 64u << 10;
    return new (pool, 16u) ks::font::Font(info);
}

} // namespace kivo::bench
