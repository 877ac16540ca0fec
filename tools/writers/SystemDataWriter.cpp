#include "writers/SystemDataWriter.h"

namespace kivo::tools {

SystemDataWriter::SystemDataWriter() {
    codes_.setCount(1);
    conditions_.setCount(0);
    aliases_.setCount(0);
}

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

Bytes SystemDataWriter::build() const {
    Bytes out(kHeaderSize, 0);
    auto place = [&](u32 headerAt, const SubTableWriter& table) {
        while (out.size() % 16)
            out.push_back(0);
        putU32(out, headerAt, static_cast<u32>(out.size()));
        appendBytes(out, table.build());
    };
    place(8, codes_);
    place(12, conditions_);
    place(44, aliases_);
    return out;
}

} // namespace kivo::tools
