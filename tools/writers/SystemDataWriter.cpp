#include "writers/SystemDataWriter.h"

namespace kivo::tools {

SystemDataWriter::SystemDataWriter() {
    codes_.setCount(1);
    conditions_.setCount(0);
    aliases_.setCount(0);
    overlay_.setCount(0);
    iconCodes_.setCount(0);
    glyphCodes_.setCount(0);
}

void SystemDataWriter::setOverlaySize(u32 width, u32 height) {
    overlay_.setU32(1, 0, width);
    overlay_.setU32(1, 4, height);
    overlay_.setCount(static_cast<i32>(overlay_.rowCount()));
}

void SystemDataWriter::addSection5Row(std::string_view first, std::string_view second) {
    section5_.emplace_back(std::string(first), std::string(second));
}

void SystemDataWriter::addIconCode(u16 code, u16 value, u8 a, u8 b) {
    const u32 r = iconRows_++;
    iconCodes_.setU16(r, 0, code);
    iconCodes_.setU16(r, 2, value);
    iconCodes_.setU8(r, 4, a);
    iconCodes_.setU8(r, 5, b);
    iconCodes_.setCount(static_cast<i32>(iconRows_));
}

void SystemDataWriter::setGlyphCode(u32 row, u32 code, u8 kind) {
    glyphCodes_.setU32(row, 0, code);
    glyphCodes_.setU8(row, 4, kind);
    glyphCodes_.setCount(static_cast<i32>(glyphCodes_.rowCount()));
}

namespace {

// Section 5: 32-byte rows from offset 16; fields +16 and +24 address texts from the section
// plus the word at +12, here the end of the rows.
Bytes Section5(const std::vector<std::pair<std::string, std::string>>& rows) {
    const u32 textBase = 16 + 32 * static_cast<u32>(rows.size());
    Bytes out(textBase, 0);
    putU32(out, 4, static_cast<u32>(rows.size()));
    putU32(out, 8, 16);
    putU32(out, 12, textBase);
    Bytes texts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const u64 at = 16 + 32 * i;
        for (int k = 0; k < 2; ++k) {
            const std::string& t = k == 0 ? rows[i].first : rows[i].second;
            const u64 off = texts.size();
            for (int b = 0; b < 8; ++b)
                out[at + 16 + 8 * k + b] = static_cast<u8>(off >> (8 * b));
            texts.insert(texts.end(), t.begin(), t.end());
            texts.push_back(0);
        }
    }
    appendBytes(out, texts);
    return out;
}

} // namespace

void SystemDataWriter::setConditionalCode(u32 id, i8 code) {
    codes_.setI8(id, 28, code);
    codes_.setCount(static_cast<i32>(codes_.rowCount()));
}

void SystemDataWriter::addCondition(i16 id, i16 variableRow, i16 threshold, i8 result) {
    const u32 r = conditionRows_++;
    conditions_.setI16(r, 0, id);
    conditions_.setI16(r, 2, variableRow);
    conditions_.setI16(r, 4, threshold);
    conditions_.setI8(r, 6, result);
    conditions_.setCount(static_cast<i32>(conditionRows_));
}

void SystemDataWriter::addAlias(std::string_view label, std::string_view variant1, std::string_view variant2,
                                std::string_view variant3) {
    const u32 r = aliasRows_++;
    aliases_.setLabel(r, 0, label);
    aliases_.setLabel(r, 8, variant1);
    aliases_.setLabel(r, 16, variant2);
    aliases_.setLabel(r, 24, variant3);
    aliases_.setCount(static_cast<i32>(aliasRows_));
}

void SystemDataWriter::setMovieSoundCue(u32 movie, i32 voiceOff, i32 voiceOn) {
    movieCues_.ensureRows(movie + 1);
    movieCues_.setI32(movie, 0, voiceOff);
    movieCues_.setI32(movie, 4, voiceOn);
}

void SystemDataWriter::addOverviewArea(u16 key, u8 marker, u16 shownVariable, u16 stateVariable, u8 shop) {
    const u32 r = areaRows_++;
    overviewAreas_.ensureRows(r + 1);
    overviewAreas_.setU16(r, 0, key);
    overviewAreas_.setU8(r, 2, marker);
    overviewAreas_.setU16(r, 10, shownVariable);
    overviewAreas_.setU16(r, 12, stateVariable);
    overviewAreas_.setU8(r, 15, shop);
}

void SystemDataWriter::addOverviewRoute(u8 a, u8 b, u16 openVariable) {
    const u32 r = routeRows_++;
    overviewRoutes_.ensureRows(r + 1);
    overviewRoutes_.setU8(r, 1, a);
    overviewRoutes_.setU8(r, 2, b);
    overviewRoutes_.setU16(r, 4, openVariable);
}

void SystemDataWriter::addNavigationRow(u8 from, u8 to, u8 direction, bool needsRoute) {
    const u32 r = navigationRows_++;
    navigation_.ensureRows(r + 1);
    navigation_.setU8(r, 0, from);
    navigation_.setU8(r, 1, to);
    navigation_.setU8(r, 3, direction);
    navigation_.setU8(r, 4, needsRoute ? 1 : 0);
}

void SystemDataWriter::addAchievement(const u8 (&members)[8], i32 flagRow) {
    const u32 r = achievementRows_++;
    achievements_.ensureRows(r + 1);
    for (u32 k = 0; k < 8; ++k)
        achievements_.setU8(r, 4 + k, members[k]);
    achievements_.setU32(r, 12, static_cast<u32>(flagRow));
}

Bytes SystemDataWriter::build() const {
    Bytes out(kHeaderSize, 0);
    auto place = [&](u32 headerAt, const SubTableWriter& table) {
        while (out.size() % 16)
            out.push_back(0);
        putU32(out, headerAt, static_cast<u32>(out.size()));
        appendBytes(out, table.build());
    };
    SubTableWriter none{16};
    none.setCount(0);
    place(8, codes_);
    place(12, conditions_);
    // Word 4 once held the variable descriptors, now common event data: an empty section.
    place(16, areaRows_ != 0 ? overviewAreas_ : none);
    place(20, routeRows_ > 1 ? overviewRoutes_ : none);
    place(24, navigationRows_ > 1 ? navigation_ : none);
    while (out.size() % 16)
        out.push_back(0);
    putU32(out, 28, static_cast<u32>(out.size()));
    appendBytes(out, Section5(section5_));
    place(32, none);
    place(36, overlay_);
    place(40, movieCues_);
    place(44, aliases_);
    place(48, iconCodes_);
    place(52, glyphCodes_);
    place(72, achievementRows_ != 0 ? achievements_ : none);
    return out;
}

Bytes keyedPack(const std::vector<std::pair<u32, Bytes>>& entries) {
    const u32 n = static_cast<u32>(entries.size());
    Bytes out(8 + 4 * (n + 1) + 4 * n, 0);
    putU32(out, 4, n);
    for (u32 i = 0; i < n; ++i) {
        while (out.size() % 16)
            out.push_back(0);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        putU32(out, 8 + 4 * (n + 1) + 4 * i, entries[i].first);
        appendBytes(out, entries[i].second);
    }
    putU32(out, 8 + 4 * n, static_cast<u32>(out.size()));
    return out;
}

} // namespace kivo::tools
