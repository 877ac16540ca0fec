#include "writers/StageSnapshotWriter.h"

#include <string_view>

#include "writers/UnitRecordWriter.h"

namespace kivo::tools {

using Kivo::Application::ArmyStock;
using Kivo::Application::StageSnapshot;
using Kivo::Application::UpgradeRecord;

namespace {

void append(Bytes& out, const Bytes& part) {
    out.insert(out.end(), part.begin(), part.end());
}

void raw(Bytes& out, const void* p, u64 n) {
    const u8* s = static_cast<const u8*>(p);
    out.insert(out.end(), s, s + n);
}

std::string_view Text(const char* text, u32 len) {
    u32 n = 0;
    while (n + 1 < len && text[n] != 0)
        ++n;
    return {text, n};
}

// The stock as the army block of `version` stores it.
void AppendStock(Bytes& out, const ArmyStock& stock, u32 version) {
    if (version >= 0x81000047) {
        const u32 items = version >= 0x81000066 ? 761 : 661;
        for (u32 i = 0; i < items; ++i)
            appendU16(out, stock.itemCount[i]);
        for (u16 c : stock.spellCount)
            appendU16(out, c);
    } else {
        for (u32 i = 0; i < 661; ++i)
            out.push_back(static_cast<u8>(stock.itemCount[i]));
        const u32 spells = version >= 0x81000044 ? 1000 : version >= 0x81000031 ? 632 : 601;
        for (u32 i = 0; i < spells; ++i)
            out.push_back(static_cast<u8>(stock.spellCount[i]));
    }
    if (version < 0x81000022) return;
    raw(out, stock.secondBlockOwned, sizeof stock.secondBlockOwned);
    raw(out, stock.instanceOwned, sizeof stock.instanceOwned);
}

} // namespace

Bytes WriteStageSnapshotAt(const StageSnapshot& s, u32 version) {
    Bytes out;
    append(out, WriteNameBlockAt(Text(s.name, sizeof s.name), sizeof s.name, s.headValue, s.headByte, version));
    raw(out, s.teamBlock, sizeof s.teamBlock);
    for (const auto& e : s.entries) {
        out.push_back(e.inUse);
        append(out, WriteNameBlockAt(Text(e.name, sizeof e.name), sizeof e.name, e.nameValue, e.nameByte, version));
        if (version <= Kivo::Application::StageSnapshotTag::OldSortie) out.insert(out.end(), 456, 0x5A);
        out.push_back(e.bytes[0]);
        out.push_back(e.bytes[1]);
        append(out, WriteUnitRecordAt(e.param, version));
    }
    AppendStock(out, s.stock, version);
    append(out, WriteItemSlotsAt(s.itemSlots, s.itemSlotsTail.order, s.itemSlotsTail.value, version));
    appendU32(out, s.money);
    out.push_back(static_cast<u8>(s.deployCount));
    out.insert(out.end(), 3, 0);
    if (version <= Kivo::Application::StageSnapshotTag::Upgrades) return out;
    for (const UpgradeRecord& r : s.upgrades) {
        for (u32 w : {0, 1, 2, 3, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 31, 32, 33, 34, 35, 36, 37, 38})
            appendU16(out, r.words[w]);
    }
    if (version < Kivo::Application::StageSnapshotTag::Orders) return out;
    for (u32 n : s.orderNumbers)
        appendU32(out, n);
    appendU32(out, s.orderCounter);
    return out;
}

} // namespace kivo::tools
