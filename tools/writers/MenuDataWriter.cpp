#include "writers/MenuDataWriter.h"

#include <stdexcept>
#include <string>

namespace kivo::tools {

SubTableWriter& MenuDataWriter::table(u32 word, u32 stride) {
    SubTableWriter& t = tables_.try_emplace(word, stride).first->second;
    // Two tables given one word would write over each other's rows.
    if (t.stride() != stride) {
        throw std::invalid_argument("menu data word " + std::to_string(word) + " is already a table of " +
                                    std::to_string(t.stride()) + "-byte rows, not " + std::to_string(stride));
    }
    return t;
}

void MenuDataWriter::setListParams(const std::vector<MenuListParamDesc>& rows) {
    tables_.erase(kListParamWord);
    SubTableWriter& t = table(kListParamWord, 24);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setLabel(i, 0, rows[i].package);
        t.setLabel(i, 8, rows[i].pane);
        t.setI32(i, 16, rows[i].values[0]);
        t.setI32(i, 20, rows[i].values[1]);
    }
}

void MenuDataWriter::setCommandTable(const std::vector<MenuCommandRowDesc>& rows,
                                     const std::vector<MenuEntryName>& names) {
    tables_.erase(kCommandTableWord);
    SubTableWriter& t = table(kCommandTableWord, 24);
    const u32 count = static_cast<u32>(rows.size() > names.size() ? rows.size() : names.size());
    t.ensureRows(count);
    t.setCount(static_cast<i32>(count));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setU16(i, 0, rows[i].nameTextId);
        t.setU16(i, 2, rows[i].iconRow);
        t.setU16(i, 4, rows[i].secondTextId);
        t.setU16(i, 6, rows[i].pointerTextId);
    }
    for (u32 i = 0; i < count; ++i) {
        t.setLabel(i, 8, i < names.size() ? names[i].menu : std::string());
        t.setLabel(i, 16, i < names.size() ? names[i].entry : std::string());
    }
}

void MenuDataWriter::setVoiceTables(const std::vector<MenuVoiceRowDesc>& voices,
                                    const std::vector<std::pair<u8, u8>>& remap) {
    tables_.erase(kVoiceTableWord);
    tables_.erase(kVoiceRemapWord);
    SubTableWriter& v = table(kVoiceTableWord, 8);
    v.ensureRows(static_cast<u32>(voices.size()));
    v.setCount(static_cast<i32>(voices.size()));
    for (u32 i = 0; i < voices.size(); ++i) {
        v.setU8(i, 0, voices[i].kind);
        v.setU8(i, 1, voices[i].number);
        v.setU16(i, 2, voices[i].cue);
        v.setU16(i, 4, voices[i].voiceCue);
    }
    SubTableWriter& r = table(kVoiceRemapWord, 2);
    r.ensureRows(static_cast<u32>(remap.size()));
    r.setCount(static_cast<i32>(remap.size()));
    for (u32 i = 0; i < remap.size(); ++i) {
        r.setU8(i, 0, remap[i].first);
        r.setU8(i, 1, remap[i].second);
    }
}

void MenuDataWriter::setDayTable(const std::vector<u8>& values) {
    tables_.erase(kDayTableWord);
    SubTableWriter& t = table(kDayTableWord, 2);
    t.ensureRows(static_cast<u32>(values.size()));
    t.setCount(static_cast<i32>(values.size()));
    for (u32 d = 0; d < values.size(); ++d)
        t.setU8(d, 1, values[d]);
}

void MenuDataWriter::setPointerShapeTable(const std::vector<std::pair<u8, u8>>& rows) {
    tables_.erase(kPointerShapeWord);
    SubTableWriter& t = table(kPointerShapeWord, 2);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 r = 0; r < rows.size(); ++r) {
        t.setU8(r, 0, rows[r].first);
        t.setU8(r, 1, rows[r].second);
    }
}

