#pragma once
// The save/load window's slot list, as data: which slots are listed in save, load and transfer
// mode and in which order, the rows filled ten at a time within a frame budget, the order kept
// in the system save data, removal with the new-save entry coming back, thumbnail requests
// around the rows, and the texts a row shows for a slot's date and play time.
#include <functional>
#include <string>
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

// The panes of one list row (by name hash) that the row's drawing sets.
namespace RowPane {
inline constexpr u32 MainButton = 0x083E6FECu, DeleteButton = 0xB7076D5Fu, TextGroup = 0xFA642904u;
inline constexpr u32 Image = 0x1DB87A14u, Number = 0xFA005713u, NoNumber = 0x825CCBC4u, Chapter = 0x8D076785u;
inline constexpr u32 Description = 0x4523801Eu, Subtitle = 0xDB4715BDu, Blank = 0xAC40252Bu, ClassName = 0xC531E0E5u;
inline constexpr u32 LevelFrame = 0x35497491u, Level = 0xD2F15996u, DateFrame = 0x3224B088u, Date = 0x4F5344CDu;
inline constexpr u32 Time = 0x3854745Bu, Years = 0x146A4828u, YearsLabel = 0x636D78BEu, Days = 0xD65A1577u;
inline constexpr u32 DaysLabel = 0xB236D073u, Hours = 0x2B3F81C9u, Minutes = 0xC25C24FCu, AutoMark = 0xCBEA68D7u;
inline constexpr u32 NewerMark = 0x9406837Au, VariableMark = 0x259AA252u, NewSaveLabel = 0x6400BCA7u;
inline constexpr u32 Empty1 = 0xAB534A9Bu, Empty2 = 0x8A0EDD8Bu, Empty3 = 0xFD09ED1Du;
// Every pane a row's drawing hides first (the buttons and the text group stay).
inline constexpr u32 Drawn[] = {Image,        Number,       NoNumber,  Chapter,   Description, Subtitle, Blank,
                                ClassName,    LevelFrame,   Level,     DateFrame, Date,        Time,     Years,
                                YearsLabel,   Days,         DaysLabel, Hours,     Minutes,     AutoMark, NewerMark,
                                VariableMark, NewSaveLabel, Empty1,    Empty2,    Empty3};
} // namespace RowPane

// What one row shows: the panes shown (every other drawn pane hidden) and the text panes'
// texts; `deleteButton` -1 leaves the delete button as it is, else 0 hidden or 1 shown.
struct RowView {
    struct Text {
        u32 pane = 0;
        std::string text;
    };
    std::vector<u32> shown;
    std::vector<Text> texts;
    i32 deleteButton = -1;

    bool Shows(u32 pane) const;
    // The pane's text; null when the row gives it none.
    const char* TextOf(u32 pane) const;
};

struct RowSettings {
    int language = 0;
    bool variable3715 = false; // the game variable the new-save row's mark shows
    SaveListMode mode = SaveListMode::Load;
    bool pointerMode = false;
};
// The row of `entry` over its slot record (the menu texts through the text entries).
RowView DescribeRow(const SaveListEntry& entry, const SaveSlotEntry& slot, const RowSettings& settings);

class SaveSlotList {
public:
    static constexpr i32 RowsPerStep = 10;
    static constexpr u64 FillBudgetMicros = 10000;
    using Clock = u64 (*)();
    // Microseconds of the system tick (with one game step per display frame it stands still
    // within a step, so a step fills every row).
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
    // List positions `first` to `end - 1` (modulo the entry count): with `redraw`, rows below
    // `rowsFilled` marked dirty are drawn through `drawRow`; each asks for its thumbnail until
    // one request is refused. True when a row was drawn.
    bool RequestRows(int first, int end, bool redraw, MenuSaveLoadManager& m,
                     const std::function<void(int index)>& drawRow);
    // One frame's work around the visible rows `firstVisible`..`lastVisible` (-1 unknown): the
    // slots in `refreshSlots`, four rows from the first, then alternately below and above six
    // rows each way (each way draws at most two rows), one more thumbnail while the decoder is
    // idle, and the first dirty row when nothing else was drawn. True when a row was drawn.
    bool UpdateVisibleRows(int firstVisible, int lastVisible, MenuSaveLoadManager& m, bool decoderIdle,
                           const std::function<void(int index)>& drawRow);

    SaveListMode mode = SaveListMode::Load;
    std::vector<SaveListEntry> entries;
    i32 firstSaveIndex = -1;
    i32 initialSlot = -1;
    i32 rowsFilled = 0;
    // Slots whose rows get their thumbnails asked for each frame (the page around the cursor
    // while a re-sort is pending).
    std::vector<i32> refreshSlots;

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
