#pragma once
// The save/load window's slot list, as data: which slots are listed in save, load and transfer
// mode and in which order, the rows filled ten at a time within a frame budget, the order kept
// in the system save data, removal with the new-save entry coming back, thumbnail requests
// around the rows, and the texts a row shows for a slot's date and play time.
#include <functional>
#include <vector>

#include "common/Types.h"

namespace Kivo::Application {
struct SaveSlotEntry;
struct SystemSaveData;
class MenuSaveLoadManager;
} // namespace Kivo::Application

namespace Kivo::Application::MenuSaveLoad {

class MenuSaveLoadThumbnailDecoder;
struct ThumbnailSlot;

enum class SaveListMode : u8 { Save, Load, Transfer };

struct SaveListEntry {
    enum : i32 { NewSave = 0, AutoSave = 1, Existing = 3 };
    i32 kind = Existing;
    i32 slot = 0;
    u8 justSaved = 0; // the row shows the image just captured instead of the slot's texture
    u8 rowDirty = 0;
    u8 thumbShown = 0;
    u8 rowDrawn = 0;
};

// Where the system save data keeps the list's sort mode (1 by slot number, else newest first),
// the kept order and its length.
constexpr u32 SaveListOrderCapacity = 256;
u8 SaveListSortMode(const SystemSaveData& s);
void SetSaveListSortMode(SystemSaveData& s, u8 mode);
// The stored length, at most 256 whatever the file says.
u32 SaveListOrderCount(const SystemSaveData& s);
const u8* SaveListOrder(const SystemSaveData& s);

// State 3, or a cleared summary (last byte 2, no play time, save time or level).
bool IsClearedOrEmpty(const SaveSlotEntry& e);
// The lowest of slots 1-100 not yet looked at; -1 when all are used.
int FirstFreeSlot(MenuSaveLoadManager& m);

class SaveSlotList {
public:
    static constexpr i32 RowsPerStep = 10;
    static constexpr u64 FillBudgetMicros = 10000;
    using Clock = u64 (*)();
    // Microseconds of the monotonic clock.
    static u64 MonotonicMicros();

    // The entries of `mode` with the kept order restored, `firstSaveIndex` and `initialSlot`.
    void Build(SaveListMode mode, MenuSaveLoadManager& m, const SystemSaveData& s);
    // Adds ten rows at a time (`setRows` gets the new row count) while less than the budget
    // has passed since the call began; true once every entry has its row.
    bool FillRows(const std::function<void(i32)>& setRows, Clock clock = MonotonicMicros);
    // The saves from `firstSaveIndex` on, by slot number (mode 1) or newest first.
    void Sort(u8 sortMode, MenuSaveLoadManager& m);
    // The slots of the saves, in list order, become the kept order.
    void RecordOrder(SystemSaveData& s) const;
    // Takes entry `index` out; in save mode the new-save entry comes back at the front when a
    // numbered slot is free again. Every entry is then drawn afresh.
    void RemoveEntry(int index, MenuSaveLoadManager& m);
    // The list index of `slot`, 0 when it is not listed.
    int IndexOfSlot(int slot) const;
    // Thumbnail request for list position `position` (taken modulo the entry count): a slot
    // with a thumbnail whose texture shows nothing is marked waiting when the decoder holds its
    // record, else its decode is asked for. False when the decoder refused (the caller asks no
    // more this frame).
    bool RequestThumbnail(int position, MenuSaveLoadManager& m);

    SaveListMode mode = SaveListMode::Load;
    std::vector<SaveListEntry> entries;
    i32 firstSaveIndex = -1;
    i32 initialSlot = -1;
    i32 rowsFilled = 0;

private:
    void FindFirstSave();
};

// A save time's date as the text language writes it, and its "%02d:%02d" time.
void FormatSaveDate(int language, u64 packedTime, char* out, u32 size);
void FormatSaveClock(u64 packedTime, char* out, u32 size);

// Play time in frames of 1/60 s as the row shows it.
struct PlayTime {
    u64 years = 0, days = 0, hours = 0, minutes = 0;
    bool showYears = false; // the years and their label
    bool showDays = false;  // the days and their label
};
PlayTime SplitPlayTime(u64 frames);

// The menu text of a chapter index (0-9); -1 above.
int ChapterTextId(int chapter);

} // namespace Kivo::Application::MenuSaveLoad
