#include "kivo/application/fortunering/FortuneRingSave.h"

#include <bit>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/UnitRecordStream.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

static_assert(std::endian::native == std::endian::little);

namespace {

namespace V = FortuneRingVersion;

constexpr u32 LogBuffer = ActionLog::BufferSize;
constexpr u32 OldLogEntries = 60;
constexpr u8 NoUnit = 30;
constexpr int ViewFlagRow = 2197;

// A tagged entry of `size` bytes, or null (and the overflow byte) when it does not fit.
u8* Reserve(ActionLogRecord& log, u32 size) {
    if (log.used < 0 || static_cast<u32>(log.used) + size > LogBuffer) {
        log.overflow = 1;
        return nullptr;
    }
    u8* p = log.buffer + log.used;
    log.used = static_cast<i16>(log.used + size);
    ++log.count;
    return p;
}

void I16(SaveWriteStream& out, i32 v) {
    out.U16(static_cast<u16>(static_cast<i16>(v)));
}
void I32(SaveWriteStream& out, i32 v) {
    out.U32(static_cast<u32>(v));
}
void U64(SaveWriteStream& out, u64 v) {
    out.U32(static_cast<u32>(v));
    out.U32(static_cast<u32>(v >> 32));
}
i16 I16(SaveReadCursor& in) {
    return static_cast<i16>(in.U16());
}
i32 I32(SaveReadCursor& in) {
    return static_cast<i32>(in.U32());
}
u64 U64(SaveReadCursor& in) {
    const u64 lo = in.U32();
    return lo | (static_cast<u64>(in.U32()) << 32);
}

bool ValidCell(i32 v) {
    return v >= -1 && v < static_cast<i32>(MapGridSize);
}

// One tagged entry of an old log: its tag, then `payload` bytes of which the first four are
// the entry. False at the buffer's end, at a 0 tag or an unknown tag.
bool ConvertTaggedEntry(ActionLogRecord& log, const u8* buffer, u32& at, u32 tag2Payload) {
    if (at >= LogBuffer) return false;
    const u8 tag = buffer[at];
    if (tag != 1 && tag != 2) {
        if (tag != 0) log.overflow = 1;
        return false;
    }
    const u32 payload = tag == 2 ? tag2Payload : 4;
    if (at + 1 + payload > LogBuffer) {
        log.overflow = 1;
        return false;
    }
    const u32 w = ks::util::loadLE32(buffer + at + 1);
    const i16 value = static_cast<i16>(w >> 16);
    if (tag == 2)
        AppendLogEntry2(log, static_cast<u8>(w >> 8), NoUnit, static_cast<u8>((w >> 2) & 0x1F), value,
                        ((w >> 1) & 1) != 0, 0);
    else
        AppendLogEntry1(log, static_cast<u8>((w >> 1) & 0x7F), value);
    at += 1 + payload;
    return true;
}

void Fault(SaveReadCursor& in, const char* why) {
    in.Fail(why);
}

u8 FrontlineCount(const u8* map) {
    u32 n = 0;
    for (u32 i = 0; i < FrontlineCellCount; ++i)
        if (map[i] != 0) ++n;
    return static_cast<u8>(n > 255 ? 255 : n);
}

} // namespace

void AppendLogEntry1(ActionLogRecord& log, u8 kind, i16 value) {
    u8* p = Reserve(log, 5);
    if (p == nullptr) return;
    p[0] = 1;
    p[1] = static_cast<u8>(kind << 1);
    p[2] = 0;
    ks::util::storeLE16(p + 3, static_cast<u16>(value));
}

void AppendLogEntry2(ActionLogRecord& log, u8 kind, u8 b, u8 c, i16 value, bool d, u8 e) {
    u8* p = Reserve(log, 7);
    if (p == nullptr) return;
    p[0] = 2;
    p[1] = static_cast<u8>(((c << 2) & 0x7C) + (d ? 3 : 1));
    p[2] = kind;
    ks::util::storeLE16(p + 3, static_cast<u16>(value));
    p[5] = e;
    p[6] = b;
}

void AppendLogKind1(ActionLogRecord& log, u8 a, u8 b, u8 c) {
    AppendLogEntry2(log, 1, a, b, 0, true, c);
}
void AppendLogKind2(ActionLogRecord& log, u8 a, u8 b, u8 c) {
    AppendLogEntry2(log, 2, a, b, 0, true, c);
}
void AppendLogKind4(ActionLogRecord& log, u8 a, u8 b, u8 c) {
    AppendLogEntry2(log, 4, a, b, 0, true, c);
}
void AppendLogKind5(ActionLogRecord& log, u8 a, u8 b, u8 c) {
    AppendLogEntry2(log, 5, a, b, 0, true, c);
}

