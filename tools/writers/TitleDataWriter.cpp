#include "writers/TitleDataWriter.h"

#include <stdexcept>

namespace kivo::tools {

namespace {

u32 AppendTable(Bytes& out, const std::vector<Bytes>& rows, u32 stride, bool lastIndex) {
    out.resize(alignUp(out.size(), 16), 0);
    const u32 at = static_cast<u32>(out.size());
    const u32 n = static_cast<u32>(rows.size());
    appendU32(out, n);
    appendU32(out, lastIndex ? (n == 0 ? 0 : n - 1) : n);
    appendU32(out, 16);
    appendU32(out, stride);
    for (const Bytes& row : rows) {
        if (row.size() > stride) throw std::invalid_argument("a title data row is longer than its stride");
        appendBytes(out, row);
        out.resize(out.size() + (stride - row.size()), 0);
    }
    return at;
}

} // namespace

Bytes WriteTitleData(const TitleDataSpec& spec) {
    if (spec.questionStride < TitleDataSpec::MinQuestionStride)
        throw std::invalid_argument("question rows hold at least 57 bytes");
    Bytes out(TitleDataHeaderSize, 0);
    putU32(out, 8, AppendTable(out, spec.questionRows, spec.questionStride, true));
    putU32(out, 28, AppendTable(out, spec.templateRows, spec.templateStride, false));
    for (u32 i = 0; i < spec.banks.size(); ++i) {
        if (spec.banks[i].empty()) continue;
        out.resize(alignUp(out.size(), 32), 0);
        putU32(out, 32 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, spec.banks[i]);
    }
    return out;
}

} // namespace kivo::tools
