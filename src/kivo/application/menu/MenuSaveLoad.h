#pragma once
// The save/load manager's slot records and the save/load menus as the game main and the game
// frame use them.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"

namespace Kivo::Application {

namespace MenuSaveLoad {
class MenuSaveLoadThumbnail;
class MenuSaveLoadThumbnailDecoder;
class MenuSaveLoadWindow;
struct ThumbnailSlot;
} // namespace MenuSaveLoad

// The display record of one save slot (0 auto-save, 1-100 the player's, 101 suspend save).
struct SaveSlotEntry {
    enum : u32 { Unseen = 0, Listed = 1, HasData = 2, Empty = 3 };
    static constexpr u32 SummarySize = 32;
    // Summary offsets (the save header's bytes 4-35).
    enum : u32 { SummaryVersion = 16, SummaryBroken = 30, SummaryLast = 31 };

    std::atomic<u32> state{Unseen};
    u8 summary[SummarySize] = {};
    u64 timeValue = 0;
    int slotIndex = -1;
    u8* thumbnail = nullptr;
    u32 thumbnailSize = 0;

    u32 FormatVersion() const;
    // Summary and time cleared, the last summary byte 2, no thumbnail data.
    void Clear();
};

struct SaveSlotTable {
    static constexpr u32 SlotCount = 102;
    static constexpr u32 ThumbnailBytes = 102400;

    // Clears the entries and allocates the thumbnail memory (area 18); without room the
    // entries have no thumbnail memory.
    SaveSlotTable();
    ~SaveSlotTable();
    SaveSlotTable(const SaveSlotTable&) = delete;
    SaveSlotTable& operator=(const SaveSlotTable&) = delete;

    SaveSlotEntry entries[SlotCount];
    u8* thumbnails = nullptr;
};

// The slot information that travels with each game save (E5 in its stored form).
struct SaveSlotInfo {
    static constexpr u32 StoredSize = 530;
    static constexpr u32 Version = 0x01000022;

    u8 flags[16] = {};
    u16 leadingValue = 0;
    u16 secondValue = 0;
    u8 profileBytes[400] = {};
    u8 profileByte = 0;
    char playerName[64] = {};
    char nameRecord[64] = {};
    u8 language = 0;
    u64 flagStoreValue = 0;

    // Cleared, the current language, both names the given default player name (empty for null).
    void Reset(const char* defaultPlayerName);
    // As above with the game data's default player name (empty without the game data).
    void Reset();
    void ResetBody() { Reset(); }
    // The 530-byte stored form into `out` (at least StoredSize bytes).
    void Write(u8* out) const;
};

class MenuSaveLoadManager {
public:
    // The slot tables, the thumbnail decoder and the 102 thumbnail textures.
    MenuSaveLoadManager();
    ~MenuSaveLoadManager();
    MenuSaveLoadManager(const MenuSaveLoadManager&) = delete;
    MenuSaveLoadManager& operator=(const MenuSaveLoadManager&) = delete;

    // Clears slot `slot`'s record and fills it from a save header (40 bytes) and a thumbnail
    // of at most 102,400 bytes; state 2 with a header, 3 without. A header of an unknown version
    // or without its end word leaves the summary cleared with the broken byte set.
    void StoreSlotData(int slot, const void* header, u32 headerSize, const void* thumbnail, u32 thumbnailSize);
    // The format version a save header carries; 0 for one StoreSlotData would take as damaged.
    static u32 HeaderFormatVersion(const void* header, u32 headerSize);
    // Merges a stored slot information into the current one (main thread): nothing for an
    // unknown version or without the end word; otherwise the flags OR-ed, the larger leading
    // value, the flag-store value taken. False when nothing was merged.
    bool ReadSlotInfo(const void* data, u32 size);
    // From any thread (the listing's per-slot step runs on a save-IO worker): keeps a copy of a
    // slot's stored slot information until the main thread merges it.
    void HandOverSlotInfo(const void* data, u32 size);
    // Main thread: merges what the listing handed over, in the order it arrived.
    void MergeListedSlotInfo();
    // The current slot information with everything handed over so far merged (main thread).
    SaveSlotInfo& CurrentSlotInfo() {
        MergeListedSlotInfo();
        return slotInfo;
    }
    // Clears a slot's record after its save was deleted (state 0).
    void ClearSlot(int slot);
    // Every record cleared, state 0, its slot index set.
    void ResetSlots();
    SaveSlotEntry* Slot(int slot) {
        return slot >= 0 && slot < int(SaveSlotTable::SlotCount) ? &slots.entries[slot] : nullptr;
    }