void WriteLog(const ActionLogRecord& log, SaveWriteStream& out) {
    out.Write(log.buffer, LogBuffer);
    I16(out, log.used);
    out.U16(log.count);
    out.U8(log.overflow);
    out.Zero(3);
}

bool ReadLog(ActionLogRecord& log, u32 version, SaveReadCursor& in) {
    log.Clear();
    u8 buffer[LogBuffer];
    in.Read(buffer, LogBuffer);
    if (version <= V::LogFourByte) {
        u32 count = in.U32();
        const u8 overflow = in.U8();
        in.Skip(3);
        if (in.failed) return false;
        // A count past the buffer's 60 entries is cut there.
        if (count > OldLogEntries) {
            count = OldLogEntries;
            log.overflow = 1;
        }
        for (u32 i = 0; i < count; ++i) {
            const u8* e = buffer + i * 4;
            const u8 flags = e[0];
            const i16 value = static_cast<i16>(ks::util::loadLE16(e + 2));
            if ((flags & 1) != 0)
                AppendLogEntry2(log, e[1], NoUnit, static_cast<u8>((flags >> 2) & 0x1F), value, (flags & 2) != 0, 0);
            else
                AppendLogEntry1(log, static_cast<u8>(flags >> 1), value);
        }
        if (overflow != 0) log.overflow = 1;
        return true;
    }
    if (version <= V::LogTagged6) {
        in.Skip(4);
        const u8 overflow = in.U8();
        in.Skip(3);
        if (in.failed) return false;
        const u32 tag2Payload = version == V::LogTagged4 ? 4 : 6;
        u32 at = 0;
        while (ConvertTaggedEntry(log, buffer, at, tag2Payload)) {
        }
        if (overflow != 0) log.overflow = 1;
        return true;
    }
    const i16 used = I16(in);
    const i16 count = I16(in);
    const u8 overflow = in.U8();
    in.Skip(3);
    if (in.failed) return false;
    if (used < 0 || used > static_cast<i16>(LogBuffer) || count < 0 || count > used) {
        Fault(in, "fortune-ring log is damaged");
        return false;
    }
    std::memcpy(log.buffer, buffer, LogBuffer);
    log.used = used;
    log.count = static_cast<u16>(count);
    log.overflow = overflow != 0 ? 1 : 0;
    return true;
}

void WriteSideRecord36(const FortuneRingSlotHeader& h, SaveWriteStream& out) {
    out.Write(h.side, 4);
    for (u32 i = 0; i < 4; ++i) {
        const u8* e = h.side + 4 + i * 8;
        out.Write(e, 2);
        out.U16(ks::util::loadLE16(e + 2));
        out.U16(ks::util::loadLE16(e + 4));
        out.U16(ks::util::loadLE16(e + 6));
    }
    out.U16(h.words.values[0]);
    out.U16(h.words.values[1]);
    out.U32(h.words.value);
    for (u16 w : h.words.more)
        out.U16(w);
}

bool ReadSideRecord36(FortuneRingSlotHeader& h, SaveReadCursor& in) {
    u8 side[FortuneRingSideRecordSize];
    in.Read(side, sizeof side);
    FortuneRingStepWords words{};
    words.values[0] = in.U16();
    words.values[1] = in.U16();
    words.value = in.U32();
    for (u16& w : words.more)
        w = in.U16();
    if (in.failed) return false;
    std::memcpy(h.side, side, sizeof side);
    h.words = words;
    return true;
}

void WriteSlotHeader(const FortuneRingSlotHeader& h, u32, SaveWriteStream& out) {
    I32(out, h.depth);
    I16(out, h.startValue);
    I16(out, h.value);
    I16(out, h.recordNumber);
    I16(out, h.word);
    out.U16(h.flags);
    out.Zero(2);
    WriteLog(h.log, out);
    WriteSideRecord36(h, out);
}

bool ReadSlotHeader(FortuneRingSlotHeader& h, u32 version, SaveReadCursor& in) {
    FortuneRingSlotHeader r{};
    r.depth = I32(in);
    r.startValue = I16(in);
    r.value = I16(in);
    r.recordNumber = I16(in);
    r.word = I16(in);
    r.flags = in.U16();
    in.Skip(2);
    if (in.failed) return false;
    if (r.depth < 0 || r.recordNumber < 0 || r.recordNumber > FortuneRingRecordCount) {
        Fault(in, "fortune-ring slot header is damaged");
        return false;
    }
    if (!ReadLog(r.log, version, in) || !ReadSideRecord36(r, in)) return false;
    h = r;
    return true;
}

void WriteDropItemRecord(const DropItemSnapshot& d, SaveWriteStream& out) {
    out.U32(static_cast<u32>(d.itemId) | static_cast<u32>(d.age) << 16);
    out.U8(d.inUse);
    out.U8(d.displayKind);
    out.U8(d.content);
    out.U8(d.covered);
    out.U16(static_cast<u16>(static_cast<u8>(d.cellX) | static_cast<u8>(d.cellY) << 8));
}

