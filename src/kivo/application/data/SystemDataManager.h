#pragma once
// System data: game resource 300, index 0, kept for the whole run. Its header holds u32
// offsets of its sub-tables, each from the start of the data.
#include <string>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/LoadedBlock.h"

namespace Kivo::Application {

class SystemDataManager {
public:
    // Header bytes that hold the offsets of the sub-tables read by the game core.
    static constexpr u32 ConditionalValueTableAt = 8;
    static constexpr u32 ConditionTableAt = 12;
    static constexpr u32 AliasTableAt = 44;
    // Header words 2-6 locate sections 0-4, word 7 section 5, words 8-13 sections 6-11.
    static constexpr u32 FirstSectionWord = 2;
    static constexpr u32 LastSectionWord = 13;
    static constexpr u32 HeaderSize = 4 * (LastSectionWord + 1);
    static constexpr u32 SectionPointerCount = 12;
    static constexpr u32 Section5Word = 7;
    static constexpr u32 OverlaySizeWord = 9;
    static constexpr u32 IconCodeWord = 12;
    static constexpr u32 GlyphCodeWord = 13;
    static constexpr u16 FileId = 300;
    static constexpr u16 FileIndex = 0;

    SystemDataManager() = default;
    SystemDataManager(const SystemDataManager&) = delete;
    SystemDataManager& operator=(const SystemDataManager&) = delete;

    // The receive callback of the resource 300 read: keeps a copy of the bytes (area
    // "STAGE"). False, with nothing held, when the header does not fit or the area is full.
    bool Load(const void* bytes, u64 size);
    // Reads file 300/0 through the game file layer into the held block. False, with nothing held
    // and the reason in `error`, when the read fails or the header does not fit.
    bool Read(std::string* error);
    void Release();
    // A synchronous read of a system file through the game file layer into a block of the
    // "STAGE" area (plus a zero byte), which the caller frees with Ov::Memory::Free; null when
    // the file cannot be read. The flag has no effect.
    static u8* ReadFile(int fileId, int index, bool flag, u64* size);
    bool IsLoaded() const { return !block_.empty(); }
    const u8* Data() const { return block_.data(); }

    // The sub-table whose offset stands at header byte `at`; absent when unloaded or out of
    // the data.
    DataTable SubTable(u32 at) const;

    // The twelve published sections: sections 0-4 (words 2-6), an empty sixth, then the
    // sections at words 8-13. A section whose offset or rows lie outside the pack is empty.
    const DataTable& SectionPointer(u32 index) const;
    // The section at header word 2-13 as published (word 7 is section 5).
    DataTable Section(u32 word) const;
    const DataTable& Section5() const { return section5_; }
    // The address fields the loader resolves: field +0 of a section 0 row, fields +16 and +24
    // (which = 0, 1) of a section 5 row (from the section plus its word at +12) and the four
    // label fields of an alias row; null when the field or its target lies outside the pack.
    const u8* Section0Address(i64 row) const;
    const u8* Section5Address(i64 row, int which) const;
    // Rows of the published sections and how many of them have an address field outside the
    // pack (reported at load).
    u32 PublishedSections() const;
    DataTable ConditionalValueTable() const { return Section(ConditionalValueTableAt / 4); }
    DataTable ConditionTable() const { return Section(ConditionTableAt / 4); }
    // Rows of four 64-bit offsets from the table start: the label to replace, then the
    // replacement for platform variants 1, 2 and 3 (read with DataRow::Label).
    DataTable AliasTable() const { return Section(AliasTableAt / 4); }
    // The movie sound-cue table: row `movie` holds the cue with the voice setting off, then
    // on. 0 (no cue) for a row the table does not hold.
    static constexpr u32 MovieSoundCueTableAt = 40;
    i32 MovieSoundCue(u32 movie, bool voiceOn) const;
    // The achievement table: header word 18, behind the sections, so a header of words 0-13
    // only (its first section at byte 56) has none.
    static constexpr u32 AchievementTableAt = 72;
    DataTable AchievementTable() const;

private:
    // Checks every section offset and the address fields of sections 0, 5 and the alias
    // table against the pack; logs what it leaves empty.
    void PublishSections();

    LoadedBlock block_;
    DataTable sections_[SectionPointerCount];
    DataTable section5_;
};

// File 800/256, kept for the whole run: a keyed pack {u32 word, i32 count n, u32 offset[n + 1],
// u32 entry id[n]} whose entry 0 is its first table; the table of a value id is the entry with
// the id x 100 + 101.
class SmallSystemTable {
public:
    static constexpr u16 FileId = 800;
    static constexpr u16 FileIndex = 256;

    bool IsLoaded() const { return data_ != nullptr; }
    // Takes the buffer ReadFile returned (freed by Release); false, holding nothing, when it is
    // not a keyed pack whose entries lie inside it.
    bool Adopt(u8* data, u64 size);
    void Release();
    u32 EntryCount() const { return count_; }
    DataTable FirstTable() const { return first_; }
    // The entry whose id is `entryId`; absent when none.
    DataTable FindEntry(u32 entryId) const;
    // The table other readers find for a value id (id x 100 + 101).
    DataTable FindTableOf(i32 id) const { return FindEntry(static_cast<u32>(id * 100 + 101)); }

private:
    u8* data_ = nullptr;
    u64 size_ = 0;
    u32 count_ = 0;
    DataTable first_;
};

extern SmallSystemTable g_smallSystemTable;

// Start-up: loads file 800/256 once; content without it starts without the table.
void LoadSmallSystemTable();
void ReleaseSmallSystemTable();

extern SystemDataManager g_systemData;

// Frees the held system data.
void ReleaseSystemData();

// Start-up: reads the system data pack once; does nothing while one is held. Content that does
// not list the file starts without it (conditions and label aliases then read as unset), and a
// damaged pack is reported and not kept.
void LoadSystemDataPack();

} // namespace Kivo::Application
