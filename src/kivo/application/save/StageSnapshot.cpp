#include "kivo/application/save/StageSnapshot.h"

#include <cstring>
#include <memory>

#include "kivo/application/save/UnitRecordStream.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {

// The kept half comes first in the stream, the other half after it.
constexpr u8 KeptWords[] = {0, 1, 2, 3, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 31, 32, 33, 34, 35, 36, 37, 38};
constexpr u8 OtherWords[] = {4, 5, 6, 10, 11, 12, 22, 23, 24, 25, 26, 27, 28, 29, 30, 39, 40, 41, 42, 43, 44, 45, 46};
static_assert(sizeof KeptWords * 2 == UpgradeRecord::KeptBytes);
static_assert(sizeof OtherWords * 2 == UpgradeRecord::OtherBytes);
static_assert(sizeof KeptWords + sizeof OtherWords == UpgradeRecord::Words);
static_assert(UpgradeRecord::Words * 2 == ItemInstanceSize);

constexpr u32 OldSortieGroups = 8;

// Both forms of the stage-start block: the records, then the order numbers and the counter.
void WriteUpgradeBlock(SaveWriteStream& out, const StageSnapshot& s) {
    for (const UpgradeRecord& r : s.upgrades)
        UpgradeRecord::Write(r, out, 0);
    for (u32 n : s.orderNumbers)
        out.U32(n);
    out.U32(s.orderCounter);
}

bool Owned(const u8* bits, u32 i) {
    return (bits[i >> 3] >> (i & 7) & 1) != 0;
}

// Saves before the order numbers: the owned second-block items are numbered in index order.
void RebuildOrderNumbers(StageSnapshot& s) {
    s.orderCounter = 1;
    for (u32 i = 0; i < IndividualItemCount; ++i)
        if (Owned(s.stock.secondBlockOwned, i)) s.orderNumbers[i] = s.orderCounter++;
}

void WriteInstance(SaveWriteStream& out, const u8* instance, bool full) {
    UpgradeRecord r;
    for (u32 i = 0; i < UpgradeRecord::Words; ++i)
        r.words[i] = ks::util::loadLE16(instance + 2 * i);
    UpgradeRecord::Write(r, out, full ? 1 : 0);
}

void ReadInstance(u32, SaveReadCursor& in, u8* instance, bool full) {
    UpgradeRecord r;
    UpgradeRecord::Read(r, in, full ? 1 : 0);
    for (u32 i = 0; i < UpgradeRecord::Words; ++i)
        ks::util::storeLE16(instance + 2 * i, r.words[i]);
}

} // namespace

void UpgradeRecord::Write(const UpgradeRecord& record, SaveWriteStream& out, u32 full) {
    for (u8 w : KeptWords)
        out.U16(record.words[w]);
    if ((full & 1) == 0) return;
    for (u8 w : OtherWords)
        out.U16(record.words[w]);
}

void UpgradeRecord::Read(UpgradeRecord& record, SaveReadCursor& in, u32 full) {
    for (u8 w : KeptWords)
        record.words[w] = in.U16();
    const bool other = (full & 1) != 0;
    for (u8 w : OtherWords)
        record.words[w] = other ? in.U16() : 0;
}

void SortieEntry::Write(const SortieEntry& entry, u32, SaveWriteStream& out) {
    out.U8(entry.inUse != 0 ? 1 : 0);
    WriteNameBlock(out, entry.name, sizeof entry.name, entry.nameValue, entry.nameByte);
    out.U8(entry.bytes[0]);
    out.U8(entry.bytes[1]);
    WriteUnitRecord(entry.param, out);
}

bool SortieEntry::Read(SortieEntry& entry, u32 tag, SaveReadCursor& in) {
    entry.inUse = in.U8() != 0 ? 1 : 0;
    if (!ReadNameBlock(tag, in, entry.name, sizeof entry.name, entry.nameValue, entry.nameByte)) return false;
    if (tag <= StageSnapshotTag::OldSortie) {
        u8 scratch[57];
        SkipOldSortieBlock(scratch, tag, in);
    }
    entry.bytes[0] = in.U8();
    entry.bytes[1] = in.U8();
    return ReadUnitRecord(entry.param, tag, in) && !in.failed;
}

void SkipOldSortieBlock(u8 scratch[57], u32, SaveReadCursor& in) {
    for (u32 g = 0; g < OldSortieGroups; ++g) {
        scratch[0] = in.U8();
        scratch[1] = in.U8();
        in.Read(scratch + 2, 55);
    }
}

void StageSnapshot::Write(const StageSnapshot& s, u32 tag, SaveWriteStream& out) {
    WriteNameBlock(out, s.name, sizeof s.name, s.headValue, s.headByte);
    out.Write(s.teamBlock, sizeof s.teamBlock);
    for (const SortieEntry& e : s.entries)
        SortieEntry::Write(e, tag, out);
    WriteArmyStock(out, s.stock);
    WriteItemSlots(s.itemSlots, s.itemSlotsTail, out);
    out.U32(s.money);
    out.U8(static_cast<u8>(s.deployCount));
    out.Zero(3);
    WriteUpgradeBlock(out, s);
}

bool StageSnapshot::Read(StageSnapshot& snapshot, u32 tag, SaveReadCursor& in) {
    // Read into a copy so that a damaged stream keeps the snapshot in play.
    auto copy = std::make_unique<StageSnapshot>(snapshot);
    StageSnapshot& s = *copy;
    bool ok = ReadNameBlock(tag, in, s.name, sizeof s.name, s.headValue, s.headByte);
    in.Read(s.teamBlock, sizeof s.teamBlock);
    for (u32 i = 0; ok && i < Entries; ++i)
        ok = SortieEntry::Read(s.entries[i], tag, in);
    if (ok) {
        ReadArmyStock(tag, in, s.stock);
        ok = ReadItemSlots(s.itemSlots, s.itemSlotsTail, tag, in);
    }
    if (ok) {
        s.money = in.U32();
        s.deployCount = static_cast<i8>(in.U8());
        in.Skip(3);
        if (tag > StageSnapshotTag::Upgrades) {
            for (UpgradeRecord& r : s.upgrades)
                UpgradeRecord::Read(r, in, 0);
            if (tag >= StageSnapshotTag::Orders) {
                for (u32& n : s.orderNumbers)
                    n = in.U32();
                s.orderCounter = in.U32();
            } else {
                RebuildOrderNumbers(s);
            }
        }
    }
    if (!ok || in.failed) {
        in.Fail("the stage snapshot ends early or holds a bad record");
        return false;
    }
    std::memcpy(static_cast<void*>(&snapshot), &s, sizeof snapshot);
    return true;
}

void InstallUpgradeRecordSerialisers(GameImageSerialisers& serialisers) {
    serialisers.writeItemInstance = WriteInstance;
    serialisers.readItemInstance = ReadInstance;
}

} // namespace Kivo::Application