void ReadDropItemRecord(DropItemSnapshot& d, u32 version, SaveReadCursor& in) {
    const u32 w = in.U32();
    d.itemId = static_cast<u16>(w);
    d.age = static_cast<u16>(w >> 16);
    d.inUse = in.U8();
    d.displayKind = in.U8();
    if (version <= FortuneRingVersion::DropItemUpgrade) d.displayKind = UpgradeDropItemByte(d.displayKind, version);
    d.content = in.U8();
    d.covered = in.U8();
    const u16 cell = in.U16();
    d.cellX = static_cast<i8>(cell & 0xFF);
    d.cellY = static_cast<i8>(cell >> 8);
}

void WriteTenEntryRecord(const FortuneRingChallenges& record, u32, SaveWriteStream& out) {
    out.U8(record.count);
    for (const SavedChallenge& e : record.entries) {
        I16(out, e.id);
        out.U8(e.state);
    }
    SaveStatistics(out, record.stats);
}

void ReadTenEntryRecord(FortuneRingChallenges& record, u32 version, SaveReadCursor& in) {
    // The two leading words of older saves are kept by nothing here.
    if (version < FortuneRingVersion::TenEntrySub) in.Skip(16);
    record.count = in.U8();
    for (SavedChallenge& e : record.entries) {
        e.id = in.U16();
        e.state = in.U8();
    }
    if (version >= FortuneRingVersion::TenEntrySub) LoadStatistics(in, version, record.stats);
}

void WriteBattleSnapshot(const FortuneRingSnapshotRecord& record, u32 version, SaveWriteStream& out) {
    const BattleSnapshot& b = record.body;
    for (const UnitSnapshot& u : b.units) {
        out.U8(u.inUse);
        out.U8(u.facing);
        I16(out, u.cellX);
        I16(out, u.cellY);
        out.U8(u.team);
        out.U8(u.orderIndex);
        WriteUnitRecord(u.param, out);
    }
    // The map object's own 14-byte record: cell index, extra value (its placing gives it back),
    // in use, kind, facing, a byte not written, hit points, maximum, row, graphic id, palette
    // index and unit slot.
    for (const MapObjectSnapshot& m : b.mapObjects) {
        const bool placed = m.inUse != 0 && m.cellX >= 0 && m.cellY >= 0;
        out.U16(placed ? static_cast<u16>(m.cellX + 32 * m.cellY) : 0);
        out.U16(0);
        const u8 bytes[10] = {m.inUse != 0 ? u8{1} : u8{0}, m.kind, m.facing, 0, m.hitPoints, m.maxHitPoints,
                              m.tableRow, m.graphicId, m.paletteIndex, m.ownerUnit};
        out.Write(bytes, sizeof bytes);
    }
    for (const DropItemSnapshot& d : b.dropItems)
        WriteDropItemRecord(d, out);
    for (const UnitSnapshot& u : b.units)
        U64(out, static_cast<u64>(u.flags) | static_cast<u64>(u.turnValue) << 32 |
                     static_cast<u64>(u.previousTurnValue) << 48);
    out.U8(b.mapFlags);
    out.U16(b.dropItemCounter);
    out.U8(b.thirdSideMode);
    // The battle sub-record: force damage, sides, the army head and the units present.
    for (u32 w : b.forceDamage)
        out.U32(w);
    for (const BattleSideRecord& s : b.sides) {
        for (u32 w : s.words)
            out.U32(w);
        out.U32(s.money);
        out.Write(s.rosterBits, sizeof s.rosterBits);
    }
    out.Write(b.armyHead, sizeof b.armyHead);
    if (version >= V::UnitsPresentMask) {
        u8 mask[32] = {};
        for (int i = 0; i < BattleUnitCount; ++i)
            if (b.units[i].inUse != 0) mask[i >> 3] = static_cast<u8>(mask[i >> 3] | 1u << (i & 7));
        out.Write(mask, sizeof mask);
    }
    out.U8(static_cast<u8>(b.favouredSide));
    out.U8(b.favourSet != 0 ? 1 : 0);
    out.Zero(2);
    I32(out, b.balance);
    U64(out, b.result);
    out.U32(b.random);
    out.U32(b.totalTicks);
    out.U32(b.endRule);
    I32(out, b.stageId);
    out.U8(static_cast<u8>(b.weatherLevel));
    out.U8(b.weatherType);
    out.U16(b.turnCounter);
    out.Write(b.elementBalance, 8);
    out.U8(b.forceState);
    out.U8(b.dropMissCounter);
    out.Write(b.defeatedByClass, 8);
    out.Zero(2);
    for (u32 w : b.cellBits)
        out.U32(w);
    out.U8(b.computerControlled);
    out.U8(b.turnUnitSlot);
    out.U16(b.tickCounter);
    out.U8(b.noRevival);
    out.U8(record.tail.eventObjectBits);
    out.U16(static_cast<u16>(b.capturedCount | b.lostCount << 8));
    out.U32(b.rewardA);
    out.Write(b.loot, sizeof b.loot);
    out.Write(b.frontlineMap, sizeof b.frontlineMap);
    out.U8(FrontlineCount(b.frontlineMap));
    out.U16(0);
    out.U8(b.ended);
    // The four-byte record as it was read; the ten-entry record is the challenges.
    WriteFourByteRecord(record.tail.fourByte, version, out);
    WriteTenEntryRecord(record.challenges, version, out);
}

