#include "sonk/bank/BankFile.h"

#include <cstdlib>
#include <cstring>

#include "sonk/curve/PointCurve.h"

namespace sonk {

namespace {

constexpr u32 kBankHeaderSize = 16;

DataRecord RecordAt(const DataRecord& r, u64 offset) {
    return offset <= 0xFFFFFFFFu ? r.At(static_cast<u32>(offset)) : DataRecord();
}

// Record-relative offset read from a table entry.
DataRecord ViaTable(const DataRecord& r, u64 entry, u32 base = 0) {
    if (entry > 0xFFFFFFFFu || !r.Has(static_cast<u32>(entry), 4)) return {};
    return RecordAt(r, static_cast<u64>(base) + r.U32(static_cast<u32>(entry)));
}

} // namespace

bool IsSoundBankImage(const void* data) {
    return data != nullptr && std::memcmp(data, "sabf", 4) == 0;
}

bool IsMusicBankImage(const void* data) {
    return data != nullptr && std::memcmp(data, "mabf", 4) == 0;
}

BankHeaderView::BankHeaderView(const void* image) {
    if (image == nullptr) return;
    u32 total = 0;
    std::memcpy(&total, static_cast<const u8*>(image) + 12, 4);
    static_cast<DataRecord&>(*this) = DataRecord(static_cast<const u8*>(image), total);
}

const char* BankHeaderView::Name() const {
    return FormatVersion() >= 2 ? Text(HeaderEnd()) : nullptr;
}

u32 BankHeaderView::ChunkTableOffset() const {
    return FormatVersion() >= 2 ? HeaderEnd() + NameAreaSize(U8(9)) : HeaderEnd();
}

DataChunk BankHeaderView::FindChunk(u32 tag) const {
    if (!Has(0, kBankHeaderSize)) return {};
    const u32 table = ChunkTableOffset();
    for (u32 i = 0; i < ChunkCount(); ++i) {
        const u64 entry = static_cast<u64>(table) + 16u * i;
        if (entry > 0xFFFFFFFFu || !Has(static_cast<u32>(entry), 16)) break;
        if (U32(static_cast<u32>(entry)) != tag) continue;
        const u32 offset = U32(static_cast<u32>(entry) + 8);
        if (!Has(offset, 6)) continue;
        return DataChunk(At(offset));
    }
    return {};
}

bool CheckBankImage(const void* data, u64 blockSize) {
    if (data == nullptr || blockSize < kBankHeaderSize) return false;
    if (!IsSoundBankImage(data) && !IsMusicBankImage(data)) return false;
    u32 total = 0;
    std::memcpy(&total, static_cast<const u8*>(data) + 12, 4);
    return total >= kBankHeaderSize && total <= blockSize;
}

i32 MapChannelCode(u8 stored, u8 version, u8 limitVersion) {
    static constexpr i32 kCodes[4] = {1, 2, 4, 8};
    return (version < limitVersion && stored < 4) ? kCodes[stored] : stored;
}

namespace {

bool NamesSwitch(const DataRecord& r) {
    return r.U8(4) == 5 && r.U8(0) >= 10;
}

// Offset of the switch name inside the record, or 0 when the record places it outside.
u32 SwitchNameOffset(const DataRecord& r) {
    const u32 block = static_cast<u32>(r.U16(2)) + ((static_cast<u32>(r.U8(35)) + 16u) & 0xF0u);
    if (!r.Has(block, 4)) return 0;
    const u32 name = r.U8(block) == 0 ? block + 16u : block + r.U16(block + 2);
    return r.Has(name, 1) ? name : 0;
}

} // namespace

bool SoundRecordView::KeepsItsPartsInside() const {
    const u64 refs = static_cast<u64>(U16(Version() >= 6 ? 26 : 2)) + 16ull * U8(5);
    if (U8(5) != 0 && refs > Size()) return false;
    return !NamesSwitch(*this) || SwitchNameOffset(*this) != 0;
}

const char* SoundRecordView::SwitchParameterName() const {
    if (!NamesSwitch(*this)) return nullptr;
    const u32 at = SwitchNameOffset(*this);
    return at != 0 ? Text(at) : nullptr;
}

const char* SoundRecordView::Name() const {
    if (Version() >= 9) return Text(U16(2));
    if (Version() >= 3) return Text(80);
    return nullptr;
}

u8 SoundRecordView::MacroIndex(i32 triggerType) const {
    switch (triggerType) {
    case 0:
        return U8(10);
    case 1:
        return U8(11);
    case 3:
        return Version() >= 14 ? U8(79) : 0;
    default:
        return 0;
    }
}

u8 SoundRecordView::SendBus(i32 slot) const {
    if (slot < 0 || slot > 3 || Version() < 2) return 254;
    return U8(48 + static_cast<u32>(slot));
}

f32 SoundRecordView::SendLevel(i32 slot) const {
    if (slot < 0 || slot > 3 || Version() < 2) return 0.0f;
    return F32(52 + 4 * static_cast<u32>(slot));
}

DataRecord SoundRecordView::EffectEntry(i32 a) const {
    if (a < 0) return {};
    const u64 index = 4u * static_cast<u64>(a);
    if (Version() <= 8) return ViaTable(*this, U16(2) + index);
    if (Version() <= 10) {
        const u32 n = (static_cast<u32>(U8(35)) + 16u) & 0xF0u;
        return ViaTable(*this, U16(2) + n + index, n);
    }
    return ViaTable(*this, U16(70) + index);
}

u8 MusicRecordView::MacroIndex(i32 triggerType) const {
    if (Version() < 12) return 0;
    switch (triggerType) {
    case 0:
        return U8(80);
    case 1:
        return U8(81);
    case 3:
        return U8(82);
    default:
        return 0;
    }
}

u8 MusicRecordView::SendBus(i32 slot) const {
    if (slot < 0 || slot > 3 || Version() < 4) return 254;
    return U8(44 + static_cast<u32>(slot));
}

f32 MusicRecordView::SendLevel(i32 slot) const {
    if (slot < 0 || slot > 3 || Version() < 4) return 0.0f;
    return F32(48 + 4 * static_cast<u32>(slot));
}

i32 MusicRecordView::GroupCount(i32 group) const {
    static constexpr u32 kCountAt[6] = {4, 5, 65, 66, 67, 74};
    return group >= 0 && group < 6 ? U8(kCountAt[group]) : 0;
}

DataRecord MusicRecordView::GroupEntry(i32 group, i32 a) const {
    if (a < 0 || a >= GroupCount(group)) return {};
    u32 first = 0;
    if (group == 5) {
        first = U8(75);
    } else {
        for (i32 g = 0; g < group; ++g)
            first += static_cast<u32>(GroupCount(g));
    }
    u32 table = U16(2);
    if (Version() >= 9) table += NameAreaSize(U8(72));
    return ViaTable(*this, table + 4u * (static_cast<u64>(first) + static_cast<u32>(a)));
}

u8 InstrumentRecordView::MacroIndex(i32 triggerType) const {
    if (Version() < 3) return 0;
    switch (triggerType) {
    case 0:
        return U8(28);
    case 1:
        return U8(29);
    case 3:
        return U8(30);
    case 4:
        return Version() >= 4 ? U8(31) : 0;
    default:
        return 0;
    }
}

SoundBankView::SoundBankView(const BankHeaderView& header)
    : sounds(header.FindChunk(MakeTag("snd "))), sequences(header.FindChunk(MakeTag("seq "))),
      tracks(header.FindChunk(MakeTag("trk "))), materials(header.FindChunk(MakeTag("mtrl"))) {}

bool SoundBankView::SoundExists(i32 a) const {
    if (!sounds || a < 0 || a >= sounds.Count()) return false;
    if (sounds.Version() == 0) return true;
    const u32 entry = sounds.TableOffset() + 4u * static_cast<u32>(a);
    return sounds.Has(entry, 4) && sounds.U32(entry) != 0xFFFFFFFFu;
}

SoundRecordView SoundBankView::Sound(i32 a) const {
    return SoundExists(a) ? SoundRecordView(sounds.Record(static_cast<u32>(a))) : SoundRecordView();
}

MusicBankView::MusicBankView(const BankHeaderView& header)
    : music(header.FindChunk(MakeTag("musc"))), instruments(header.FindChunk(MakeTag("inst"))) {}

MusicRecordView MusicBankView::Music(i32 r) const {
    if (r < 0 || r >= music.Count()) return {};
    return MusicRecordView(music.Record(static_cast<u32>(r)));
}

InstrumentRecordView MusicBankView::Instrument(i32 k) const {
    if (k < 0 || k >= instruments.Count()) return {};
    return InstrumentRecordView(instruments.Record(static_cast<u32>(k)));
}

namespace subrecord {

DataRecord GroupedEntry(const DataRecord& r, i32 group, i32 a) {
    if (a < 0 || group < 0 || group > 3) return {};
    const u32 counts[3] = {r.U8(5), r.U8(24), r.U8(6)};
    if (group < 3 && static_cast<u32>(a) >= counts[group]) return {};
    u32 first = 0;
    for (i32 g = 0; g < group; ++g)
        first += counts[g];
    u32 table = r.U16(2);
    if (r.U8(0) >= 8) table += NameAreaSize(r.U8(4));
    return ViaTable(r, table + 4u * (static_cast<u64>(first) + static_cast<u32>(a)));
}

DataRecord FixedEntry16(const DataRecord& r, i32 a) {
    return a < 0 ? DataRecord() : RecordAt(r, r.U16(2) + 16u * static_cast<u64>(a));
}

DataRecord FixedEntry32(const DataRecord& r, i32 a) {
    return a < 0 ? DataRecord() : RecordAt(r, r.U16(2) + 32u * static_cast<u64>(a));
}

DataRecord StridedEntry(const DataRecord& r, i32 a) {
    if (a < 0) return {};
    u32 start = r.U16(2);
    if (r.U8(0) >= 3) start += NameAreaSize(r.U8(6));
    const u32 stride = r.U16(start + 2);
    return RecordAt(r, start + static_cast<u64>(stride) * static_cast<u32>(a));
}

DataRecord GappedEntry(const DataRecord& r, i32 b) {
    const i32 index = b < r.U16(4) ? b : b - 1;
    if (index < 0) return {};
    return RecordAt(r, r.U32(8) + 32u * static_cast<u64>(index));
}

i32 ChooseIndex(const DataRecord& r, i32 a, i32 draw) {
    const u8 mode = r.U8(4);
    const u32 count = r.U8(5);
    const u32 entries = r.U16(2);
    if (mode == 4 || mode == 5) return a;
    if (mode != 1 && mode != 3) return 0;
    i32 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        sum += r.U8(entries + 32 * i + 1);
        if (mode == 1 ? sum > draw : sum >= a) return static_cast<i32>(i);
    }
    return 0;
}

DataRecord ChoiceEntry(const DataRecord& r, i32 a) {
    const i32 index = ChooseIndex(r, a, r.U8(4) == 1 ? std::rand() % 100 : 0);
    if (index < 0 || index >= r.U8(5)) return {};
    return RecordAt(r, r.U16(2) + 32u * static_cast<u64>(index));
}

DataRecord EffectParameters(const DataRecord& entry) {
    return entry.At(entry.U16(2));
}

DataRecord VersionedFixedEntry16(const DataRecord& r, i32 a) {
    if (a < 0) return {};
    const u32 base = r.U8(0) < 6 ? r.U16(2) : r.U16(26);
    return RecordAt(r, base + 16u * static_cast<u64>(a));
}

DataRecord VersionedEntry32(const DataRecord& r, i32 a) {
    if (r.U8(0) < 12 || a < 0 || a > r.U8(78)) return {};
    return RecordAt(r, r.U16(76) + 32u * static_cast<u64>(a));
}

DataRecord TableEntry(const DataRecord& r, i32 a) {
    if (a < 0 || a >= r.U16(4)) return {};
    return ViaTable(r, r.U16(2) + 4u * static_cast<u64>(a));
}

DataRecord VersionedTableEntry(const DataRecord& r, i32 a) {
    if (r.U8(0) < 2 || a < 0) return {};
    return ViaTable(r, r.U16(2) + 4u * static_cast<u64>(a));
}

u32 RawTableOffset(const DataRecord& r, i32 a) {
    if (a < 0) return 0;
    const u64 at = r.U16(2) + 4u * static_cast<u64>(a);
    return at <= 0xFFFFFFFFu ? r.U32(static_cast<u32>(at)) : 0;
}

i32 ModulationCount(const DataRecord& r) {
    return r.U8(0) >= 3 ? r.U8(8) : 2;
}

ModulationEntry GetModulationEntry(const DataRecord& r, i32 a) {
    ModulationEntry m;
    const u8 v = r.U8(0);
    if (v == 1 || v == 2) {
        const u32 at = v == 1 ? (a == 0 ? 10 : 12) : (a == 0 ? 18 : 20);
        m.entry = r.At(r.U16(at));
        m.number = m.entry ? (a == 0 ? 1 : 2) : 0;
    } else if (v >= 3 && a >= 0 && a < r.U8(8)) {
        m.entry = ViaTable(r, r.U16(2) + 4u * static_cast<u64>(a));
    }
    return m;
}

DataRecord Start(const DataRecord& r) {
    static constexpr u32 kAt[4] = {2, 14, 22, 6};
    const u8 v = r.U8(0);
    return r.At(r.U16(kAt[v < 3 ? v : 3]));
}

u8 VersionedByteA(const DataRecord& r) {
    return r.U8(r.U8(0) < 3 ? 4 : 16);
}

u8 VersionedByteB(const DataRecord& r) {
    return r.U8(r.U8(0) < 3 ? 5 : 17);
}

bool HasVersionedByteA(const DataRecord& r) {
    return VersionedByteA(r) != 0;
}

f32 VersionedFloatA(const DataRecord& r) {
    const u8 v = r.U8(0);
    return v >= 2 ? r.F32(v == 2 ? 4 : 16) : 0.0f;
}

f32 VersionedFloatB(const DataRecord& r) {
    const u8 v = r.U8(0);
    return v >= 2 ? r.F32(v == 2 ? 8 : 20) : 0.0f;
}

u32 PaddedTableSize(const DataRecord& r) {
    return (4u * r.U16(4) + 15u) & ~15u;
}

f32 CurveValue(const DataRecord& entry, f32 x, f32* span) {
    if (span != nullptr) *span = 0.0f;
    const u8 v = entry.U8(0);
    const u32 count = entry.U16(4);
    if (count == 0) return 0.0f;
    if (v != 0) {
        const f32 minimum = entry.F32(8);
        const f32 maximum = entry.F32(12);
        if (!(maximum - minimum > 0.0f)) return 0.0f;
        x = (x - minimum) / (maximum - minimum);
    }
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    u32 points = entry.U16(2);
    if (v >= 4) points += (static_cast<u32>(entry.U8(1)) + 16u) & 0xF0u;
    if (!entry.Has(points, count * 16u)) return 0.0f;
    CurvePointArray a;
    a.base = entry.Data() + points;
    a.count = static_cast<i32>(count);
    a.xOffset = 0;
    a.yOffset = 4;
    a.shapeOffset = 8;
    return EvaluatePointCurve(a, x, span);
}

} // namespace subrecord

} // namespace sonk
