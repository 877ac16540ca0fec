#pragma once
// Word pictures: one line of text set in outline fonts into an RGBA picture, for the label
// textures that menus show in place of text (a language's pack holds its own under the same
// names). Each letter is drawn by the first font that has a glyph for it, so a script the first
// font lacks comes from a later one.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct WordPictureDesc {
    std::string text;        // UTF-8, one line
    std::vector<Bytes> fonts; // TrueType/OpenType files, in fallback order
    u32 width = 0;
    u32 height = 0;
    u32 pixelSize = 0;       // the fonts' em size in pixels
    u8 colour[4] = {255, 255, 255, 255};
    u8 align = 1;            // 0 left, 1 centred, 2 right
};

// Fills `rgba` (width x height x 4 bytes, straight alpha: the letters' colour everywhere, their
// coverage times the colour's alpha in the alpha channel). False with `error` for a bad size, a
// font FreeType cannot read, a letter no font has, text that is not UTF-8, or a line wider than
// the picture.
bool renderWordPicture(const WordPictureDesc& desc, Bytes& rgba, std::string& error);

} // namespace kivo::tools