void WriteFourByteRecord(const FortuneRingFourByteRecord& record, u32, SaveWriteStream& out) {
    out.U8(record.first);
    out.U16(static_cast<u16>(record.value));
    out.U8(record.last);
    out.Zero(4); // reserved
}

void ReadFourByteRecord(FortuneRingFourByteRecord& record, u32 version, SaveReadCursor& in) {
    record = FortuneRingFourByteRecord{};
    if (version < V::FourByteHalf) return;
    record.first = in.U8();
    record.value = static_cast<i16>(in.U16());
    if (version < V::FourByteWhole) {
        in.Skip(2);
        return;
    }
    record.last = in.U8();
    in.Skip(4);
}

u8 CountSavedUnits(const BattleSnapshot& state) {
    for (int i = 29; i >= 3; --i)
        if (state.units[i].inUse != 0) return static_cast<u8>(i + 1);
    if (state.units[2].inUse != 0) return 3;
    return static_cast<u8>(1 + (state.units[1].inUse != 0 ? 1 : 0));
}

bool ReadBattleSnapshot(FortuneRingSnapshotRecord& record, u32 version, SaveReadCursor& in) {
    BattleSnapshot& b = record.body;
    for (int i = 0; i < BattleUnitCount && !in.failed; ++i) {
        UnitSnapshot& u = b.units[i];
        u.inUse = in.U8() != 0 ? 1 : 0;
        u.facing = in.U8();
        u.cellX = I16(in);
        u.cellY = I16(in);
        u.team = in.U8();
        if (version < V::SlotSixth) {
            in.Skip(1);
            u.orderIndex = static_cast<u8>(i + 1 < 255 ? i + 1 : 255);
        } else {
            u.orderIndex = in.U8();
        }
        if (in.failed || !ReadUnitRecord(u.param, version, in)) return false;
        if (u.facing > 3 || (u.inUse != 0 && (!ValidCell(u.cellX) || !ValidCell(u.cellY)))) {
            Fault(in, "fortune-ring snapshot unit is damaged");
            return false;
        }
    }
    record.tail.savedUnitCount = CountSavedUnits(b);
    for (MapObjectSnapshot& m : b.mapObjects) {
        m = MapObjectSnapshot{};
        const u16 cell = in.U16();
        in.Skip(2);
        m.inUse = in.U8();
        m.kind = in.U8();
        m.facing = in.U8();
        in.Skip(1);
        m.hitPoints = in.U8();
        m.maxHitPoints = in.U8();
        m.tableRow = in.U8();
        m.graphicId = in.U8();
        m.paletteIndex = in.U8();
        m.ownerUnit = in.U8();
        m.cellX = static_cast<i8>(cell % 32);
        m.cellY = static_cast<i8>(cell / 32);
        m.timer = 0x8000; // the record keeps no timer: not counting
        m.keptState = 1;
        if (!in.failed && (m.inUse > 1 || m.kind > MAP_OBJECT::KindSpecial || m.facing > 3 || cell >= 1024 ||
                           (m.inUse != 0 && m.ownerUnit >= BattleUnitCount))) {
            Fault(in, "fortune-ring snapshot map object is damaged");
            return false;
        }
    }
    for (DropItemSnapshot& d : b.dropItems) {
        ReadDropItemRecord(d, version, in);
        if (!in.failed && (d.inUse > 1 || d.displayKind > 2)) {
            Fault(in, "fortune-ring snapshot dropped item is damaged");
            return false;
        }
    }
    for (UnitSnapshot& u : b.units) {
        const u64 w = U64(in);
        u.flags = static_cast<u32>(w);
        u.turnValue = static_cast<u16>(w >> 32);
        u.previousTurnValue = static_cast<u16>(w >> 48);
    }
    b.mapFlags = in.U8();
    b.dropItemCounter = in.U16();
    b.thirdSideMode = in.U8();
    for (u32& w : b.forceDamage)
        w = in.U32();
    for (BattleSideRecord& s : b.sides) {
        for (u32& w : s.words)
            w = in.U32();
        s.money = in.U32();
        in.Read(s.rosterBits, sizeof s.rosterBits);
    }
    in.Read(b.armyHead, sizeof b.armyHead);
    // The units-present mask follows from the units' in-use bytes, in old bodies as in new.
    if (version >= V::UnitsPresentMask) in.Skip(32);
    b.favouredSide = static_cast<i8>(in.U8());
    b.favourSet = in.U8() != 0 ? 1 : 0;
    in.Skip(2);
    b.balance = I32(in);
    b.result = U64(in);
    b.random = in.U32();
    b.totalTicks = in.U32();
    b.endRule = in.U32();
    b.stageId = I32(in);
    b.weatherLevel = static_cast<i8>(in.U8());
    b.weatherType = in.U8();
    b.turnCounter = in.U16();
    in.Read(b.elementBalance, 8);
    b.forceState = in.U8();
    b.dropMissCounter = in.U8();
    in.Read(b.defeatedByClass, 8);
    in.Skip(2);
    for (u32& w : b.cellBits)
        w = in.U32();
    b.computerControlled = in.U8();
    b.turnUnitSlot = in.U8();
    u16 lastWord = 0;
    if (version < V::ViewGroup) {
        in.Skip(6);
        b.tickCounter = 0;
        b.noRevival = 0;
        record.tail.eventObjectBits = 0;
    } else if (version < V::ViewGroupWord) {
        b.tickCounter = in.U16();
        b.noRevival = in.U8();
        in.Skip(3);
        record.tail.eventObjectBits = ComputeViewFlags();
    } else if (version < V::ViewGroupWhole) {
        b.tickCounter = in.U16();
        b.noRevival = in.U8();
        in.Skip(1);
        lastWord = in.U16();
        record.tail.eventObjectBits = ComputeViewFlags();
    } else {
        b.tickCounter = in.U16();
        b.noRevival = in.U8();
        record.tail.eventObjectBits = in.U8();
        lastWord = in.U16();
    }
    b.capturedCount = static_cast<u8>(lastWord);
    b.lostCount = static_cast<u8>(lastWord >> 8);
    b.rewardA = in.U32();
    if (version <= V::Oldest)
        std::memset(b.loot, 0, sizeof b.loot);
    else
        in.Read(b.loot, sizeof b.loot);
    if (version < V::FrontlineBytes) {
        std::memset(b.frontlineMap, 0, sizeof b.frontlineMap);
        in.Skip(sizeof b.frontlineMap + 4);
        b.ended = 0;
    } else if (version < V::SlotSixth) {
        in.Read(b.frontlineMap, sizeof b.frontlineMap);
        in.Skip(4);
        b.ended = 0;
    } else {
        in.Read(b.frontlineMap, sizeof b.frontlineMap);
        in.Skip(3); // the frontline count is taken from the map; a reserved word
        b.ended = in.U8();
    }
    // The four-byte record is kept for the next save. Before the ten-entry record a body has no
    // challenges; before its sub-record the statistics stay as they were.
    ReadFourByteRecord(record.tail.fourByte, version, in);
    FortuneRingChallenges& c = record.challenges;
    if (version < V::TenEntry) {
        c.count = 0;
        c.stats = BattleStatistics{};
    } else {
        ReadTenEntryRecord(c, version, in);
    }
    if (in.failed) return false;
    bool challengesSound = c.count <= ChallengeLimit;
    for (int i = 0; i < c.count && challengesSound; ++i)
        challengesSound = c.entries[i].state <= ChallengeFailed;
    if (!challengesSound) {
        Fault(in, "fortune-ring snapshot challenges are damaged");
        return false;
    }
    if (b.favourSet > 1 || b.forceState > 2 || b.computerControlled > 1 || b.ended > 2 ||
        (b.turnUnitSlot != SnapshotNoTurnUnit && b.turnUnitSlot >= BattleUnitCount) || b.mapFlags > 0x3F) {
        Fault(in, "fortune-ring snapshot battle state is damaged");
        return false;
    }
    return true;
}

