#include "writers/FortuneRingWriter.h"

#include "kivo/application/unit/UNIT_PARAM.h"
#include "writers/UnitRecordWriter.h"

namespace kivo::tools {

namespace {

constexpr int Records = 50;
constexpr int Units = 30;

void zeros(Bytes& out, u64 n) {
    out.insert(out.end(), n, 0);
}

void appendU8(Bytes& out, u8 v) {
    out.push_back(v);
}

const FortuneRingTreeShape::Node* find(const FortuneRingTreeShape& shape, i16 id) {
    for (const auto& n : shape.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

i32 depthOf(const FortuneRingTreeShape& shape, const FortuneRingTreeShape::Node& node) {
    i32 depth = 0;
    for (const auto* n = &node; n != nullptr && n->parent != 0 && depth < Records; n = find(shape, n->parent))
        ++depth;
    return depth;
}

bool hasChild(const FortuneRingTreeShape& shape, i16 id) {
    for (const auto& n : shape.nodes)
        if (n.parent == id) return true;
    return false;
}

void appendBody(Bytes& out, u32 version, const FortuneRingTreeShape& shape) {
    const Kivo::Application::UNIT_PARAM param{};
    const Bytes unitRecord = WriteUnitRecordAt(param, version);
    for (int i = 0; i < Units; ++i) {
        zeros(out, 7);    // in use, facing, cell, team
        appendU8(out, 0); // the sixth field, or the byte old versions skip
        appendBytes(out, unitRecord);
    }
    zeros(out, 110 * 14 + 60 * 10 + 30 * 8 + 4);
    zeros(out, 5 * 4 + 5 * 38 + 3680);
    if (version >= 0x81000102) zeros(out, 32);
    zeros(out, 8 + 24);
    zeros(out, 2 + 2 + 8 + 2 + 8 + 2 + 128);
    appendU8(out, 0);   // computer controlled
    appendU8(out, 255); // no turn unit
    zeros(out, 6 + 4);
    if (version > 0x81000013) zeros(out, 450 * 8);
    zeros(out, 1024 + 4);
    if (version < 0x81000021) {
    } else if (version < 0x81000029) {
        zeros(out, 5);
    } else if (version < 0x81000039) {
        zeros(out, 8);
    } else {
        zeros(out, 8 + (version < 0x81000040 ? 16 : 0));
        appendU8(out, static_cast<u8>(shape.challenges.size()));
        for (size_t i = 0; i < 10; ++i) {
            appendU16(out, i < shape.challenges.size() ? shape.challenges[i].id : 0);
            appendU8(out, i < shape.challenges.size() ? shape.challenges[i].state : 0);
        }
        if (version >= 0x81000040) {
            zeros(out, 16 + 4); // event bits and the four flags
            appendU16(out, static_cast<u16>(shape.bestBlow));
            zeros(out, 8 * 2 + 4 + 4 * 2);
            if (version >= 0x81000041) {
                appendU8(out, 0);
                appendU16(out, shape.fullResults);
            }
        }
    }
}

void appendTail(Bytes& out) {
    for (int i = 0; i < Units; ++i) {
        zeros(out, 16 + 8 + 32);
        appendU8(out, static_cast<u8>(i)); // the unit's own slot
        zeros(out, 2 + 8 + 1 + 12 + 10 + 2 + 16 + 16 + 1);
    }
    zeros(out, 60 * 4);
    zeros(out, 2 + 4 + 1 + 1 + 1 + 2);
}

// One tag-1 entry (kind 3, value 2) in the version's log form: 248 bytes.
void appendLog(Bytes& out, u32 version) {
    Bytes buffer(240, 0);
    if (version <= 0x81000056) {
        buffer[0] = 3 << 1; // bit 0 clear: a tag-1 entry of kind 3
        putU16(buffer, 2, 2);
        appendBytes(out, buffer);
        appendU32(out, 1);
    } else if (version <= 0x81000083) {
        buffer[0] = 1;
        putU32(buffer, 1, (2u << 16) | (3u << 1));
        appendBytes(out, buffer);
        zeros(out, 4);
    } else {
        const u8 entry[5] = {1, 3 << 1, 0, 2, 0};
        std::copy(entry, entry + 5, buffer.begin());
        appendBytes(out, buffer);
        appendU16(out, 5);
        appendU16(out, 1);
    }
    zeros(out, 4); // overflow and three zero bytes
}

} // namespace

Bytes WriteFortuneRingBlock(const FortuneRingTreeShape& shape, u32 version) {
    Bytes out;
    for (int r = 1; r <= Records; ++r) {
        appendBody(out, version, shape);
        appendTail(out);
        appendU32(out, find(shape, static_cast<i16>(r)) != nullptr ? 1 : 0);
    }
    for (int h = 1; h <= Records; ++h) {
        const auto* node = find(shape, static_cast<i16>(h));
        if (node == nullptr) {
            zeros(out, 320);
            continue;
        }
        appendU32(out, static_cast<u32>(depthOf(shape, *node)));
        appendU16(out, 0);                   // start value
        appendU16(out, static_cast<u16>(h)); // value
        appendU16(out, static_cast<u16>(h)); // record number
        appendU16(out, 0);
        appendU16(out, hasChild(shape, node->id) ? 1 : 3);
        zeros(out, 2);
        appendLog(out, version);
        zeros(out, 56);
    }
    appendU16(out, static_cast<u16>(shape.nodes.empty() ? 0 : shape.nodes.size() - 1));
    appendU16(out, static_cast<u16>(shape.total));
    appendU16(out, static_cast<u16>(shape.currentId));
    appendU8(out, shape.rewindCount);
    appendU8(out, 0);
    for (const auto& n : shape.nodes) {
        appendU16(out, static_cast<u16>(n.parent));
        appendU16(out, static_cast<u16>(n.id));
    }
    return out;
}

} // namespace kivo::tools
