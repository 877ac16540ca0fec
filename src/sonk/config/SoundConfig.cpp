#include "sonk/config/SoundConfig.h"

#include <cstdio>
#include <cstring>

#include "sonk/core/Memory.h"
#include "nn/diag/Log.h"

namespace sonk {

namespace {

constexpr u32 kHeaderSize = 16;
constexpr u32 kChunkEntrySize = 16;
constexpr u32 kCategoryFixedSize = 32;
constexpr u32 kBusFixedSize = 48;
constexpr f32 kDegreesToRadians = 3.1415927f / 180.0f;

DataRecord Indexed(const DataChunk& chunk, u32 index, u32 fixedSize) {
    if (!chunk || index >= chunk.Count()) return {};
    if (fixedSize != 0 && chunk.Version() == 0) return chunk.FixedRecord(index, fixedSize);
    return chunk.Record(index);
}

CurvePointArray PointsAt(const DataRecord& r, u32 offset, u32 count, u32 x, u32 y, u32 shape) {
    CurvePointArray a;
    a.xOffset = x;
    a.yOffset = y;
    a.shapeOffset = shape;
    // Points that would run past the image are not offered.
    if (count == 0 || !r.Has(offset, count * 16u)) return a;
    a.base = r.Data() + offset;
    a.count = static_cast<i32>(count);
    return a;
}

} // namespace

const char* CategoryRecord::Name() const {
    if (Version() >= 2) return Text(U16(2));
    if (Version() == 1) return Text(16);
    return nullptr;
}

i32 CategoryRecord::VoiceLimit() const {
    const i16 v = I16(4);
    return v < 0 ? 0 : v;
}

i32 CategoryRecord::ParentId() const {
    if (Version() >= 3) return I16(8);
    if (Version() == 2) return -static_cast<i32>(I16(4));
    return 0;
}

const char* BusRecord::Name() const {
    if (Version() >= 2) return Text(U16(2));
    if (Version() == 1) return Text(32);
    return nullptr;
}

DataRecord BusRecord::Effect(u32 i) const {
    if (i >= EffectCount()) return {};
    u32 table = U16(2);
    if (Version() >= 2) table += NameAreaSize(U8(11));
    const u32 entry = table + 4 * i;
    if (!Has(entry, 4)) return {};
    return At(U32(entry));
}

i32 BusRecord::EffectType(u32 i) const {
    const DataRecord e = Effect(i);
    return e.Has(1, 1) ? e.U8(1) : -1;
}

bool SnapshotRecord::GetLevelSetting(u32 i, LevelSetting* out) const {
    if (i >= LevelSettingCount()) return false;
    const u32 at = U16(8) + 16 * i;
    if (!Has(at, 16)) return false;
    out->bus = U8(at + 2);
    out->slot = I8(at + 3);
    out->level = F32(at + 4);
    return true;
}

bool SnapshotRecord::GetEffectSetting(u32 i, EffectSetting* out) const {
    if (i >= EffectSettingCount()) return false;
    const u32 hs = U16(2);
    DataRecord entry;
    if (Version() <= 2) {
        entry = At(hs + 16 * i);
    } else if (Version() == 3) {
        entry = At(hs + NameAreaSize(U8(1)) + 16 * i);
    } else {
        const u32 table = hs + NameAreaSize(U8(1)) + 4 * i;
        if (!Has(table, 4)) return false;
        entry = At(U32(table));
    }
    if (!entry.Has(0, 6)) return false;
    out->version = entry.U8(0);
    out->bus = entry.U8(2);
    out->slot = entry.U8(3);
    out->value = entry.U8(4);
    out->flags = out->version != 0 ? entry.U8(5) : 0;
    out->parameters = entry.At(entry.U8(1));
    return true;
}

CurvePointArray CurveRecord::Points() const {
    return PointsAt(*this, U16(2), PointCount(), 4, 8, 2);
}

const char* ParameterRecord::MemberName(u32 i) const {
    if (i >= MemberCount()) return nullptr;
    const u32 at = U16(2) + U8(1) + 32 * i;
    if (!Has(at, 32) || std::memchr(Data() + at, 0, 32) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(Data() + at);
}

CurvePointArray DrivenCurveRecord::Points() const {
    return PointsAt(*this, U16(2) + NameAreaSize(U8(1)), PointCount(), 0, 4, 8);
}

u32 EffectPresetSize(i32 effectType) {
    static constexpr u16 kSizes[22] = {0, 128, 32, 16,  16, 16, 32, 16, 16, 16, 32,
                                       0, 96,  16, 112, 48, 16, 32, 16, 64, 32, 16};
    return effectType >= 0 && effectType < 22 ? kSizes[effectType] : 0;
}

DataRecord PresetRecord::Preset(i32 effectType, u32 p) const {
    const u32 size = EffectPresetSize(effectType);
    if (size == 0 || p >= PresetCount()) return {};
    const u32 at = U16(2) + size * p;
    return Has(at, size) ? DataRecord(Data() + at, size) : DataRecord();
}

bool ConfigView::IsConfig(const void* data) {
    return data != nullptr && std::memcmp(data, "scnf", 4) == 0;
}

DataChunk ConfigView::FindChunk(u32 tag) const {
    if (!m_file.Has(0, kHeaderSize)) return {};
    const u32 table = m_file.U16(6);
    const u32 count = m_file.U8(8);
    for (u32 i = 0; i < count; ++i) {
        const u32 entry = table + kChunkEntrySize * i;
        if (!m_file.Has(entry, kChunkEntrySize)) break;
        if (m_file.U32(entry) != tag) continue;
        // A chunk whose head lies outside is skipped; a later entry of the tag may still serve.
        const u32 offset = m_file.U32(entry + 8);
        if (!m_file.Has(offset, 6)) continue;
        return DataChunk(m_file.At(offset));
    }
    return {};
}

u32 ConfigView::CategoryCount() const {
    return FindChunk(MakeTag("ctgr")).Count();
}

CategoryRecord ConfigView::Category(u32 i) const {
    return CategoryRecord{Indexed(FindChunk(MakeTag("ctgr")), i, kCategoryFixedSize)};
}

u32 ConfigView::LayerCount() const {
    return FindChunk(MakeTag("ctgl")).Count();
}

i32 ConfigView::FindLayerIndex(const char* name) const {
    if (name == nullptr) return -1;
    const DataChunk chunk = FindChunk(MakeTag("ctgl"));
    for (u32 i = 0; i < chunk.Count(); ++i) {
        const DataRecord r = chunk.Record(i);
        const char* stored = r.Text(r.U16(2));
        if (stored != nullptr && std::strcmp(stored, name) == 0) return r.U8(1);
    }
    return -1;
}

u32 ConfigView::BusCount() const {
    return FindChunk(MakeTag("bus ")).Count();
}

BusRecord ConfigView::Bus(u32 i) const {
    return BusRecord{Indexed(FindChunk(MakeTag("bus ")), i, kBusFixedSize)};
}

void ConfigView::GetOutputGains(f32 gains[3]) const {
    gains[0] = gains[1] = gains[2] = 1.0f;
    const DataChunk chunk = FindChunk(MakeTag("pext"));
    for (u32 i = 0; i < chunk.Count(); ++i) {
        const DataRecord r = chunk.Record(i);
        if (r.U8(1) != 2 || !r.Has(20, 12)) continue;
        gains[0] = r.F32(20);
        gains[1] = r.F32(24);
        gains[2] = r.F32(28);
        return;
    }
}

PresetRecord ConfigView::Presets(i32 effectType) const {
    if (effectType < 0) return {};
    return PresetRecord{Indexed(FindChunk(MakeTag("eps ")), static_cast<u32>(effectType), 0)};
}

u32 ConfigView::SnapshotCount() const {
    return FindChunk(MakeTag("epsp")).Count();
}

SnapshotRecord ConfigView::Snapshot(i32 i) const {
    const DataChunk chunk = FindChunk(MakeTag("epsp"));
    if (i < 0 || static_cast<u32>(i) >= chunk.Count()) return {};
    return SnapshotRecord{chunk.Record(static_cast<u32>(i))};
}

u32 ConfigView::MacroCount() const {
    return FindChunk(MakeTag("mcr ")).Count();
}

DataRecord ConfigView::MacroCommands(u32 i) const {
    const DataRecord r = Indexed(FindChunk(MakeTag("mcr ")), i, 0);
    return r.At(r.U16(2));
}

u32 ConfigView::EventCount() const {
    return FindChunk(MakeTag("evt ")).Count();
}

DataRecord ConfigView::Event(u32 i) const {
    return Indexed(FindChunk(MakeTag("evt ")), i, 0);
}

u32 ConfigView::CurveCount() const {
    return FindChunk(MakeTag("curv")).Count();
}

CurveRecord ConfigView::Curve(i32 i) const {
    if (i < 0) return {};
    return CurveRecord{Indexed(FindChunk(MakeTag("curv")), static_cast<u32>(i), 0)};
}

u32 ConfigView::ParameterCount() const {
    const DataChunk chunk = FindChunk(MakeTag("expr"));
    return static_cast<u32>(chunk.U16(4)) + chunk.U16(6);
}

ParameterRecord ConfigView::Parameter(i32 i) const {
    if (i < 0 || static_cast<u32>(i) >= ParameterCount()) return {};
    return ParameterRecord{FindChunk(MakeTag("expr")).Record(static_cast<u32>(i))};
}

u32 ConfigView::DrivenCurveCount() const {
    return FindChunk(MakeTag("zeon")).Count();
}

DrivenCurveRecord ConfigView::DrivenCurve(u32 i) const {
    return DrivenCurveRecord{Indexed(FindChunk(MakeTag("zeon")), i, 0)};
}

MachineSettings ConfigView::GetMachineSettings() const {
    MachineSettings s;
    const DataRecord r = Indexed(FindChunk(MakeTag("mach")), 0, 0);
    if (!r.Has(0, 9)) return s;
    s.byte1 = r.U8(1);
    s.value = r.U32(4);
    s.flag = r.U8(8) != 0;
    return s;
}

SpeakerAngles ConfigView::GetSpeakerAngles() const {
    SpeakerAngles a;
    const DataRecord r = Indexed(FindChunk(MakeTag("spka")), 0, 0);
    if (!r.Has(0, 68)) return a;
    auto deg = [&](u32 offset, u32 channel) { return r.F32(offset + 4 * channel) * kDegreesToRadians; };
    a.present = true;
    a.stereo[0] = deg(4, 1);
    a.stereo[1] = deg(4, 0);
    static constexpr u32 kFour[4] = {1, 5, 4, 0};
    static constexpr u32 kSix[6] = {1, 7, 5, 4, 6, 0};
    for (u32 i = 0; i < 4; ++i)
        a.four[i] = deg(12, kFour[i]);
    for (u32 i = 0; i < 6; ++i)
        a.six[i] = deg(36, kSix[i]);
    for (u32 c = 0; c < 2; ++c)
        a.stereoDegrees[c] = r.F32(4 + 4 * c);
    for (u32 c : kFour)
        a.fourDegrees[c] = r.F32(12 + 4 * c);
    for (u32 c : kSix)
        a.sixDegrees[c] = r.F32(36 + 4 * c);
    return a;
}

i32 ConfigView::TotalVoiceCount() const {
    i32 total = 0;
    const u32 count = CategoryCount();
    for (u32 i = 0; i < count; ++i) {
        const CategoryRecord c = Category(i);
        if (!c) continue;
        const i16 limit = c.I16(4);
        if (limit > 0 && (c.Version() < 3 || c.I16(8) < 1)) total += limit;
    }
    return total;
}

u32 EventNameBucket(const char* name) {
    u32 h = 0;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p)
        h = h * 138u + static_cast<u8>(*p);
    return h % 257u;
}

ConfigImage::~ConfigImage() {
    Clear();
}

void ConfigImage::Clear() {
    Free(m_data);
    m_data = nullptr;
    m_size = 0;
}

ResultCode ConfigImage::Load(const void* file, u64 fileSize, const char* fileName, std::string* message) {
    Clear();
    const char* name = fileName != nullptr ? fileName : "(sound configuration)";
    char text[256];
    text[0] = '\0';
    if (file == nullptr || fileSize < 4 || !ConfigView::IsConfig(file)) {
        std::snprintf(text, sizeof(text), "%s: not a sound configuration (no \"scnf\" magic)", name);
    } else if (fileSize < kHeaderSize) {
        std::snprintf(text, sizeof(text), "%s: %llu bytes, shorter than the 16-byte header", name,
                      static_cast<unsigned long long>(fileSize));
    } else {
        u32 total = 0;
        std::memcpy(&total, static_cast<const u8*>(file) + 12, 4);
        if (total < kHeaderSize || total > fileSize) {
            std::snprintf(text, sizeof(text), "%s: total size %u outside the file's %llu bytes", name, total,
                          static_cast<unsigned long long>(fileSize));
        } else {
            m_data = static_cast<u8*>(Alloc(total, kMemTagCore));
            if (m_data == nullptr) {
                std::snprintf(text, sizeof(text), "%s: no engine memory for its %u bytes", name, total);
            } else {
                std::memcpy(m_data, file, total);
                m_size = total;
                return kResultSuccess;
            }
        }
    }
    nn::diag::LogVerbose(0, "sonk: %s", text);
    if (message != nullptr) *message = text;
    return kResultFailure;
}

} // namespace sonk