void WriteSnapshotTail(const FortuneRingSnapshotRecord& record, SaveWriteStream& out) {
    const BattleSnapshot& b = record.body;
    for (const UnitSnapshot& u : b.units) {
        for (f32 w : u.world) {
            u8 bytes[4];
            ks::util::storeLEF32(bytes, w);
            out.Write(bytes, 4);
        }
        const u8 head[8] = {u.floorHeight, u.sideIndex,     static_cast<u8>(u.index),
                            u.unitKind,    u.equipmentKind, u.classRow,
                            u.terrainKind, u.stateByte};
        out.Write(head, sizeof head);
        out.Write(u.terrainSink, sizeof u.terrainSink);
        out.U8(u.slot);
        out.U8(static_cast<u8>(u.links[0]));
        out.U8(static_cast<u8>(u.links[1]));
        out.Write(u.flagRecords, sizeof u.flagRecords);
        out.U8(u.actionFlags);
        for (u32 w : u.pendingState)
            out.U32(w);
        const u8 mid[10] = {u.randomByte,
                            u.spriteKind,
                            u.lastAttacker,
                            u.turnsTaken,
                            u.entryNumber,
                            static_cast<u8>(u.entryCountdown),
                            static_cast<u8>(u.mpRegenCarry),
                            static_cast<u8>(u.hpRegenCarry),
                            u.attackRating,
                            u.exposureRating};
        out.Write(mid, sizeof mid);
        out.U16(u.pendingEffect);
        out.Write(u.aiBlock, sizeof u.aiBlock);
        out.Write(u.aiMemory, sizeof u.aiMemory);
        out.U8(u.aiIgnored);
    }
    for (const DropItemSnapshot& d : b.dropItems) {
        const u8 bytes[4] = {d.aiIgnored, d.facing, d.lootOwner, d.lifetime};
        out.Write(bytes, sizeof bytes);
    }
    out.U16(b.mapSize);
    out.U32(b.rewardB);
    out.U8(b.downedCount);
    out.U8(record.tail.reinforcementCounter);
    out.U8(record.tail.forcedCardKind);
    out.U16(record.tail.forcedCardCharacter);
}