    // Open types of the save/load window.
    enum : int { OpenLoad = 0, OpenSave = 1, OpenSaveAlt = 2, OpenSaveBlack = 3, OpenTransfer = 4 };
    // Creates the save/load window and opens it under the menu root (a window already open is
    // destroyed first). False when the type is unknown, transfer (not offered on this host) or
    // the window could not be made.
    bool Open(int type, bool fromTitle, int value);
    // 0 no window (a closed one is destroyed here), 1 working, 2 cancelled, 3 done, 4 closing.
    int Poll();
    // Ends the window (destroyed with `destroy`, else closed with its fade) and the capture;
    // the decoder takes no more requests (running decodes are not waited for) and the shown
    // thumbnails are let go.
    void Close(bool destroy);

    MenuSaveLoad::MenuSaveLoadWindow* window = nullptr;

    std::unique_ptr<MenuSaveLoad::MenuSaveLoadThumbnail> thumbnail;
    std::unique_ptr<MenuSaveLoad::MenuSaveLoadThumbnailDecoder> decoder;
    std::unique_ptr<MenuSaveLoad::ThumbnailSlot[]> thumbnailSlots;
    bool thumbnailsLoaded = false;
    SaveSlotTable slots;
    SaveSlotTable secondSlots;

private:
    SaveSlotInfo slotInfo;
    // Slot information copies waiting for the main thread, StoredSize bytes each.
    std::mutex handOverMutex;
    std::vector<u8> handedOver;
    std::atomic<u32> handedOverCount{0};
};

class ContinueWindow;
class SystemWindow;

// The continue window of the title, when one is open.
struct MenuSaveLoadContinueManager {
    ContinueWindow* window = nullptr;
};

struct MenuSaveLoadErrorManager {
    u32 pending = 0;
    u32 resultCode = 6;
    u64 resultDetail = 0;
    u32 resultKind = 2;
    u32 shown = 0;
    u8 enabled = 1;
    u32 other[4] = {};
};

class SuspendSaveWindow;

// The system menus' suspend save window, when one is open.
struct MenuSaveLoadSuspendManager {
    SuspendSaveWindow* window = nullptr;
};

class AutoSaveWindow;

// The world map's auto-save window, when one is open.
struct MenuSaveLoadAutoManager {
    AutoSaveWindow* window = nullptr;
};

// The start-up system load and the system save windows of the title.
struct MenuSaveLoadSystemManager {
    // Both windows destroyed, a new system load window opened; the error reporter is off.
    void OpenLoad();
    // A system save window opened (the load window stays until Update).
    void OpenSave();
    // Once a save window exists the load window goes, so that the title polls the save window.
    void Update();
    // Both windows destroyed; the error reporter is on again.
    void Close();
    // The window the title polls for `finished`: the save window when there is one.
    SystemWindow* Current() const;

    SystemWindow* loadWindow = nullptr;
    SystemWindow* saveWindow = nullptr;
};

struct MenuSaveLoadResource {
    u64 words[8] = {};
};

extern MenuSaveLoadManager* g_menuSaveLoadManager;
// The game's teardown step: the manager closed with its window destroyed, then freed and the
// pointer cleared; nothing without a manager.
void DestroyMenuSaveLoadManager();
extern MenuSaveLoadContinueManager* g_menuSaveLoadContinueManager;
extern MenuSaveLoadErrorManager* g_menuSaveLoadErrorManager;
extern MenuSaveLoadSuspendManager* g_menuSaveLoadSuspendManager;
extern MenuSaveLoadAutoManager* g_menuSaveLoadAutoManager;
extern MenuSaveLoadSystemManager* g_menuSaveLoadSystemManager;
extern MenuSaveLoadResource* g_menuSaveLoadResource;

// The program-wide save/load error reporter, run each frame of the error mode: a failure the
// game loop handed over (`pending`) is shown on the save/load dialog, then the player is asked
// whether to retry; once answered the failure is taken off the request record, so that the
// next one is reported again.
class MenuSaveLoadErrorWindow {
public:
    enum : i32 { Idle = 0, Notice = 1, NoticeShown = 2, Question = 3, Asked = 4 };
    static void Run(MenuSaveLoadErrorManager* manager);
    static bool IsClosed();
    static inline i32 phase = Idle;
    static inline bool closed = true;
};

// The system save/load windows of the system menus.
struct MenuSaveLoadSystem {
    static void Release() { ++releaseCount; }
    static inline u32 releaseCount = 0;
};

// Releases the organize and shop windows.
void ReleaseOrganizeShopWindows();
// Releases the battle result menus.
void ReleaseBattleResultMenus();
// The battle result sequences and the game-over records, put back by the game-state reset;
// both come with the battle result menus.
void ResetBattleResultSequences();
void ResetGameOverRecords();
// The menu framework's windows.
void ReleaseMenuFrameworkWindows();
// Stops the menu background picture effect.
void StopBgPictureFx();

} // namespace Kivo::Application
