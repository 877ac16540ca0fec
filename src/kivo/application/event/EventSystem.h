#pragma once
// The event data: the common event data (file 900/20, kept from one game-state reset to the
// next), the current chapter's data (900/chapter + 9) and the current stage's (900 +
// chapter/the stage file index of a progress record). All three are event data packs:
//   +4 i32 block count n, +8 u32 offsets[n + 1] (block i runs from offset i to offset i + 1),
//   then, in chapter and stage packs, u32 tags[n].
// Every pack is checked against its size before it is kept; a damaged one is refused with a
// log line naming the file and the fault, and what was loaded stays.
#include <atomic>
#include <string>
#include <unordered_map>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application {

struct EVENT_PROGRESS_DATA;

constexpr int CommonEventBlockCount = 20;
constexpr int ChapterBlockKinds = 7;
constexpr int StepResourceListTypes = 6;
constexpr u16 EventDataFileId = 900;
constexpr u16 CommonEventIndex = 20;
constexpr int EventTextRowSize = 24;
constexpr int EventTextRingSize = 8;

// A block of a loaded pack, with its size.
struct EventBlock {
    const u8* data = nullptr;
    u32 size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Why a pack was refused; empty when it is sound. `tags` asks for the tag list behind the
// offsets.
std::string CheckEventDataPack(const u8* data, u64 size, bool tags);

struct EventTextCache {
    char* ring[EventTextRingSize] = {};
    u8 ringPosition = 0;
    std::unordered_map<u16, const u8*> mainIndex;
    std::unordered_map<u16, const u8*> alternativeIndex;
    EventTextCache() {
        mainIndex.max_load_factor(1.0f);
        alternativeIndex.max_load_factor(1.0f);
    }
};

struct EventDataManager {
    u8* chapterData = nullptr;
    u8* stageData = nullptr;
    u8* commonData = nullptr;
    EventBlock commonBlocks[CommonEventBlockCount];
    EventBlock chapterBlocks[ChapterBlockKinds]; // kind k in slot k - 1
    EventBlock stageMainBlock;
    const u8* stepResourceLists[StepResourceListTypes] = {};
    struct StageLoadRecord {
        EventDataManager* owner = nullptr;
        u8* received = nullptr;
        u32 receivedSize = 0;
        u16 stageBlockId = 0;
        u16 stageFileIndex = 0;
        u8 chapter = 0;
        // Set once a request exists: the ids above name a load made or under way.
        u8 requested = 0;
        std::atomic<u8> loaded{0};
    } stageLoad;
    i8 currentChapter = 0;
    EventTextCache* textCache = nullptr;
    u8 chapterLoaded = 0;
    u32 chapterDataSize = 0;
    u32 stageDataSize = 0;

    EventDataManager() = default;
    EventDataManager(const EventDataManager&) = delete;
    EventDataManager& operator=(const EventDataManager&) = delete;
    // At exit the memory areas may be gone: only the cache's own maps are handed back.
    ~EventDataManager() { delete textCache; }

    // Reads 900/20 synchronously into the common slots (blocks past 20 are ignored with a log
    // line). A damaged or missing file leaves the slots empty.
    void LoadCommonData();
    void Release();
    // Async reloads even the current chapter; a synchronous load of the current chapter does
    // nothing.
    void LoadChapter(int chapter, bool async);
    static void OnChapterLoaded(Kivo::Platform::FileDesc* request, void* manager);
    void UnloadChapter();
    // False when that stage (chapter, file index, block id) is loaded or loading.
    bool LoadStage(const EVENT_PROGRESS_DATA* record, int chapter, bool async);
    static void OnStageLoaded(Kivo::Platform::FileDesc* request, void* record);
    void UnloadStage();
    bool IsChapterLoaded() const { return chapterLoaded != 0; }
    bool IsStageLoaded() const { return stageLoad.loaded.load(std::memory_order_acquire) != 0; }

    const void* GetStageBlock(int kind, int id, i32* size) const;
    const char* GetText(u16 id, bool alternative, i16* labelIds0, i16* labelIds1);
    u16 GetTextValue(u16 id, bool alternative) const;

    EventBlock CommonBlock(int slot) const {
        return slot >= 0 && slot < CommonEventBlockCount ? commonBlocks[slot] : EventBlock{};
    }
    // A common block read as a table; absent when the block is.
    DataTable CommonTable(int slot) const {
        const EventBlock b = CommonBlock(slot);
        return DataTable::At(b.data, b.size, 0);
    }
    EventBlock ChapterBlock(int kind) const {
        return kind >= 1 && kind <= ChapterBlockKinds ? chapterBlocks[kind - 1] : EventBlock{};
    }

private:
    void FreeCommon();
    bool TakeChapter(u8* data, u32 size, int chapter);
    void IndexTexts(EventBlock table);
    const u8* FindTextRow(u16 id, bool alternative) const;
};
extern EventDataManager g_eventDataManager;

// The event system's bytes the world map reads and writes: the flag-script-ready byte and the
// three other readiness bytes, coming back from the encyclopedia, the overview and area moves
// pending, battle preparation, a travel pending, and the current stage word.
struct EventSystemBytes {
    u8 flagScriptReady = 0;
    u8 readiness[3] = {};
    u8 backFromEncyclopedia = 0;
    u8 overviewMovePending = 0;
    u8 areaMovePending = 0;
    u8 battlePreparation = 0;
    u8 travelPending = 0;
    u16 currentStage = 0;
    // The stage's random record: the seed its battle variant rolls from, and the wall-clock
    // time the stage was left for.
    u32 stageSeed = 0;
    u32 stageTime[2] = {};
    // The variant the world map rolled for the stage's battle: 1, or 2 for its alternative.
    u16 stageBattleVariant = 0;
};
inline EventSystemBytes g_eventSystemBytes;

// The game-state reset's part: the manager cleared (its data released), the common data read
// and flag-script pairs 1-3 bound from it.
void ResetEventData();

// Unless the chapter is current (0 while 0 is current loads chapter 1): loads its data, binds
// flag-script pair 0 and stores the chapter in the story position. False when it was current.
bool ChangeChapter(int chapter);
// A time travel from the encyclopedia's chart: the story point becomes the pending step of the
// current chapter, the story's pending replay is dropped, the travel request is raised and the
// chapter is switched to; the story starts there again once the encyclopedia has closed.
void StartTimeTravel(u16 storyPoint);
int GetCurrentChapter();
// The game-wide byte that draws one extra layer while chapter 8 is current.
extern u8 g_chapter8Draw;

const char* GetEventText(u16 id);

// The event system's current chapter and event numbers.
void SetCurrentEventNumbers(int chapter, int event);
// A debug start: a new game's first chapter begins at `step` instead of step 1 (step < 1: step 1).
void SetNewGameStartStep(int step);
int GetCurrentEventNumber();
// The stage start's side of the world map's pick: a step the chapter's table holds becomes the
// step the next step start enters (as a mode B pick does). False, and nothing changes, for step
// 0 or a step the table lacks.
bool TakeStageStep(int chapter, int step);

} // namespace Kivo::Application