bool ReadSnapshotTail(FortuneRingSnapshotRecord& record, u32, SaveReadCursor& in) {
    BattleSnapshot& b = record.body;
    for (int i = 0; i < BattleUnitCount && !in.failed; ++i) {
        UnitSnapshot& u = b.units[i];
        for (f32& w : u.world) {
            u8 bytes[4];
            in.Read(bytes, 4);
            w = ks::util::loadLEF32(bytes);
        }
        u.floorHeight = in.U8();
        u.sideIndex = in.U8();
        u.index = static_cast<i8>(in.U8());
        u.unitKind = in.U8();
        u.equipmentKind = in.U8();
        u.classRow = in.U8();
        u.terrainKind = in.U8();
        u.stateByte = in.U8();
        in.Read(u.terrainSink, sizeof u.terrainSink);
        u.slot = in.U8();
        u.links[0] = static_cast<i8>(in.U8());
        u.links[1] = static_cast<i8>(in.U8());
        in.Read(u.flagRecords, sizeof u.flagRecords);
        u.actionFlags = in.U8();
        for (u32& w : u.pendingState)
            w = in.U32();
        u.randomByte = in.U8();
        u.spriteKind = in.U8();
        u.lastAttacker = in.U8();
        u.turnsTaken = in.U8();
        u.entryNumber = in.U8();
        u.entryCountdown = static_cast<i8>(in.U8());
        u.mpRegenCarry = static_cast<i8>(in.U8());
        u.hpRegenCarry = static_cast<i8>(in.U8());
        u.attackRating = in.U8();
        u.exposureRating = in.U8();
        u.pendingEffect = in.U16();
        in.Read(u.aiBlock, sizeof u.aiBlock);
        in.Read(u.aiMemory, sizeof u.aiMemory);
        u.aiIgnored = in.U8();
        if (!in.failed && u.slot != i && b.units[i].inUse != 0) {
            Fault(in, "fortune-ring snapshot unit is not in its own slot");
            return false;
        }
    }
    for (DropItemSnapshot& d : b.dropItems) {
        d.aiIgnored = in.U8();
        d.facing = in.U8();
        d.lootOwner = in.U8();
        d.lifetime = in.U8();
        if (!in.failed && d.facing > 3) {
            Fault(in, "fortune-ring snapshot dropped item is damaged");
            return false;
        }
    }
    b.mapSize = in.U16();
    b.rewardB = in.U32();
    b.downedCount = in.U8();
    record.tail.reinforcementCounter = in.U8();
    record.tail.forcedCardKind = in.U8();
    record.tail.forcedCardCharacter = in.U16();
    if (in.failed) return false;
    if ((b.mapSize & 0xFF) > MapGridSize || (b.mapSize >> 8) > MapGridSize) {
        Fault(in, "fortune-ring snapshot map is larger than the grid");
        return false;
    }
    return true;
}

void WriteSnapshotRecord(const FortuneRingSnapshotRecord& record, u32 version, SaveWriteStream& out) {
    WriteBattleSnapshot(record, version, out);
    WriteSnapshotTail(record, out);
    I32(out, record.inUse);
}

bool ReadSnapshotRecord(FortuneRingSnapshotRecord& record, u32 version, SaveReadCursor& in) {
    if (!ReadBattleSnapshot(record, version, in) || !ReadSnapshotTail(record, version, in)) return false;
    const i32 inUse = I32(in);
    if (in.failed) return false;
    if (inUse != 0 && inUse != 1) {
        Fault(in, "fortune-ring snapshot record has a bad in-use flag");
        return false;
    }
    record.inUse = inUse;
    return true;
}

