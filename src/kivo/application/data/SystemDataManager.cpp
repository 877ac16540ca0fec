#include "kivo/application/data/SystemDataManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SystemDataManager g_systemData;
SmallSystemTable g_smallSystemTable;

bool SystemDataManager::Load(const void* bytes, u64 size) {
    Release();
    if (!bytes || size < HeaderSize) return false;
    if (!block_.Assign(bytes, size, Ov::Memory::MS_STAGE, "Kivo/Application/System/SystemData", 239)) return false;
    PublishSections();
    return true;
}

namespace {

struct ReadTarget {
    LoadedBlock* block;
    u64 received = 0;
    bool refused = false;
};

void* AllocateSystemData(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    void* data = t->block->Allocate(size, Ov::Memory::MS_STAGE, "Application/System/SystemData", 239);
    if (!data) t->refused = true;
    return data;
}

void ReceiveSystemData(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->block->data() ? size : 0;
}

} // namespace

bool SystemDataManager::Read(std::string* error) {
    Release();
    ReadTarget target{&block_};
    const bool read =
        Kivo::Platform::ReadGameFile({FileId, FileIndex, 32, 1}, AllocateSystemData, ReceiveSystemData, &target);
    if (!read || target.received == 0) {
        if (error) *error = target.refused ? "no room for it in the \"STAGE\" area" : "could not be read";
        Release();
        return false;
    }
    block_.Shrink(target.received);
    if (target.received < HeaderSize) {
        if (error) *error = "shorter than its header";
        Release();
        return false;
    }
    PublishSections();
    return true;
}

void SystemDataManager::Release() {
    block_.Reset();
    for (DataTable& t : sections_)
        t = {};
    section5_ = {};
}

namespace {

// The published index of header word 2-13 (word 7, section 5, has its own pointer).
int SectionIndexOf(u32 word) {
    if (word < SystemDataManager::FirstSectionWord || word > SystemDataManager::LastSectionWord) return -1;
    if (word < SystemDataManager::Section5Word) return static_cast<int>(word - SystemDataManager::FirstSectionWord);
    if (word == SystemDataManager::Section5Word) return -1;
    return static_cast<int>(word - 2);
}

// Whether a 64-bit offset field of `row`, from `base`, stays inside the pack.
bool AddressInside(const DataRow& row, u32 at, const u8* base, const u8* end) {
    if (!row.valid() || row.available() < static_cast<u64>(at) + 8 || base == nullptr || base >= end) return false;
    return row.U64(at) < static_cast<u64>(end - base);
}

} // namespace

void SystemDataManager::PublishSections() {
    for (DataTable& t : sections_)
        t = {};
    section5_ = {};
    const u8* data = block_.data();
    const u64 size = block_.size();
    for (u32 word = FirstSectionWord; word <= LastSectionWord; ++word) {
        const u32 offset = loadLE32(data + 4 * word);
        DataTable t = DataTable::At(data, size, offset);
        if (!t.present() || offset < HeaderSize || !t.RowsInside()) {
            nn::diag::LogVerbose(0,
                                 "kivo: system data %u/%u: the section at word %u (offset %u) lies outside the "
                                 "%llu-byte pack; left empty",
                                 FileId, FileIndex, word, offset, static_cast<unsigned long long>(size));
            continue;
        }
        if (word == Section5Word)
            section5_ = t;
        else
            sections_[SectionIndexOf(word)] = t;
    }
    // Address fields that point outside the pack read as null; say so once per section.
    auto countOutside = [&](const DataTable& t, auto&& outside) {
        u32 bad = 0;
        for (i32 r = 0; r < t.Count(); ++r)
            bad += outside(t.Row(r)) ? 1 : 0;
        return bad;
    };
    const u8* end = data + size;
    const u32 bad0 = countOutside(sections_[0],
                                  [&](const DataRow& row) { return !AddressInside(row, 0, sections_[0].base(), end); });
    const u8* base5 = section5_.present() ? section5_.base() + loadLE32(section5_.base() + 12) : nullptr;
    const u32 bad5 = countOutside(section5_, [&](const DataRow& row) {
        return !AddressInside(row, 16, base5, end) || !AddressInside(row, 24, base5, end);
    });
    const DataTable& aliases = SectionPointer(SectionIndexOf(11));
    const u32 badAlias = countOutside(aliases, [&](const DataRow& row) {
        for (u32 at = 0; at < 32; at += 8)
            if (!AddressInside(row, at, aliases.base(), end)) return true;
        return false;
    });
    if (bad0 + bad5 + badAlias != 0)
        nn::diag::LogVerbose(0,
                             "kivo: system data %u/%u: %u row(s) of section 0, %u of section 5 and %u alias row(s) "
                             "name addresses outside the pack; those read as empty",
                             FileId, FileIndex, bad0, bad5, badAlias);
    nn::diag::LogVerbose(1,
                         "kivo: system data %u/%u: twelve section pointers, %u set: sections 0-4 rows %d %d %d %d %d, "
                         "words 8-13 rows %d %d %d %d %d %d; section 5 %d rows",
                         FileId, FileIndex, PublishedSections(), sections_[0].Count(), sections_[1].Count(),
                         sections_[2].Count(), sections_[3].Count(), sections_[4].Count(), sections_[6].Count(),
                         sections_[7].Count(), sections_[8].Count(), sections_[9].Count(), sections_[10].Count(),
                         sections_[11].Count(), section5_.Count());
}

