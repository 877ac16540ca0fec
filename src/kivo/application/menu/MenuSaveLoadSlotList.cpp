#include "kivo/application/menu/MenuSaveLoadSlotList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSupport.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application::MenuSaveLoad {

namespace {

// Summary bytes the list reads.
constexpr u32 SummaryPlayTime = 0, SummarySaveTime = 8, SummaryLevel = 27, SummaryBattle = 30;

bool Listed(const SaveSlotEntry& e) {
    return e.state.load(std::memory_order_acquire) != SaveSlotEntry::Unseen;
}

// A save that carries the battle blocks is not listed; a cleared summary (damaged data) is, so
// that the player sees the slot.
bool BattleSave(const SaveSlotEntry& e) {
    return e.summary[SummaryBattle] != 0 && !IsClearedOrEmpty(e);
}

bool HasThumbnail(const SaveListEntry& row, const SaveSlotEntry& e) {
    return row.kind != SaveListEntry::NewSave && e.state.load(std::memory_order_acquire) == SaveSlotEntry::HasData &&
           !IsClearedOrEmpty(e) && e.thumbnailSize != 0;
}

} // namespace

u8 SaveListSortMode(const SystemSaveData& s) {
    return s.saveLoadData[0];
}

void SetSaveListSortMode(SystemSaveData& s, u8 mode) {
    s.saveLoadData[0] = mode;
}

u32 SaveListOrderCount(const SystemSaveData& s) {
    return std::min<u32>(s.saveSlot, SaveListOrderCapacity);
}

const u8* SaveListOrder(const SystemSaveData& s) {
    return s.saveLoadData + 1;
}

bool IsClearedOrEmpty(const SaveSlotEntry& e) {
    if (e.state.load(std::memory_order_acquire) == SaveSlotEntry::Empty) return true;
    return e.summary[SaveSlotEntry::SummaryLast] == 2 && ks::util::loadLE64(e.summary + SummaryPlayTime) == 0 &&
           ks::util::loadLE64(e.summary + SummarySaveTime) == 0 && e.summary[SummaryLevel] == 0;
}

int FirstFreeSlot(MenuSaveLoadManager& m) {
    for (int slot = 1; slot <= 100; ++slot)
        if (!Listed(*m.Slot(slot))) return slot;
    return -1;
}

u64 SaveSlotList::MonotonicMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return u64(t.tv_sec) * 1000000u + u64(t.tv_nsec) / 1000u;
}

void SaveSlotList::FindFirstSave() {
    firstSaveIndex = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == SaveListEntry::Existing) {
            firstSaveIndex = i32(i);
            return;
        }
}

void SaveSlotList::Build(SaveListMode listMode, MenuSaveLoadManager& m, const SystemSaveData& s) {
    mode = listMode;
    rowsFilled = 0;
    const int freeSlot = FirstFreeSlot(m);
    if (mode == SaveListMode::Transfer)
        initialSlot = 0;
    else if (mode == SaveListMode::Save)
        initialSlot = freeSlot >= 0 ? freeSlot : s.saveMemoryA;
    else
        initialSlot = s.saveMemoryB;

    entries.clear();
    entries.reserve(102);
    if (mode == SaveListMode::Save) {
        if (freeSlot >= 0) entries.push_back({SaveListEntry::NewSave, freeSlot, 1});
        for (int slot = 1; slot <= 100; ++slot) {
            const SaveSlotEntry& e = *m.Slot(slot);
            if (Listed(e) && !BattleSave(e)) entries.push_back({SaveListEntry::Existing, slot});
        }
    } else {
        for (int slot = 0; slot <= 100; ++slot) {
            const SaveSlotEntry& e = *m.Slot(slot);
            if (Listed(e) && !BattleSave(e))
                entries.push_back({slot == 0 ? SaveListEntry::AutoSave : SaveListEntry::Existing, slot});
        }
    }
    FindFirstSave();
    if (initialSlot < 0 && !entries.empty()) initialSlot = entries.front().slot;
    if (firstSaveIndex < 0) return;

    // The kept order first, each slot once; the rest by slot number, then sorted alone.
    std::vector<SaveListEntry> tail(entries.begin() + firstSaveIndex, entries.end());
    std::vector<SaveListEntry> ordered;
    ordered.reserve(tail.size());
    const u8* order = SaveListOrder(s);
    const u32 count = SaveListOrderCount(s);
    for (u32 i = 0; i < count; ++i) {
        const int slot = order[i];
        if (slot > 101) continue;
        auto it = std::find_if(tail.begin(), tail.end(), [slot](const SaveListEntry& e) { return e.slot == slot; });
        if (it == tail.end()) continue;
        ordered.push_back(*it);
        tail.erase(it);
    }
    const size_t kept = ordered.size();
    ordered.insert(ordered.end(), tail.begin(), tail.end()); // tail is already by slot number
    std::copy(ordered.begin(), ordered.end(), entries.begin() + firstSaveIndex);
    if (!tail.empty()) {
        const i32 saved = firstSaveIndex;
        firstSaveIndex = saved + i32(kept);
        Sort(SaveListSortMode(s), m);
        firstSaveIndex = saved;
    }
}

