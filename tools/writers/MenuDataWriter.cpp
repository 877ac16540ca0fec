#include "writers/MenuDataWriter.h"

namespace kivo::tools {

SubTableWriter& MenuDataWriter::table(u32 word, u32 stride) {
    return tables_.try_emplace(word, stride).first->second;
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

void MenuDataWriter::setCommandTable(const std::vector<MenuCommandRowDesc>& rows) {
    tables_.erase(kCommandTableWord);
    SubTableWriter& t = table(kCommandTableWord, 8);
    t.ensureRows(static_cast<u32>(rows.size()));
    t.setCount(static_cast<i32>(rows.size()));
    for (u32 i = 0; i < rows.size(); ++i) {
        t.setU16(i, 0, rows[i].nameTextId);
        t.setU16(i, 2, rows[i].iconRow);
        t.setU16(i, 4, rows[i].secondTextId);
        t.setU16(i, 6, rows[i].pointerTextId);
    }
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