void ClearFortuneRingStore(FortuneRingRoot& ring) {
    if (ring.heap != nullptr) {
        for (int n = 1; n <= FortuneRingRecordCount; ++n)
            ring.GetRecord(n)->inUse = 0;
        std::memset(static_cast<void*>(ring.Headers()), 0, sizeof(FortuneRingSlotHeader) * FortuneRingHeaderCount);
        FortuneRingNode* nodes = ring.Nodes();
        for (int i = 0; i < FortuneRingNodeCount; ++i) {
            std::memset(static_cast<void*>(&nodes[i]), 0, sizeof nodes[i]);
            nodes[i].id = -1;
        }
    }
    ring.rootNode = ring.currentNode = ring.viewedNode = nullptr;
    ring.total = 0;
    ring.rewindCount = ring.secondByte = 0;
    ring.started = 0;
}

void WriteFortuneRingBlock(const FortuneRingRoot& ring, u32 version, SaveWriteStream& out) {
    if (ring.rootNode == nullptr || ring.heap == nullptr) return;
    for (int n = 1; n <= FortuneRingRecordCount; ++n)
        WriteSnapshotRecord(*ring.GetRecord(n), version, out);
    for (int n = 1; n <= FortuneRingHeaderCount; ++n)
        WriteSlotHeader(*ring.GetSlotHeader(n), version, out);
    I16(out, CountDescendants(ring.rootNode));
    I16(out, ring.total);
    I16(out, ring.currentNode != nullptr ? ring.currentNode->id : -1);
    out.U8(ring.rewindCount);
    out.U8(ring.secondByte);
    // Depth-first pre-order: a node, then its children's subtrees in order.
    const FortuneRingNode* n = ring.rootNode;
    while (n != nullptr) {
        I16(out, n->parent != nullptr ? n->parent->id : 0);
        I16(out, n->id);
        if (n->firstChild != nullptr) {
            n = n->firstChild;
            continue;
        }
        while (n != nullptr && n != ring.rootNode && n->next == nullptr)
            n = n->parent;
        n = n == nullptr || n == ring.rootNode ? nullptr : n->next;
    }
}

bool ReadFortuneRingBlock(FortuneRingRoot& ring, u32 version, SaveReadCursor& in) {
    ClearFortuneRingStore(ring);
    if (in.Remaining() == 0) return true;
    if (ring.heap == nullptr) {
        Fault(in, "fortune-ring block read without a ring");
        return false;
    }
    bool ok = true;
    for (int n = 1; n <= FortuneRingRecordCount && ok; ++n)
        ok = ReadSnapshotRecord(*ring.GetRecord(n), version, in);
    for (int n = 1; n <= FortuneRingHeaderCount && ok; ++n)
        ok = ReadSlotHeader(*ring.GetSlotHeader(n), version, in);
    const i16 descendants = ok ? I16(in) : 0;
    const i16 total = ok ? I16(in) : 0;
    const i16 currentId = ok ? I16(in) : 0;
    const u8 rewinds = ok ? in.U8() : 0;
    const u8 second = ok ? in.U8() : 0;
    ok = ok && !in.failed;
    if (ok && (descendants < 0 || descendants >= FortuneRingNodeCount)) {
        Fault(in, "fortune-ring tree has a bad node count");
        ok = false;
    }
    for (int i = 0; ok && i <= descendants; ++i) {
        const i16 parentId = I16(in);
        const i16 id = I16(in);
        if (in.failed) {
            ok = false;
            break;
        }
        FortuneRingSlotHeader* header = ring.GetSlotHeader(id);
        FortuneRingNode* parent = i == 0 ? nullptr : FindById(ring.rootNode, parentId);
        const bool sound = header != nullptr && header->flags != 0 && FindById(ring.rootNode, id) == nullptr &&
                           (i == 0 ? parentId == 0 : parent != nullptr);
        if (!sound) {
            Fault(in, "fortune-ring tree does not hold together");
            ok = false;
            break;
        }
        FortuneRingNode* node = ring.AllocNode();
        if (node == nullptr) {
            ok = false;
            break;
        }
        node->id = id;
        node->header = header;
        if (parent != nullptr)
            LinkChild(parent, node);
        else
            ring.rootNode = node;
    }
    if (!ok) {
        ClearFortuneRingStore(ring);
        return false;
    }
    // A record that no header names is free; one a header names is in use.
    for (int n = 1; n <= FortuneRingRecordCount; ++n)
        ring.GetRecord(n)->inUse = 0;
    for (int n = 1; n <= FortuneRingHeaderCount; ++n) {
        FortuneRingSlotHeader* h = ring.GetSlotHeader(n);
        if (h->flags != 0 && FindById(ring.rootNode, static_cast<i16>(n)) == nullptr) *h = FortuneRingSlotHeader{};
        if (h->flags != 0 && h->recordNumber != 0) ring.GetRecord(h->recordNumber)->inUse = 1;
    }
    ring.total = total;
    FortuneRingNode* current = FindById(ring.rootNode, currentId);
    ring.currentNode = current != nullptr ? current : ring.rootNode;
    ring.rewindCount = rewinds;
    ring.secondByte = second;
    ring.started = 1;
    return true;
}