u32 SystemDataManager::PublishedSections() const {
    u32 n = 0;
    for (const DataTable& t : sections_)
        n += t.present() ? 1 : 0;
    return n;
}

const DataTable& SystemDataManager::SectionPointer(u32 index) const {
    static const DataTable none;
    return index < SectionPointerCount ? sections_[index] : none;
}

DataTable SystemDataManager::Section(u32 word) const {
    if (word == Section5Word) return section5_;
    const int index = SectionIndexOf(word);
    return index >= 0 ? sections_[index] : DataTable{};
}

const u8* SystemDataManager::Section0Address(i64 row) const {
    const DataRow r = sections_[0].Row(row);
    if (row < 0 || row >= sections_[0].Count() ||
        !AddressInside(r, 0, sections_[0].base(), block_.data() + block_.size()))
        return nullptr;
    return sections_[0].base() + r.U64(0);
}

const u8* SystemDataManager::Section5Address(i64 row, int which) const {
    if (!section5_.present() || row < 0 || row >= section5_.Count() || which < 0 || which > 1) return nullptr;
    const u8* base = section5_.base() + loadLE32(section5_.base() + 12);
    const u8* end = block_.data() + block_.size();
    const DataRow r = section5_.Row(row);
    const u32 at = 16 + 8 * static_cast<u32>(which);
    if (!AddressInside(r, at, base, end)) return nullptr;
    return base + r.U64(at);
}

u8* SystemDataManager::ReadFile(int fileId, int index, bool, u64* size) {
    if (size != nullptr) *size = 0;
    LoadedBlock block;
    ReadTarget target{&block};
    if (fileId < 0 || fileId > 0xFFFF || index < 0 || index > 0xFFFF) return nullptr;
    const bool read = Kivo::Platform::ReadGameFile({static_cast<u16>(fileId), static_cast<u16>(index), 32, 1},
                                                   AllocateSystemData, ReceiveSystemData, &target);
    if (!read || target.received == 0) return nullptr;
    // Handed over with its zero byte; the caller owns it from here.
    u8* data = static_cast<u8*>(
        Ov::Memory::Allocate(target.received + 1, 16, Ov::Memory::MS_STAGE, "Application/System/SystemData", 239));
    if (data == nullptr) return nullptr;
    std::memcpy(data, block.data(), target.received);
    data[target.received] = 0;
    if (size != nullptr) *size = target.received;
    return data;
}

bool SmallSystemTable::Adopt(u8* data, u64 size) {
    Release();
    if (data == nullptr || size < 8) {
        Ov::Memory::Free(data);
        return false;
    }
    const i32 n = static_cast<i32>(loadLE32(data + 4));
    // The offsets and ids must fit, and every entry must start inside the pack.
    if (n < 0 || static_cast<u64>(n) * 8 + 12 > size) {
        Ov::Memory::Free(data);
        return false;
    }
    for (i32 i = 0; i <= n; ++i) {
        if (loadLE32(data + 8 + 4 * static_cast<u64>(i)) > size) {
            Ov::Memory::Free(data);
            return false;
        }
    }
    data_ = data;
    size_ = size;
    count_ = static_cast<u32>(n);
    first_ = n > 0 ? DataTable::At(data_, size_, loadLE32(data_ + 8)) : DataTable{};
    return true;
}