void MenuDataWriter::setConstant(u32 row, u32 value) {
    SubTableWriter& t = table(kConstantsWord, 4);
    t.setU32(row, 0, value);
    t.setCount(static_cast<i32>(t.rowCount()));
}

void MenuDataWriter::setMonthTable(const std::vector<u8>& days) {
    tables_.erase(kMonthTableWord);
    SubTableWriter& t = table(kMonthTableWord, 4);
    t.ensureRows(static_cast<u32>(days.size()));
    for (u32 m = 0; m < days.size(); ++m)
        t.setU8(m, 0, days[m]);
}

void MenuDataWriter::setIconTable(const std::vector<MenuIconRowDesc>& rows) {
    tables_.erase(kIconTableWord);
    SubTableWriter& t = table(kIconTableWord, 4);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setU16(i, 0, rows[i].icon);
        t.setU8(i, 2, rows[i].square ? 1 : 0);
    }
}

void MenuDataWriter::setStepNotices(const std::vector<MenuStepNoticeDesc>& rows) {
    tables_.erase(kStepNoticeWord);
    SubTableWriter& t = table(kStepNoticeWord, 44);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setU16(i, 16, rows[i].notice);
        for (u32 k = 0; k < 4; ++k) {
            t.setI32(i, 20 + 4 * k, rows[i].steps[k]);
            t.setU16(i, 36 + 2 * k, rows[i].variables[k]);
        }
    }
}

void MenuDataWriter::setNoticeTable(const std::vector<MenuNoticeRowDesc>& rows) {
    tables_.erase(kNoticeTableWord);
    SubTableWriter& t = table(kNoticeTableWord, 20);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setI32(i, 0, rows[i].displayFrames);
        t.setU8(i, 4, rows[i].condition);
        t.setI32(i, 8, rows[i].icon);
        t.setI32(i, 12, rows[i].textId);
        t.setI32(i, 16, rows[i].textId2);
    }
}

void MenuDataWriter::setSelectHelp(const std::vector<MenuSelectHelpKindDesc>& kinds,
                                   const std::vector<MenuSelectHelpTextDesc>& texts, i32 defaultText) {
    for (u32 w : {kSelectHelpKindWord, kSelectHelpTextWord, kSelectHelpDefaultWord})
        tables_.erase(w);
    SubTableWriter& k = table(kSelectHelpKindWord, 8);
    k.ensureRows(static_cast<u32>(kinds.size()));
    k.setCount(static_cast<i32>(kinds.size()));
    for (u32 i = 0; i < kinds.size(); ++i) {
        k.setI32(i, 0, kinds[i].kind);
        k.setI32(i, 4, kinds[i].textId);
    }
    SubTableWriter& t = table(kSelectHelpTextWord, 12);
    t.ensureRows(static_cast<u32>(texts.size()));
    t.setCount(static_cast<i32>(texts.size()));
    for (u32 i = 0; i < texts.size(); ++i) {
        t.setI32(i, 0, texts[i].kind);
        t.setI32(i, 4, texts[i].id);
        t.setI32(i, 8, texts[i].textId);
    }
    SubTableWriter& d = table(kSelectHelpDefaultWord, 4);
    d.ensureRows(1);
    d.setCount(1);
    d.setI32(0, 0, defaultText);
}

Bytes MenuDataWriter::build() const {
    Bytes out(kHeaderWords * 4, 0);
    for (u32 w = 0; w < kHeaderWords; ++w) {
        const Bytes* block = nullptr;
        Bytes built;
        if (auto b = blocks_.find(w); b != blocks_.end()) {
            block = &b->second;
        } else if (auto t = tables_.find(w); t != tables_.end()) {
            built = t->second.build();
            block = &built;
        }
        if (block == nullptr) continue;
        while (out.size() % 16 != 0)
            out.push_back(0);
        putU32(out, 4 * w, static_cast<u32>(out.size()));
        appendBytes(out, *block);
    }
    return out;
}

} // namespace kivo::tools