u8 ComputeViewFlags(const ChallengeBlock* challenges) {
    u8 out = GetVariable(GameFlagWorkStore(), ViewFlagRow) == 0 ? 1 : 0;
    if (challenges == nullptr) return out;
    // Seven entries fit the byte beside bit 0.
    for (int i = 0; i < challenges->count && i < 7; ++i) {
        const ChallengeEntry& e = challenges->entries[i];
        if (e.condition.valid() && e.state == ChallengeMet) out = static_cast<u8>(out | 1u << (i + 1));
    }
    return out;
}

u8 ComputeViewFlags() {
    const Battle* battle = GetCurrentBattle();
    return ComputeViewFlags(battle != nullptr ? &battle->challenges : nullptr);
}

u8 UpgradeDropItemByte(u8 value, u32 version) {
    if (version > FortuneRingVersion::DropItemUpgrade) return value;
    return value > 2 ? 0 : value;
}

namespace {

// The history block of a loaded game whose battle is not set up yet: kept until the battle
// that was suspended is entered again.
struct LoadedHistory {
    u8* bytes = nullptr;
    u64 size = 0;
    u32 version = 0;
    bool held = false;
};
LoadedHistory g_loadedHistory;

void LogTree(const char* what, const FortuneRingRoot& ring) {
    nn::diag::LogVerbose(1, "fortune ring: %s: %d moments, current node %d", what, CountDescendants(ring.rootNode),
                         ring.currentNode != nullptr ? ring.currentNode->id : -1);
}

} // namespace

void HoldLoadedFortuneRingHistory(u32 version, SaveReadCursor& in) {
    DropLoadedFortuneRingHistory();
    LoadedHistory& h = g_loadedHistory;
    const u64 size = in.Remaining();
    if (size != 0) {
        h.bytes = static_cast<u8*>(Ov::Memory::Allocate(size, 16, Ov::Memory::MS_RING,
                                                        "Kivo/Application/FortuneRing/FortuneRingSave", __LINE__));
        if (h.bytes == nullptr) {
            // Without room the battle goes on from its start.
            nn::diag::LogVerbose(0, "fortune ring: no room to keep the loaded history block (%llu bytes)",
                                 static_cast<unsigned long long>(size));
            in.Skip(size);
            return;
        }
        in.Read(h.bytes, size);
    }
    h.size = size;
    h.version = version;
    h.held = true;
}

void DropLoadedFortuneRingHistory() {
    Ov::Memory::Free(g_loadedHistory.bytes);
    g_loadedHistory = LoadedHistory{};
}

bool HasLoadedFortuneRingHistory() {
    return g_loadedHistory.held;
}

bool TakeLoadedFortuneRingHistory(FortuneRingRoot& ring) {
    if (!g_loadedHistory.held) return false;
    SaveReadCursor in(g_loadedHistory.bytes, g_loadedHistory.size);
    const bool read = ReadFortuneRingBlock(ring, g_loadedHistory.version, in) && !in.failed;
    const char* why = in.error != nullptr ? in.error : "its tree";
    DropLoadedFortuneRingHistory();
    if (!read) {
        // The battle goes on without its earlier moments.
        nn::diag::LogVerbose(0, "fortune ring: the loaded history block is damaged (%s); the ring starts empty", why);
        ClearFortuneRingStore(ring);
        return false;
    }
    LogTree("the loaded game's history is read", ring);
    return ring.currentNode != nullptr && ring.currentNode->header != nullptr;
}

void InstallFortuneRingSerialisers(GameImageSerialisers& serialisers) {
    serialisers.writeFortuneRing = [](SaveWriteStream& out) {
        if (g_fortuneRingState == nullptr || g_fortuneRingState->root == nullptr) return;
        const FortuneRingRoot& ring = *g_fortuneRingState->root;
        WriteFortuneRingBlock(ring, GameImageVersions::Current, out);
        if (ring.rootNode != nullptr) LogTree("the history is saved", ring);
    };
    serialisers.resetFortuneRing = [] {
        DropLoadedFortuneRingHistory();
        if (g_fortuneRingState != nullptr && g_fortuneRingState->root != nullptr)
            ClearFortuneRingStore(*g_fortuneRingState->root);
    };
    serialisers.readFortuneRing = [](u32 version, SaveReadCursor& in) {
        if (g_fortuneRingState != nullptr && g_fortuneRingState->root != nullptr)
            (void)ReadFortuneRingBlock(*g_fortuneRingState->root, version, in);
        else
            HoldLoadedFortuneRingHistory(version, in);
    };
}

} // namespace Kivo::Application