bool SaveSlotList::FillRows(const std::function<void(i32)>& setRows, Clock clock) {
    const u64 start = clock();
    const i32 total = i32(entries.size());
    do {
        const i32 rows = std::min(total, rowsFilled + RowsPerStep);
        if (setRows) setRows(rows);
        rowsFilled = rows;
        if (rows == total) return true;
    } while (clock() - start < FillBudgetMicros);
    return false;
}

void SaveSlotList::Sort(u8 sortMode, MenuSaveLoadManager& m) {
    if (firstSaveIndex < 0 || size_t(firstSaveIndex) >= entries.size()) return;
    auto element = [&m](const SaveListEntry& e) { return SaveSlotSortElement{m.Slot(e.slot), e.slot}; };
    std::sort(entries.begin() + firstSaveIndex, entries.end(), [&](const SaveListEntry& a, const SaveListEntry& b) {
        return sortMode == 1 ? CompareSlotsByIndex(element(a), element(b)) : CompareSlotsByTime(element(a), element(b));
    });
}

void SaveSlotList::RecordOrder(SystemSaveData& s) const {
    u8* order = s.saveLoadData + 1;
    std::fill(order, order + SaveListOrderCapacity, u8(0));
    u32 count = 0;
    if (firstSaveIndex >= 0)
        for (size_t i = size_t(firstSaveIndex); i < entries.size() && count < SaveListOrderCapacity; ++i)
            order[count++] = u8(entries[i].slot);
    s.saveSlot = u16(count);
}

void SaveSlotList::RemoveEntry(int index, MenuSaveLoadManager& m) {
    if (index < 0 || size_t(index) >= entries.size()) return;
    entries.erase(entries.begin() + index);
    if (!entries.empty() && mode == SaveListMode::Save && entries.front().kind != SaveListEntry::NewSave) {
        const int freeSlot = FirstFreeSlot(m);
        if (freeSlot >= 0) entries.insert(entries.begin(), SaveListEntry{SaveListEntry::NewSave, freeSlot, 1});
    }
    for (SaveListEntry& e : entries) {
        e.rowDirty = 1;
        e.thumbShown = 0;
        e.rowDrawn = 0;
    }
    FindFirstSave();
    rowsFilled = std::min(rowsFilled, i32(entries.size()));
}

int SaveSlotList::IndexOfSlot(int slot) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].slot == slot) return i32(i);
    return 0;
}

bool SaveSlotList::RequestThumbnail(int position, MenuSaveLoadManager& m) {
    if (entries.empty() || m.decoder == nullptr || m.thumbnailSlots == nullptr) return true;
    const i32 n = i32(entries.size());
    const SaveListEntry& row = entries[size_t(((position % n) + n) % n)];
    const SaveSlotEntry* e = m.Slot(row.slot);
    if (e == nullptr || !HasThumbnail(row, *e)) return true;
    ThumbnailSlot& t = m.thumbnailSlots[row.slot];
    // A slot saved over while the list is open shows the old picture until it is decoded again.
    if (t.state == ThumbnailSlot::Older) t.state = ThumbnailSlot::Nothing;
    if (t.state != ThumbnailSlot::Nothing) return true;
    bool found = false;
    if (m.decoder->FindDecodeJob(found, row.slot) != nullptr) {
        t.state = ThumbnailSlot::Requested;
        return true;
    }
    return m.decoder->Request(row.slot, e->thumbnail, e->thumbnailSize);
}

void FormatSaveDate(int language, u64 packed, char* out, u32 size) {
    const int day = int(packed >> 17 & 0x1F), month = int(packed >> 22 & 0xF), year = int(packed >> 26);
    switch (language) {
    case 0:
    case 5:
    case 6:
    case 7:
        std::snprintf(out, size, "%d/%02d/%02d", year, month, day);
        return;
    case 1:
        std::snprintf(out, size, "%02d/%02d/%d", month, day, year);
        return;
    case 3:
        std::snprintf(out, size, "%02d.%02d.%d", day, month, year);
        return;
    default:
        std::snprintf(out, size, "%02d/%02d/%d", day, month, year);
        return;
    }
}

void FormatSaveClock(u64 packed, char* out, u32 size) {
    std::snprintf(out, size, "%02d:%02d", int(packed >> 12 & 0x1F), int(packed >> 6 & 0x3F));
}

PlayTime SplitPlayTime(u64 frames) {
    frames = std::min<u64>(frames, 1892159999999ull);
    PlayTime t;
    t.years = frames / 1892160000ull;
    t.days = frames / 5184000ull % 365;
    t.hours = frames / 216000ull % 24;
    t.minutes = frames / 3600ull % 60;
    t.showYears = frames / 1728000ull > 1094;
    t.showDays = t.years != 0 || t.days != 0;
    return t;
}

int ChapterTextId(int chapter) {
    constexpr int Texts[] = {8000, 8189, 8190, 8196, 8191, 8197, 8198, 8192, 8211, 8193};
    return chapter >= 0 && chapter < 10 ? Texts[chapter] : -1;
}

} // namespace Kivo::Application::MenuSaveLoad
