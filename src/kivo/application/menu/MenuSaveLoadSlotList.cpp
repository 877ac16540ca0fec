#include "kivo/application/menu/MenuSaveLoadSlotList.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSupport.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "ks/util/LittleEndian.h"
#include "nn/os/Tick.h"

namespace Kivo::Application::MenuSaveLoad {

namespace {

// Summary bytes the list reads.
constexpr u32 SummaryPlayTime = 0, SummarySaveTime = 8, SummarySubtitle = 20, SummaryDescription = 22,
              SummaryClass = 24, SummaryChapter = 26, SummaryLevel = 27, SummarySubtitleOn = 28,
              SummaryVariableMark = 29, SummaryBattle = 30;
constexpr int YearsLabelText = 8383, DaysLabelText = 8319;
// Rows asked for around the visible ones: four from the first, then six each way.
constexpr int FirstRows = 4, RowsEachWay = 6, RowsDrawnEachWay = 2;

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
    return u64(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetMicroSeconds());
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

bool SaveSlotList::RequestRows(int first, int end, bool redraw, MenuSaveLoadManager& m,
                               const std::function<void(int)>& drawRow) {
    if (entries.empty()) return false;
    const i32 n = i32(entries.size());
    bool drawn = false, refused = false;
    for (int position = first; position < end; ++position) {
        const int index = ((position % n) + n) % n;
        SaveListEntry& row = entries[size_t(index)];
        if (redraw && index < rowsFilled && row.rowDirty != 0) {
            row.rowDirty = 0;
            if (drawRow) drawRow(index);
            drawn = true;
        }
        if (!refused && !RequestThumbnail(index, m)) refused = true;
    }
    return drawn;
}

bool SaveSlotList::UpdateVisibleRows(int first, int last, MenuSaveLoadManager& m, bool decoderIdle,
                                     const std::function<void(int)>& drawRow) {
    if (entries.empty()) return false;
    for (size_t i = 0; i < refreshSlots.size() && i < 32; ++i)
        for (size_t e = 0; e < entries.size(); ++e)
            if (entries[e].slot == refreshSlots[i]) {
                (void)RequestRows(int(e), int(e) + 1, false, m, drawRow);
                break;
            }
    bool drawn = false;
    if (first >= 0) drawn = RequestRows(first, first + FirstRows, true, m, drawRow);
    int down = 0, up = 0;
    for (int k = 0; k < RowsEachWay; ++k) {
        if (last >= 0 && RequestRows(last + k, last + k + 1, down < RowsDrawnEachWay, m, drawRow)) {
            ++down;
            drawn = true;
        }
        // Upwards no further than the row before the first, which is the list's last.
        const int above = first - 1 - k;
        if (first >= 0 && above >= -1 && RequestRows(above, above + 1, up < RowsDrawnEachWay, m, drawRow)) {
            ++up;
            drawn = true;
        }
    }
    // With the decoder idle, the first row still without its picture; one new decode a frame.
    if (decoderIdle && m.thumbnailSlots != nullptr)
        for (size_t i = 0; i < entries.size(); ++i) {
            const SaveSlotEntry* e = m.Slot(entries[i].slot);
            if (e == nullptr || !HasThumbnail(entries[i], *e)) continue;
            const ThumbnailSlot& t = m.thumbnailSlots[entries[i].slot];
            if (t.state != ThumbnailSlot::Nothing) continue;
            (void)RequestRows(int(i), int(i) + 1, false, m, drawRow);
            if (t.state != ThumbnailSlot::Requested) break;
        }
    if (!drawn)
        for (i32 i = 0; i < rowsFilled && size_t(i) < entries.size(); ++i)
            if (entries[size_t(i)].rowDirty != 0) {
                entries[size_t(i)].rowDirty = 0;
                if (drawRow) drawRow(i);
                drawn = true;
                break;
            }
    return drawn;
}

bool RowView::Shows(u32 pane) const {
    return std::find(shown.begin(), shown.end(), pane) != shown.end();
}

const char* RowView::TextOf(u32 pane) const {
    for (const Text& t : texts)
        if (t.pane == pane) return t.text.c_str();
    return nullptr;
}

RowView DescribeRow(const SaveListEntry& entry, const SaveSlotEntry& slot, const RowSettings& settings) {
    RowView v;
    auto show = [&v](u32 pane) { v.shown.push_back(pane); };
    auto text = [&v, &show](u32 pane, std::string t) {
        show(pane);
        v.texts.push_back({pane, std::move(t)});
    };
    auto menuText = [](int id) -> std::string {
        const char* t = id >= 0 ? GetMenuTextEntry(id) : nullptr;
        return t != nullptr ? t : "";
    };
    char buffer[32];
    if (entry.slot >= 1 && entry.slot <= 100) {
        std::snprintf(buffer, sizeof buffer, "%d", entry.slot);
        text(RowPane::Number, buffer);
    } else {
        show(RowPane::NoNumber);
    }
    if (settings.mode == SaveListMode::Transfer)
        v.deleteButton = 0;
    else
        v.deleteButton = settings.pointerMode && entry.kind != SaveListEntry::NewSave ? 1 : 0;

    if (entry.kind == SaveListEntry::NewSave) {
        show(RowPane::NewSaveLabel);
        show(RowPane::Image);
        if (settings.variable3715) show(RowPane::VariableMark);
        return v;
    }
    if (IsClearedOrEmpty(slot)) {
        show(RowPane::Empty1);
        show(RowPane::Empty2);
        show(RowPane::Empty3);
        return v;
    }
    const u8* s = slot.summary;
    text(RowPane::Chapter, menuText(ChapterTextId(s[SummaryChapter])));
    text(RowPane::Description, menuText(ks::util::loadLE16(s + SummaryDescription)));
    text(RowPane::Subtitle, s[SummarySubtitleOn] != 0 ? menuText(ks::util::loadLE16(s + SummarySubtitle)) : "");
    text(RowPane::Blank, "");
    const char* className = GetClassNameText(ks::util::loadLE16(s + SummaryClass));
    text(RowPane::ClassName, className != nullptr ? className : "");
    show(RowPane::LevelFrame);
    std::snprintf(buffer, sizeof buffer, "%2d", int(s[SummaryLevel]));
    text(RowPane::Level, buffer);
    show(RowPane::DateFrame);
    const u64 saved = ks::util::loadLE64(s + SummarySaveTime);
    FormatSaveDate(settings.language, saved, buffer, sizeof buffer);
    text(RowPane::Date, buffer);
    FormatSaveClock(saved, buffer, sizeof buffer);
    text(RowPane::Time, buffer);
    const PlayTime played = SplitPlayTime(ks::util::loadLE64(s + SummaryPlayTime));
    auto number = [&buffer](u64 n) {
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(n));
        return std::string(buffer);
    };
    text(RowPane::Years, played.showYears ? number(played.years) : "");
    text(RowPane::YearsLabel, played.showYears ? menuText(YearsLabelText) : "");
    text(RowPane::Days, played.showDays ? number(played.days) : "");
    text(RowPane::DaysLabel, played.showDays ? menuText(DaysLabelText) : "");
    text(RowPane::Hours, number(played.hours));
    text(RowPane::Minutes, number(played.minutes));
    if (entry.kind == SaveListEntry::AutoSave) show(RowPane::AutoMark);
    if (slot.FormatVersion() > NewestLoadableVersion) show(RowPane::NewerMark);
    if (s[SummaryVariableMark] != 0) show(RowPane::VariableMark);
    return v;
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
