#include "writers/TextPackWriter.h"

#include "writers/TaggedTextWriter.h"

namespace kivo::tools {

u32 TextPackWriter::addBlock() {
    blocks_.emplace_back();
    return static_cast<u32>(blocks_.size() - 1);
}

u32 TextPackWriter::addRawBlock(Bytes bytes) {
    Block b;
    b.raw = true;
    b.rawBytes = std::move(bytes);
    blocks_.push_back(std::move(b));
    return static_cast<u32>(blocks_.size() - 1);
}

void TextPackWriter::addTaggedRow(u32 block, std::string_view label, std::string_view source, std::string_view tag1,
                                  std::string_view tag2) {
    auto blob = [](std::string_view tag) {
        Bytes bytes(tag.begin(), tag.end());
        if (!bytes.empty()) bytes.push_back(0);
        return bytes;
    };
    addRow(block, label, EncodeTaggedText(source), blob(tag1), blob(tag2));
}

void TextPackWriter::addRow(u32 block, std::string_view label, std::string_view text, const Bytes& extra1,
                            const Bytes& extra2) {
    blocks_.at(block).rows.push_back(Row{std::string(label), std::string(text), extra1, extra2});
}

Bytes TextPackWriter::single(const std::vector<std::pair<std::string, std::string>>& rows) {
    TextPackWriter w;
    const u32 b = w.addBlock();
    for (const auto& [label, text] : rows)
        w.addRow(b, label, text);
    return w.build();
}

Bytes TextPackWriter::buildBlock(const Block& block) {
    if (block.raw) return block.rawBytes;
    const u64 rowsAt = 16;
    Bytes out(rowsAt + kRowSize * block.rows.size(), 0);
    out[0] = 't';
    out[1] = 'x';
    out[2] = 't';
    putU32(out, 4, static_cast<u32>(block.rows.size()));
    putU32(out, 8, static_cast<u32>(rowsAt));
    putU32(out, 12, kRowSize);
    auto addString = [&](std::string_view s) {
        const u64 at = out.size();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    };
    auto addBlob = [&](const Bytes& b) -> u64 {
        if (b.empty()) return 0;
        const u64 at = out.size();
        appendBytes(out, b);
        return at;
    };
    for (std::size_t i = 0; i < block.rows.size(); ++i) {
        const Row& r = block.rows[i];
        const u64 rowAt = rowsAt + kRowSize * i;
        putU64(out, rowAt, addString(r.label));
        putU64(out, rowAt + 8, addString(r.text));
        putU64(out, rowAt + 16, addBlob(r.extra1));
        putU64(out, rowAt + 24, addBlob(r.extra2));
    }
    return out;
}

Bytes TextPackWriter::build() const {
    Bytes out(8 + 4 * blocks_.size(), 0);
    putU32(out, 4, static_cast<u32>(blocks_.size()));
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        while (out.size() % 8)
            out.push_back(0);
        putU32(out, blockOffsetAt(static_cast<u32>(i)), static_cast<u32>(out.size()));
        appendBytes(out, buildBlock(blocks_[i]));
    }
    return out;
}

std::string textTag(u32 extraRecords) {
    std::string tag = "\xEF\xA3\xBC";
    auto record = [&](u32 length, bool more) {
        tag.push_back(static_cast<char>(more ? 0x03 : 0x02));
        for (u32 i = 1; i < length; ++i)
            tag.push_back(static_cast<char>(0x40 + i));
    };
    record(5, extraRecords > 0);
    for (u32 i = 0; i < extraRecords; ++i)
        record(6, i + 1 < extraRecords);
    return tag;
}

} // namespace kivo::tools
