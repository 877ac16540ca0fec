#pragma once
// Builds font packages: the section container (count, kinds, sizes, sections each starting at
// a multiple of 16 from the first), the font table (list A font sets, list B outline fonts, list
// C bitmap fonts with "pad4" alignment from the package's start) and the condition and joining
// character sets. `MakeBitmapFontEntry` turns a rasterised bitmap font into a list-C entry with
// its glyphs packed into one 8-bit BTX texture.
#include <array>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class BitmapFontWriter;

struct FontPackageSet {
    std::string name;
    std::vector<std::string> members;
};

struct FontPackageOutline {
    std::string name;
    std::vector<i32> excluded, second;
    i32 style = 0;
    u32 releaseMark = 0;
    u32 debug = 0;
    Bytes data; // a TrueType/OpenType file or collection
};

struct FontPackageGlyph {
    i32 code = 0, texX = 0, texY = 0, width = 0, height = 0, offsetX = 0, offsetY = 0, advance = 0;
};

struct FontPackageBitmap {
    std::string name;
    std::vector<i32> excluded, second;
    u32 releaseMark = 0;
    Bytes texture; // BTX
    std::vector<std::string> skipped; // the strings before the link name
    std::string link;
    std::string tag;
    i32 size = 0, unused = 0, lineHeight = 0, baseline = 0, textureFlagA = 0, textureFlagB = 0, style = 0, kind = 0;
    std::vector<FontPackageGlyph> glyphs;
    std::vector<std::array<u32, 3>> kerning;
};

class FontPackageWriter {
public:
    void addSet(FontPackageSet set) { sets_.push_back(std::move(set)); }
    // Appends a member to the set of that name (a new set when there is none).
    void addSetMember(const std::string& set, std::string member) {
        for (FontPackageSet& s : sets_)
            if (s.name == set) {
                s.members.push_back(std::move(member));
                return;
            }
        sets_.push_back({set, {std::move(member)}});
    }
    void addOutline(FontPackageOutline font) { outlines_.push_back(std::move(font)); }
    void addBitmap(FontPackageBitmap font) { bitmaps_.push_back(std::move(font)); }
    void setConditionChars(std::string utf8) { condition_ = std::move(utf8), hasCondition_ = true; }
    void setJoinChars(std::string utf8) { join_ = std::move(utf8), hasJoin_ = true; }
    // Fixtures: a section of any kind with the given bytes, after the writer's own.
    void addRawSection(u32 kind, Bytes bytes) { raw_.push_back({kind, std::move(bytes)}); }

    // The font table (sections start at a multiple of 4, so its pad4 is the package's).
    Bytes buildFontTable() const;
    Bytes build() const;

private:
    struct Raw {
        u32 kind;
        Bytes bytes;
    };
    std::vector<FontPackageSet> sets_;
    std::vector<FontPackageOutline> outlines_;
    std::vector<FontPackageBitmap> bitmaps_;
    std::vector<Raw> raw_;
    std::string condition_, join_;
    bool hasCondition_ = false, hasJoin_ = false;
};

// A container of the given sections (kinds and bytes), each padded to a multiple of 16.
Bytes BuildFontPackageContainer(const std::vector<std::pair<u32, Bytes>>& sections);

// A TrueType collection ("ttcf" version 1) of whole font files, their table offsets moved.
Bytes BuildFontCollection(const std::vector<Bytes>& fonts);

// The glyphs of `font` packed `columns` cells a row into one 8-bit texture named `name`.
FontPackageBitmap MakeBitmapFontEntry(const BitmapFontWriter& font, const std::string& name, u32 columns = 16);

} // namespace kivo::tools