void SmallSystemTable::Release() {
    Ov::Memory::Free(data_);
    data_ = nullptr;
    size_ = 0;
    count_ = 0;
    first_ = {};
}

DataTable SmallSystemTable::FindEntry(u32 entryId) const {
    if (data_ == nullptr) return {};
    const u8* ids = data_ + 8 + 4 * (static_cast<u64>(count_) + 1);
    for (u32 i = 0; i < count_; ++i)
        if (loadLE32(ids + 4 * static_cast<u64>(i)) == entryId)
            return DataTable::At(data_, size_, loadLE32(data_ + 8 + 4 * static_cast<u64>(i)));
    return {};
}

i32 SystemDataManager::MovieSoundCue(u32 movie, bool voiceOn) const {
    const DataTable t = SubTable(MovieSoundCueTableAt);
    if (!t.present() || movie >= static_cast<u32>(t.Count())) return 0;
    return t.Row(movie).I32(voiceOn ? 4 : 0);
}

DataTable SystemDataManager::AchievementTable() const {
    if (block_.empty() || loadLE32(block_.data() + FirstSectionWord * 4) < AchievementTableAt + 4) return {};
    return SubTable(AchievementTableAt);
}

DataTable SystemDataManager::SubTable(u32 at) const {
    if (block_.empty() || static_cast<u64>(at) + 4 > block_.size()) return {};
    return DataTable::At(block_.data(), block_.size(), loadLE32(block_.data() + at));
}

void ReleaseSystemData() {
    g_systemData.Release();
}

void LoadSmallSystemTable() {
    if (g_smallSystemTable.IsLoaded()) return;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element element;
    if (fs == nullptr || !fs->Resolve(SmallSystemTable::FileId, SmallSystemTable::FileIndex, &element)) {
        nn::diag::LogVerbose(0, "kivo: the content lists no system table %u/%u; starting without it",
                             SmallSystemTable::FileId, SmallSystemTable::FileIndex);
        return;
    }
    u64 size = 0;
    u8* data = SystemDataManager::ReadFile(SmallSystemTable::FileId, SmallSystemTable::FileIndex, false, &size);
    if (!g_smallSystemTable.Adopt(data, size)) {
        nn::diag::LogVerbose(0, "kivo: system table %u/%u: %s; starting without it", SmallSystemTable::FileId,
                             SmallSystemTable::FileIndex, data == nullptr ? "could not be read" : "not a keyed pack");
        return;
    }
    nn::diag::LogVerbose(1, "kivo: read system table %u/%u: %u entries, first table %d rows", SmallSystemTable::FileId,
                         SmallSystemTable::FileIndex, g_smallSystemTable.EntryCount(),
                         g_smallSystemTable.FirstTable().Count());
    // The world map's location lists (ids a x 100 + 101) and their row counts.
    std::string lists;
    const DataTable locations = g_smallSystemTable.FirstTable();
    for (i32 a = 0; a + 1 < locations.Count() && a < 100; ++a)
        if (const DataTable l = g_smallSystemTable.FindTableOf(a); l.present())
            lists += " " + std::to_string(a) + ":" + std::to_string(l.Count());
    nn::diag::LogVerbose(1, "kivo: world-map lists of %d locations:%s", locations.Count(),
                         lists.empty() ? " none" : lists.c_str());
}

void ReleaseSmallSystemTable() {
    g_smallSystemTable.Release();
}

void LoadSystemDataPack() {
    if (g_systemData.IsLoaded()) return;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element element;
    if (fs == nullptr || !fs->Resolve(SystemDataManager::FileId, SystemDataManager::FileIndex, &element)) {
        nn::diag::LogVerbose(0, "kivo: the content lists no system data file %u/%u; starting without it",
                             SystemDataManager::FileId, SystemDataManager::FileIndex);
        return;
    }
    std::string error;
    if (!g_systemData.Read(&error)) {
        nn::diag::LogVerbose(0, "kivo: system data %u/%u: %s; starting without it", SystemDataManager::FileId,
                             SystemDataManager::FileIndex, error.c_str());
        return;
    }
    nn::diag::LogVerbose(1, "kivo: read system data %u/%u", SystemDataManager::FileId, SystemDataManager::FileIndex);
}

} // namespace Kivo::Application
