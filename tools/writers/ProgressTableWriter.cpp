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
    return setNamedField(records_.back(), progressFields(), field, value);
}

Bytes ProgressTableWriter::build() const {
    Bytes out(8, 0);
    putU16(out, 6, static_cast<u16>(records_.size()));
    for (const Bytes& r : records_)
        appendBytes(out, r);
    return out;
}

} // namespace kivo::tools
