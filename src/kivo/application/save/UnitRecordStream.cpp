#include "kivo/application/save/UnitRecordStream.h"

#include <cstring>

#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SavedStateRecords.h"
#include "kivo/application/text/TextLanguage.h"

namespace Kivo::Application {

namespace {

constexpr u32 OldItemSlots = 17;
constexpr u32 OldNameBytes = 37;
constexpr u32 OldBlock128Stored = 57, OldBlock128Kept = 54;
constexpr const char* TooManyCards = "the unit record holds more than four cards";

void WriteU16s(SaveWriteStream& out, const u16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        out.U16(v[i]);
}

void ReadU16s(SaveReadCursor& in, u16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        v[i] = in.U16();
}

void WriteI16s(SaveWriteStream& out, const i16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        out.U16(static_cast<u16>(v[i]));
}

void ReadI16s(SaveReadCursor& in, i16* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        v[i] = static_cast<i16>(in.U16());
}

// The cards of the ring, oldest first.
u32 RingCards(const UNIT_RING& ring, u16 out[UnitRecordMaxCards]) {
    u32 n = 0;
    for (u32 i = ring.head % 5; i != ring.tail % 5 && n < UnitRecordMaxCards; i = (i + 1) % 5)
        out[n++] = ring.entries[i];
    return n;
}

// One character of the old name table as UTF-8: printable ASCII, then the Latin-1 letters and
// signs, then the first Latin Extended-A letters.
u32 OldNameCodePoint(u32 code) {
    const u32 e = code >= 32 && code <= 298 ? code - 32 : 0;
    if (e < 95) return 0x20 + e;
    if (e < 191) return 0xA0 + (e - 95);
    return 0x100 + (e - 191);
}

u32 EncodeUtf8(u32 cp, char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2; // the table ends below U+0800
}

void ReadOldItemName(SaveReadCursor& in, CUSTOM_ITEM_SLOT& slot) {
    u8 old[OldNameBytes];
    in.Read(old, sizeof old);
    std::memset(slot.name.text, 0, sizeof slot.name.text);
    DecodeOldName(old, sizeof old, slot.name.text, NameFieldSize - 1);
    slot.name.defaultNameId = 0;
    slot.name.languageTag = static_cast<u8>(GetLanguage() + 1);
}

} // namespace

void DecodeOldName(const u8* bytes, u32 size, char* out, u32 cut) {
    u32 n = 0;
    auto put = [&](const char* s, u32 len) {
        if (n + len > cut) return false;
        std::memcpy(out + n, s, len);
        n += len;
        return true;
    };
    u32 i = 0;
    if (size > 0 && bytes[0] == 0xFC) {
        // A fixed game text (none is kept in this program's data) and its five raw bytes.
        for (i = 1; i < 6 && i < size && bytes[i] != 0; ++i)
            if (!put(reinterpret_cast<const char*>(bytes + i), 1)) break;
        i = 6;
    }
    while (i < size && bytes[i] != 0) {
        u32 code = bytes[i++];
        if ((code & 0xE0) == 0) {
            if (i >= size) break;
            code = code * 255 + bytes[i++];
        }
        char utf8[4];
        if (!put(utf8, EncodeUtf8(OldNameCodePoint(code), utf8))) break;
    }
    out[n] = 0;
}

void WriteNameBlock(SaveWriteStream& out, const char* text, u32 len, u16 nameId, u8 nameLanguage) {
    u8 buffer[256] = {};
    const u32 n = len < sizeof buffer ? len : sizeof buffer;
    // The text is bounded by the block and always terminated inside it.
    const u32 chars = n ? static_cast<u32>(strnlen(text, n - 1)) : 0;
    std::memcpy(buffer, text, chars);
    out.Write(buffer, n);
    out.U8(nameLanguage);
    out.U16(nameId);
}

bool ReadNameBlock(u32 version, SaveReadCursor& in, char* text, u32 len, u16& nameId, u8& nameLanguage) {
    if (len == 0) return !in.failed;
    in.Read(text, len);
    text[len - 1] = 0;
    nameLanguage = 0;
    nameId = 0;
    if (version >= UnitRecordVersion::NameIds) {
        nameLanguage = in.U8();
        nameId = in.U16();
    }
    return !in.failed;
}

void WriteItemSlots(const CUSTOM_ITEM_SLOT slots[CustomItemSlots], const ITEM_SLOTS_TAIL& tail, SaveWriteStream& out) {
    for (u32 i = 0; i < CustomItemSlots; ++i) {
        const CUSTOM_ITEM_SLOT& s = slots[i];
        out.U8(s.inUse);
        WriteNameBlock(out, s.name.text, NameFieldSize, s.name.defaultNameId, s.name.languageTag);
        out.Write(s.rest, sizeof s.rest);
    }
    for (i32 o : tail.order)
        out.U32(static_cast<u32>(o));
    out.U32(static_cast<u32>(tail.value));
}

bool ReadItemSlots(CUSTOM_ITEM_SLOT out[CustomItemSlots], ITEM_SLOTS_TAIL& tail, u32 version, SaveReadCursor& in) {
    const u32 stored = version < UnitRecordVersion::ItemSlots85 ? OldItemSlots : CustomItemSlots;
    CUSTOM_ITEM_SLOT slots[CustomItemSlots];
    i32 order[CustomItemSlots] = {};
    i32 counter = 0;
    // Slots an older table did not hold start free.
    std::memset(slots, 0, sizeof slots);
    for (u32 i = 0; i < stored; ++i) {
        CUSTOM_ITEM_SLOT& s = slots[i];
        s.inUse = in.U8() != 0 ? 1 : 0;
        if (version < UnitRecordVersion::NameBlock)
            ReadOldItemName(in, s);
        else
            ReadNameBlock(version, in, s.name.text, NameFieldSize, s.name.defaultNameId, s.name.languageTag);
        in.Read(s.rest, sizeof s.rest);
    }
    if (version >= UnitRecordVersion::ItemOrder) {
        for (i32& o : order)
            o = static_cast<i32>(in.U32());
        counter = static_cast<i32>(in.U32());
    } else {
        for (u32 i = 0; i < OldItemSlots; ++i) {
            if (slots[i].inUse == 0) continue;
            if (counter == -1) counter = 0;
            order[i] = ++counter;
        }
    }
    if (in.failed) return false;
    std::memcpy(static_cast<void*>(out), slots, sizeof slots);
    std::memcpy(tail.order, order, sizeof order);
    tail.value = counter;
    return true;
}

u32 UnitRecordSize(const UNIT_PARAM& param) {
    u16 cards[UnitRecordMaxCards];
    return UnitRecordBaseSize + 2 * RingCards(param.ring, cards);
}

void WriteUnitRecord(const UNIT_PARAM& p, SaveWriteStream& out) {
    out.U16(p.unitId);
    out.U16(p.nameId);
    out.U16(p.graphicId);
    out.U16(p.other6);
    out.U8(p.origin);
    out.U8(p.copyMarker);
    out.U8(p.withdrawn);
    out.U8(p.templateMarker);
    out.U16(p.equipSum);
    out.U16(p.equipSum2);
    out.U16(p.pool0);
    out.U16(p.pool1);
    out.U16(p.other20);
    out.U8(static_cast<u8>(p.defaultSkill));
    out.U8(p.other23);
    out.U16(p.other24);
    out.U16(p.linkClass);
    out.U8(p.linkLevel);
    out.U8(p.linkMarker);
    out.U8(p.reportFlag);
    out.U8(p.levelSync);
    out.U8(p.facing);
    out.U8(p.slotMark);
    out.Write(p.other34, sizeof p.other34);
    out.U8(p.effectFlag);
    out.U8(p.tableColumnB);
    out.Write(p.other42, sizeof p.other42);
    WriteI16s(out, p.heldArts, 8);
    out.U8(p.stat10);
    out.U8(p.stat11);
    out.U8(p.other70);
    out.U8(p.other71);
    out.U8(p.tableColumnA);
    out.U8(p.classId);
    out.U8(p.level);
    out.U8(p.movementKind);
    out.U8(p.graphicsVariant);
    out.U8(p.classAttribute);
    out.U8(p.flags);
    out.U8(0);
    out.U8(p.side);
    out.U8(static_cast<u8>(p.rosterIndex));
    out.U16(p.variantFlags);
    WriteEquipmentRecord(out, p.equipment);
    WriteStatusRecord(out, p.status);
    out.U8(p.blockCHead);
    out.U8(0);
    out.U16(p.poolC);
    out.U16(p.poolC2);
    out.U8(p.other164);
    out.Write(p.other165, sizeof p.other165);
    out.U16(p.points);
    WriteAbilityRecord(out, p.abilities);
    WriteU16s(out, p.setSpells, 4);
    WriteU16s(out, p.linkedIds, 4);
    out.Write(p.linkedIdBytes, sizeof p.linkedIdBytes);
    out.Write(p.linkedIdFlags, sizeof p.linkedIdFlags);
    out.Zero(5);
    out.U16(p.other280);
    out.U16(0);
    u16 cards[UnitRecordMaxCards];
    const u32 n = RingCards(p.ring, cards);
    out.U8(static_cast<u8>(n));
    WriteU16s(out, cards, n);
    out.Write(p.traits, sizeof p.traits);
    out.Write(p.traitValues, sizeof p.traitValues);
    out.U8(p.growthLevel);
    out.U8(static_cast<u8>(p.levelBonus));
    WriteU16s(out, p.derived, UnitStatCount);
    for (const auto& row : p.statBlock)
        WriteU16s(out, row, UnitStatCount);
    for (u32 v : p.stat0Rows)
        out.U32(v);
    out.U8(p.finalByte);
}

namespace {

namespace V {
constexpr u32 Group20Current = 0x81000095, Group20Link = 0x81000077, Group20Reaction = 0x81000063,
              Group20Byte22 = 0x81000062, Group20Carry = 0x81000059;
constexpr u32 Group32Current = 0x81000081, Group32Block42 = 0x81000079, Group32Ids = 0x81000055,
              Group32HalfIdsB40 = 0x81000053, Group32HalfIds = 0x81000050;
constexpr u32 BattleWord4 = 0x81000027;
constexpr u32 Group237Current = 0x81000044, Group237Lists = 0x81000025, Group237Carried = 0x81000016,
              Group237Word = 0x81000013;
constexpr u32 Cards = 0x81000017, Traits = 0x81000030, TraitTurns = 0x81000034, LevelCap = 0x81000037,
              StatRows = 0x81000038, FinalByte = 0x81000040, HpRows = 0x81000074, RowZeroBases = 0x81000059;
} // namespace V

void ReadGroup20(UNIT_PARAM& p, u32 v, SaveReadCursor& in) {
    if (v >= V::Group20Current) {
        p.other20 = in.U16();
        p.defaultSkill = static_cast<i8>(in.U8());
        p.other23 = in.U8();
        p.other24 = in.U16();
        p.linkClass = in.U16();
        p.linkLevel = in.U8();
        p.linkMarker = in.U8();
        p.reportFlag = in.U8();
        p.levelSync = in.U8();
        return;
    }
    // Older forms: what they lack is cleared, the link marker takes its default.
    p.other20 = 0;
    p.defaultSkill = 0;
    p.other23 = 0;
    p.other24 = 0;
    p.linkClass = 0;
    p.linkLevel = 0;
    p.linkMarker = 255;
    p.reportFlag = 0;
    p.levelSync = 0;
    if (v >= V::Group20Link) {
        p.other20 = in.U16();
        p.defaultSkill = static_cast<i8>(in.U8());
        p.other23 = in.U8();
        p.other24 = in.U16();
        p.linkClass = in.U16();
        p.linkLevel = in.U8();
        p.linkMarker = in.U8();
        in.Skip(2);
    } else if (v >= V::Group20Reaction) {
        p.other20 = in.U16();
        p.defaultSkill = static_cast<i8>(in.U8());
        p.other23 = in.U8();
        p.other24 = in.U16();
        in.Skip(6);
    } else if (v == V::Group20Byte22) {
        p.other20 = in.U16();
        p.defaultSkill = static_cast<i8>(in.U8());
        in.Skip(9);
    } else if (v >= V::Group20Carry) {
        p.other20 = in.U16();
        in.Skip(10);
    } else {
        in.Skip(12);
    }
}

void ReadGroup32(UNIT_PARAM& p, u32 v, SaveReadCursor& in) {
    if (v >= V::Group32Current) {
        p.facing = in.U8();
        p.slotMark = in.U8();
        in.Read(p.other34, sizeof p.other34);
    } else if (v >= V::Group32HalfIds) {
        p.facing = 0;
    }
    if (v >= V::Group32Block42) {
        if (v < V::Group32Current) in.Skip(8);
        p.effectFlag = in.U8();
        p.tableColumnB = in.U8();
        in.Read(p.other42, sizeof p.other42);
        ReadI16s(in, p.heldArts, 8);
    } else if (v >= V::Group32Ids) {
        in.Skip(8);
        p.effectFlag = in.U8();
        p.tableColumnB = 0;
        in.Skip(11);
        ReadI16s(in, p.heldArts, 8);
    } else if (v >= V::Group32HalfIdsB40) {
        ReadI16s(in, p.heldArts, 4);
        std::memset(p.heldArts + 4, 0, 4 * sizeof p.heldArts[0]);
        p.effectFlag = in.U8();
        p.tableColumnB = 0;
        in.Skip(11 + 16);
    } else if (v >= V::Group32HalfIds) {
        ReadI16s(in, p.heldArts, 4);
        std::memset(p.heldArts + 4, 0, 4 * sizeof p.heldArts[0]);
        in.Skip(12);
        p.effectFlag = 0;
        p.tableColumnB = 0;
        in.Skip(16);
    } else {
        std::memset(p.heldArts, 0, sizeof p.heldArts);
        in.Skip(20);
    }
}

void ReadGroup68(UNIT_PARAM& p, SaveReadCursor& in) {
    p.stat10 = in.U8();
    p.stat11 = in.U8();
    p.other70 = in.U8();
    p.other71 = in.U8();
    p.tableColumnA = in.U8();
    p.classId = in.U8();
    p.level = in.U8();
    p.movementKind = in.U8();
    p.graphicsVariant = in.U8();
    p.classAttribute = in.U8();
    p.flags = in.U8();
    in.Skip(1);
    p.side = in.U8();
    p.rosterIndex = static_cast<i8>(in.U8());
    p.variantFlags = in.U16();
}

void ReadBattleBlock(UNIT_PARAM& p, u32 v, SaveReadCursor& in) {
    p.blockCHead = in.U8();
    in.Skip(1);
    p.poolC = in.U16();
    p.poolC2 = in.U16();
    p.other164 = in.U8();
    in.Read(p.other165, sizeof p.other165);
    if (v >= V::BattleWord4) p.points = in.U16();
}

void ReadGroup237(UNIT_PARAM& p, u32 v, SaveReadCursor& in) {
    if (v >= V::Group237Current) {
        ReadU16s(in, p.setSpells, 4);
        ReadU16s(in, p.linkedIds, 4);
        in.Read(p.linkedIdBytes, sizeof p.linkedIdBytes);
        in.Read(p.linkedIdFlags, sizeof p.linkedIdFlags);
        in.Skip(5);
        p.other280 = in.U16();
        in.Skip(2);
    } else if (v >= V::Group237Lists) {
        ReadU16s(in, p.setSpells, 4);
        ReadU16s(in, p.linkedIds, 4);
        in.Skip(5);
        p.other280 = in.U16();
        in.Skip(2);
    } else if (v >= V::Group237Carried) {
        in.Skip(33);
        ReadU16s(in, p.linkedIds, 4);
        in.Skip(5);
        p.other280 = in.U16();
        in.Skip(2);
    } else {
        in.Skip(33);
        std::memset(p.linkedIds, 0, sizeof p.linkedIds);
        std::memset(p.linkedIdBytes, 0, sizeof p.linkedIdBytes);
        std::memset(p.linkedIdFlags, 0, sizeof p.linkedIdFlags);
        in.Skip(5);
        p.other280 = v >= V::Group237Word ? in.U16() : 0;
        if (v >= V::Group237Word) in.Skip(2);
    }
}

// Defaults of the fields behind the point where an old record ends.
void EndEarly(UNIT_PARAM& p, bool levelRead) {
    if (!levelRead) {
        p.levelBonus = 0;
        p.growthLevel = p.level;
        std::memset(p.derived, 0, sizeof p.derived);
    }
    p.finalByte = 0;
}

// Reads from the card ring on; false when the card count is out of range.
bool ReadTail(UNIT_PARAM& p, u32 v, SaveReadCursor& in) {
    std::memset(&p.ring, 0, sizeof p.ring);
    if (v < V::Cards) {
        std::memset(p.traits, 0, sizeof p.traits);
        std::memset(p.traitValues, 0, sizeof p.traitValues);
        EndEarly(p, false);
        return true;
    }
    const u8 n = in.U8();
    if (n > UnitRecordMaxCards) {
        in.Fail(TooManyCards);
        return false;
    }
    for (u8 i = 0; i < n; ++i)
        p.ring.entries[i] = in.U16();
    p.ring.tail = n;
    if (v < V::Traits) {
        std::memset(p.traits, 0, sizeof p.traits);
        std::memset(p.traitValues, 0, sizeof p.traitValues);
        EndEarly(p, false);
        return true;
    }
    in.Read(p.traits, sizeof p.traits);
    if (v < V::TraitTurns) {
        EndEarly(p, false);
        return true;
    }
    in.Read(p.traitValues, sizeof p.traitValues);
    if (v < V::LevelCap) {
        EndEarly(p, false);
        return true;
    }
    p.growthLevel = in.U8();
    p.levelBonus = static_cast<i8>(in.U8());
    ReadU16s(in, p.derived, UnitStatCount);
    if (v < V::StatRows) {
        EndEarly(p, true);
        return true;
    }
    for (auto& row : p.statBlock)
        ReadU16s(in, row, UnitStatCount);
    // Old row 0 entries were stored without the class bases.
    if (v <= V::RowZeroBases) ApplyGrowthCatchUp(p.statBlock[0], p.classId);
    if (v >= V::HpRows) {
        for (u32& r : p.stat0Rows)
            r = in.U32();
    } else {
        for (u32 r = 0; r < 4; ++r)
            p.stat0Rows[r] = p.statBlock[r][0];
    }
    p.finalByte = v >= V::FinalByte ? in.U8() : 0;
    return true;
}

} // namespace

bool ReadUnitRecord(UNIT_PARAM& param, u32 v, SaveReadCursor& in) {
    UNIT_PARAM p = param;
    p.unitId = in.U16();
    p.nameId = in.U16();
    p.graphicId = in.U16();
    p.other6 = in.U16();
    p.origin = in.U8();
    p.copyMarker = in.U8();
    p.withdrawn = in.U8();
    p.templateMarker = in.U8();
    p.equipSum = in.U16();
    p.equipSum2 = in.U16();
    p.pool0 = in.U16();
    p.pool1 = in.U16();
    ReadGroup20(p, v, in);
    ReadGroup32(p, v, in);
    ReadGroup68(p, in);
    ReadEquipmentRecord(v, in, p.equipment);
    ReadStatusRecord(v, in, p.status);
    ReadBattleBlock(p, v, in);
    ReadAbilityRecord(v, in, p.abilities);
    ReadGroup237(p, v, in);
    if (in.failed || !ReadTail(p, v, in) || in.failed) return false;
    param = p;
    return true;
}

void WriteBlock128(SaveWriteStream& out, const u8 block[128]) {
    out.Write(block, 128);
}

bool ReadBlock128(u32 version, SaveReadCursor& in, u8 block[128]) {
    u8 b[128] = {};
    if (version < UnitRecordVersion::Block128Full) {
        u8 old[OldBlock128Stored];
        in.Read(old, sizeof old);
        std::memcpy(b, old, OldBlock128Kept);
    } else {
        in.Read(b, sizeof b);
    }
    if (in.failed) return false;
    std::memcpy(block, b, sizeof b);
    return true;
}

void WriteBlock800(SaveWriteStream& out, const SAVE_VALUE_PAIR table[100]) {
    for (u32 i = 0; i < 100; ++i) {
        out.U8(table[i].value);
        out.Zero(3);
        out.U32(table[i].word);
    }
}

bool ReadBlock800(SaveReadCursor& in, SAVE_VALUE_PAIR table[100]) {
    if (!in.Need(800)) return false;
    for (u32 i = 0; i < 100; ++i) {
        table[i].value = in.U8();
        in.Skip(3);
        table[i].word = in.U32();
    }
    return true;
}

void WriteBlock256(SaveWriteStream& out, const u8 block[256]) {
    out.Write(block, 256);
}

bool ReadBlock256(SaveReadCursor& in, u8 block[256]) {
    if (!in.Need(256)) return false;
    in.Read(block, 256);
    return true;
}

} // namespace Kivo::Application
