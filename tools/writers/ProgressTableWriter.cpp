#include "writers/ProgressTableWriter.h"

namespace kivo::tools {

const std::vector<ProgressField>& progressFields() {
    static const std::vector<ProgressField> kFields = {
        {"stage", 0, 2, false},          {"map", 2, 2, false},           {"step", 4, 2, false},
        {"branchCase", 6, 2, false},     {"advanceEntry", 8, 2, false},  {"next", 10, 2, false},
        {"conditionEntry", 12, 2, false}, {"afterActionEntry", 14, 2, false}, {"battle", 16, 2, false},
        {"continueInStage", 18, 1, false}, {"scriptSelector", 19, 1, false}, {"stageBlock", 20, 2, false},
        {"conditionOperand", 22, 2, true}, {"conditionCompare", 24, 1, false}, {"conditionType", 25, 1, false},
        {"conditionSubject", 26, 2, false}, {"mapParameter", 28, 1, false}, {"environment", 29, 1, false},
        {"replayMask", 30, 1, false},    {"actionType", 31, 1, false},   {"actionA", 32, 2, true},
        {"actionB", 34, 2, true},        {"transition", 36, 1, false},   {"music", 38, 1, false},
        {"keepMapObjects", 39, 1, false}, {"musicRestore", 40, 1, false}, {"stopMusic", 41, 1, false},
        {"fadeOut", 42, 1, false},
    };
    return kFields;
}

void ProgressTableWriter::addRecord() { records_.emplace_back(44, 0); }

bool ProgressTableWriter::set(std::string_view field, i64 value) {
    if (records_.empty()) return false;
    for (const ProgressField& f : progressFields()) {
        if (field != f.name) continue;
        const i64 lo = f.isSigned ? -(i64(1) << (8 * f.width - 1)) : 0;
        const i64 hi = f.isSigned ? (i64(1) << (8 * f.width - 1)) - 1 : (i64(1) << (8 * f.width)) - 1;
        if (value < lo || value > hi) return false;
        Bytes& r = records_.back();
        if (f.width == 1)
            r[f.offset] = static_cast<u8>(value);
        else
            putU16(r, f.offset, static_cast<u16>(value));
        return true;
    }
    return false;
}

Bytes ProgressTableWriter::build() const {
    Bytes out(8, 0);
    putU16(out, 6, static_cast<u16>(records_.size()));
    for (const Bytes& r : records_)
        appendBytes(out, r);
    return out;
}

} // namespace kivo::tools
