#include "kivo/application/event/EventSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/TextLabel.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "nn/diag/Log.h"
#include "nn/oe/ApplicationServices.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

EventDataManager g_eventDataManager;
u8 g_chapter8Draw = 0;

namespace {

int g_event = 0;

constexpr u32 ReadFlags = 32;
constexpr u32 MultiPartSeparator = 0x86BFA3EF; // EF A3 BF 86 in memory order

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 Le64(const u8* p) { return u64(Le32(p)) | u64(Le32(p + 4)) << 32; }

i32 BlockCount(const u8* pack) { return static_cast<i32>(Le32(pack + 4)); }
u32 BlockOffset(const u8* pack, int i) { return Le32(pack + 8 + 4 * i); }
u32 BlockTag(const u8* pack, int i) { return Le32(pack + 12 + 4 * BlockCount(pack) + 4 * i); }

EventBlock BlockOf(const u8* pack, int i) {
    const u32 at = BlockOffset(pack, i);
    const u32 size = BlockOffset(pack, i + 1) - at;
    return size != 0 ? EventBlock{pack + at, size} : EventBlock{};
}

// A pack's bytes with one zero byte behind them, so that every label ends inside the block.
u8* AllocatePack(u64 size, Ov::Memory::MemorySpaces area) {
    if (size >= 0x7FFFFFFF) return nullptr;
    auto* p = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, area, __FILE__, __LINE__));
    if (p != nullptr) p[size] = 0;
    return p;
}

struct SyncRead {
    Ov::Memory::MemorySpaces area;
    u8* data = nullptr;
    u64 allocated = 0;
    u64 received = 0;
};

void* SyncAllocate(u64 size, void* user) {
    auto* r = static_cast<SyncRead*>(user);
    r->data = AllocatePack(size, r->area);
    r->allocated = r->data != nullptr ? size : 0;
    return r->data;
}

void SyncReceive(void* data, u64 size, void* user) {
    auto* r = static_cast<SyncRead*>(user);
    if (data == r->data && size <= r->allocated) {
        r->received = size;
        r->data[size] = 0;
    }
}

// Reads a file synchronously; null (nothing held) when it cannot be read.
u8* ReadWhole(u16 fileId, u16 index, Ov::Memory::MemorySpaces area, u32* size) {
    SyncRead r{area};
    const bool ok = Kivo::Platform::ReadGameFile({fileId, index, ReadFlags, Kivo::Platform::FormatZip}, SyncAllocate,
                                                 SyncReceive, &r);
    if (!ok || r.received == 0) {
        Ov::Memory::Free(r.data);
        return nullptr;
    }
    *size = static_cast<u32>(r.received);
    return r.data;
}

void Refuse(u16 fileId, u16 index, const std::string& why) {
    nn::diag::LogVerbose(0, "event: event data %u/%u refused: %s", fileId, index, why.c_str());
}

// A chapter's damaged pack with no chapter left to play: the story cannot go on, so the program
// ends with the file and the reason rather than standing still.
[[noreturn]] void RefuseStory(int chapter, u16 index, const std::string& why) {
    nn::diag::LogVerbose(0, "kivo: chapter %d's event data (game file %u/%u) is damaged: %s; the story cannot go on",
                         chapter, EventDataFileId, index, why.c_str());
    nn::oe::host::EndProcessWithStatus(1);
}

// Rows of a text table: 24 bytes each, every label an offset inside the table.
std::string CheckTextTable(EventBlock b, int kind) {
    const std::string name = "text table (kind " + std::to_string(kind) + ")";
    const DataTable t = DataTable::At(b.data, b.size, 0);
    if (!t.present()) return name + " shorter than its header";
    const i64 count = t.Count();
    if (count < 0) return name + " has a negative row count";
    if (count == 0) return {};
    if (t.Stride() != EventTextRowSize) return name + " rows are not " + std::to_string(EventTextRowSize) + " bytes";
    const i64 end = static_cast<i64>(t.Row0Offset()) + count * EventTextRowSize;
    if (t.Row0Offset() < 16 || end > static_cast<i64>(b.size)) return name + " rows run past the block";
    for (i64 r = 0; r < count; ++r) {
        const u8* row = b.data + t.Row0Offset() + r * EventTextRowSize;
        const u64 label = Le64(row + 8);
        if (label >= b.size || std::memchr(b.data + label, 0, b.size - label) == nullptr)
            return name + " row " + std::to_string(r) + ": its label lies outside the table";
    }
    return {};
}

// The checks a chapter pack needs beyond its block table.
std::string CheckChapterPack(const u8* pack) {
    for (int i = 0; i < BlockCount(pack); ++i) {
        const u32 kind = BlockTag(pack, i);
        if (kind != 6 && kind != 7) continue;
        const std::string why = CheckTextTable(BlockOf(pack, i), static_cast<int>(kind));
        if (!why.empty()) return "block " + std::to_string(i) + ": " + why;
    }
    return {};
}

// The relative pointers of common blocks 1 and 6 must name bytes of their block; the table
// readers resolve them against the block when they read them.
std::string CheckCommonPointers(EventBlock b, int slot, std::initializer_list<u32> fields) {
    const DataTable t = DataTable::At(b.data, b.size, 0);
    if (!b || !t.present()) return {};
    // Rows of stride 0 are all row 0: check it once, not a row count's worth of times.
    const i64 count = t.Stride() == 0 ? std::min<i64>(t.Count(), 1) : t.Count();
    for (i64 r = 0; r < count; ++r) {
        const i64 at = static_cast<i64>(t.Row0Offset()) + r * t.Stride();
        for (u32 f : fields) {
            if (at < 0 || at + f + 8 > static_cast<i64>(b.size))
                return "block " + std::to_string(slot) + " row " + std::to_string(r) + " runs past the block";
            if (Le64(b.data + at + f) >= b.size)
                return "block " + std::to_string(slot) + " row " + std::to_string(r) + ": a pointer leaves the block";
        }
    }
    return {};
}

const char* PackText(const char* label) {
    if (g_textManager == nullptr) return label;
    const char* text = g_textManager->GetText(label);
    return text != nullptr ? text : label;
}

} // namespace

std::string CheckEventDataPack(const u8* data, u64 size, bool tags) {
    if (data == nullptr || size < 8) return "shorter than its header";
    const i64 n = static_cast<i32>(Le32(data + 4));
    // A pack holds at least one block; a count that reads 0 or below is damage.
    if (n <= 0) return "its block count reads " + std::to_string(n);
    const u64 header = 8 + 4 * static_cast<u64>(n + 1) + (tags ? 4 * static_cast<u64>(n) : 0);
    if (header > size) return "the table of " + std::to_string(n) + " blocks runs past the end";
    u32 previous = static_cast<u32>(header);
    for (i64 i = 0; i <= n; ++i) {
        const u32 at = Le32(data + 8 + 4 * i);
        if (at < previous || at > size)
            return "block " + std::to_string(i < n ? i : n - 1) + ": offset " + std::to_string(at) +
                   " outside the file of " + std::to_string(size) + " bytes";
        previous = at;
    }
    return {};
}

// Common data --------------------------------------------------------------------------------

void EventDataManager::FreeCommon() {
    Ov::Memory::Free(commonData);
    commonData = nullptr;
    for (EventBlock& b : commonBlocks)
        b = {};
}

void EventDataManager::LoadCommonData() {
    FreeCommon();
    u32 size = 0;
    u8* data = ReadWhole(EventDataFileId, CommonEventIndex, Ov::Memory::MS_STAGE, &size);
    if (data == nullptr) {
        nn::diag::LogVerbose(0, "event: common event data %u/%u could not be read", EventDataFileId,
                             CommonEventIndex);
        return;
    }
    std::string why = CheckEventDataPack(data, size, false);
    int n = why.empty() ? BlockCount(data) : 0;
    if (n > CommonEventBlockCount) {
        nn::diag::LogVerbose(0, "event: common event data holds %d blocks; those past %d are ignored", n,
                             CommonEventBlockCount);
        n = CommonEventBlockCount;
    }
    EventBlock blocks[CommonEventBlockCount];
    for (int i = 0; i < n; ++i)
        blocks[i] = BlockOf(data, i);
    if (why.empty()) why = CheckCommonPointers(blocks[1], 1, {8, 16});
    if (why.empty()) why = CheckCommonPointers(blocks[6], 6, {0});
    if (!why.empty()) {
        Refuse(EventDataFileId, CommonEventIndex, why);
        Ov::Memory::Free(data);
        return;
    }
    commonData = data;
    for (int i = 0; i < CommonEventBlockCount; ++i)
        commonBlocks[i] = blocks[i];
    nn::diag::LogVerbose(1, "event: common event data loaded (%d blocks)", n);
}

void EventDataManager::Release() {
    FreeCommon();
    UnloadChapter();
    UnloadStage();
}

// Chapter data -------------------------------------------------------------------------------

namespace {

// One asynchronous chapter read: what it allocated and received. It lives until its
// completion; a read that a later load or an unload superseded is only marked, and its
// completion frees what it brought, since the file layer may still be writing into it.
struct ChapterRead {
    u8* data = nullptr;
    u64 allocated = 0;
    std::atomic<u64> received{0};
    int chapter = 0;
    bool superseded = false;
};
ChapterRead* g_chapterRead = nullptr;

void SupersedeChapterRead() {
    if (g_chapterRead != nullptr) g_chapterRead->superseded = true;
    g_chapterRead = nullptr;
}

} // namespace

namespace {

// The chapter's flag scripts and progress table are read in place: they are bound while the
// chapter's data is held, and forgotten with it.
void BindChapterData(const EventDataManager& m) {
    const EventBlock table = m.ChapterBlock(1);
    g_eventProgress.SetChapterTable({table.data, table.size});
    FlagScriptSystem& f = g_flagScriptSystem;
    f.Keyed(0).Unbind();
    f.Indexed(0).Unbind();
    const EventBlock keyed = m.ChapterBlock(3), indexed = m.ChapterBlock(2);
    f.BindPair0(keyed.data, keyed.size, indexed.data, indexed.size);
}

void ForgetChapterData() {
    EventProgress& p = g_eventProgress;
    if (p.current.data == p.chapter.data) p.current = {};
    p.chapter = {};
    g_flagScriptSystem.Keyed(0).Unbind();
    g_flagScriptSystem.Indexed(0).Unbind();
}

} // namespace

void EventDataManager::UnloadChapter() {
    SupersedeChapterRead();
    if (chapterData != nullptr) ForgetChapterData();
    for (EventBlock& b : chapterBlocks)
        b = {};
    if (textCache != nullptr) {
        for (char*& t : textCache->ring) {
            Ov::Memory::Free(t);
            t = nullptr;
        }
        delete textCache;
        textCache = nullptr;
    }
    Ov::Memory::Free(chapterData);
    chapterData = nullptr;
    chapterDataSize = 0;
    currentChapter = 0;
    chapterLoaded = 0;
}

bool EventDataManager::TakeChapter(u8* data, u32 size, int chapter) {
    const u16 index = static_cast<u16>(chapter + 9);
    std::string why = CheckEventDataPack(data, size, true);
    if (why.empty()) why = CheckChapterPack(data);
    if (!why.empty()) {
        Refuse(EventDataFileId, index, why);
        Ov::Memory::Free(data);
        return false;
    }
    if (textCache == nullptr) textCache = new EventTextCache;
    chapterData = data;
    chapterDataSize = size;
    currentChapter = static_cast<i8>(chapter);
    for (int i = 0; i < BlockCount(data); ++i) {
        const u32 kind = BlockTag(data, i);
        if (kind >= 1 && kind <= ChapterBlockKinds) chapterBlocks[kind - 1] = BlockOf(data, i);
    }
    IndexTexts(chapterBlocks[5]);
    IndexTexts(chapterBlocks[6]);
    BindChapterData(*this);
    chapterLoaded = 1;
    nn::diag::LogVerbose(1, "event: chapter %d event data loaded (%d blocks)", chapter, BlockCount(data));
    return true;
}

void EventDataManager::IndexTexts(EventBlock b) {
    if (!b) return;
    const DataTable t = DataTable::At(b.data, b.size, 0);
    for (i32 r = 0; r < t.Count(); ++r) {
        const u8* row = b.data + t.Row0Offset() + r * EventTextRowSize;
        const u16 id = u16(row[0] | row[1] << 8);
        const i16 alternative = static_cast<i16>(row[16] | row[17] << 8);
        if (alternative >= 1)
            textCache->alternativeIndex[static_cast<u16>(alternative)] = row;
        else
            textCache->mainIndex.emplace(id, row);
    }
}

void EventDataManager::LoadChapter(int chapter, bool async) {
    if (!async && currentChapter == chapter) return;
    const u16 index = static_cast<u16>(chapter + 9);
    if (!async) {
        u32 size = 0;
        u8* data = ReadWhole(EventDataFileId, index, Ov::Memory::MS_STAGE, &size);
        if (data == nullptr) {
            nn::diag::LogVerbose(0, "event: chapter %d event data %u/%u could not be read", chapter, EventDataFileId,
                                 index);
            UnloadChapter();
            return;
        }
        std::string why = CheckEventDataPack(data, size, true);
        if (why.empty()) why = CheckChapterPack(data);
        if (!why.empty()) {
            // The chapter that was loaded stays; without one the story cannot go on.
            Refuse(EventDataFileId, index, why);
            Ov::Memory::Free(data);
            if (chapterLoaded == 0) RefuseStory(chapter, index, why);
            return;
        }
        UnloadChapter();
        TakeChapter(data, size, chapter);
        return;
    }
    UnloadChapter();
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileDesc* request = fs != nullptr ? fs->Read(EventDataFileId, index, ReadFlags) : nullptr;
    if (request == nullptr) {
        // No request: nothing records the chapter, so a later load tries again.
        nn::diag::LogVerbose(0, "event: chapter %d event data %u/%u: no file request", chapter, EventDataFileId, index);
        return;
    }
    auto* read = new ChapterRead;
    read->chapter = chapter;
    g_chapterRead = read;
    currentChapter = static_cast<i8>(chapter);
    textCache = new EventTextCache;
    request->SetCallback(&EventDataManager::OnChapterLoaded, read);
    request->Setup(
        [read](unsigned long size) -> void* {
            read->data = AllocatePack(size, Ov::Memory::MS_STAGE);
            read->allocated = read->data != nullptr ? size : 0;
            return read->data;
        },
        [read](void* data, unsigned long size) {
            if (data == read->data && size <= read->allocated) read->received.store(size);
        },
        Kivo::Platform::FormatZip);
}

void EventDataManager::OnChapterLoaded(Kivo::Platform::FileDesc* request, void* user) {
    auto* read = static_cast<ChapterRead*>(user);
    EventDataManager& m = g_eventDataManager;
    if (request != nullptr) request->Release();
    const u64 received = read->received.load();
    u8* data = read->data;
    const int chapter = read->chapter;
    const bool superseded = read->superseded;
    if (g_chapterRead == read) g_chapterRead = nullptr;
    delete read;
    if (superseded || m.chapterData != nullptr) {
        Ov::Memory::Free(data);
        return;
    }
    if (data == nullptr || received == 0) {
        Ov::Memory::Free(data);
        // Nothing stays recorded, so the chapter can be asked for again.
        nn::diag::LogVerbose(0, "event: chapter %d event data never arrived", chapter);
        m.UnloadChapter();
        return;
    }
    data[received] = 0;
    std::string why = CheckEventDataPack(data, received, true);
    if (why.empty()) why = CheckChapterPack(data);
    if (!m.TakeChapter(data, static_cast<u32>(received), chapter)) {
        m.UnloadChapter();
        RefuseStory(chapter, static_cast<u16>(chapter + 9), why);
    }
}

// Stage data ---------------------------------------------------------------------------------

namespace {
void SupersedeStageRead();
}

void EventDataManager::UnloadStage() {
    SupersedeStageRead();
    // The banks play from the stage data's images.
    UnloadStageBanks();
    stageMainBlock = {};
    for (const u8*& l : stepResourceLists)
        l = nullptr;
    if (stageLoad.received != nullptr && stageLoad.received != stageData) Ov::Memory::Free(stageLoad.received);
    stageLoad.owner = nullptr;
    stageLoad.received = nullptr;
    stageLoad.receivedSize = 0;
    stageLoad.stageBlockId = stageLoad.stageFileIndex = 0;
    stageLoad.chapter = 0;
    stageLoad.requested = 0;
    stageLoad.loaded.store(0, std::memory_order_release);
    Ov::Memory::Free(stageData);
    stageData = nullptr;
    stageDataSize = 0;
}

namespace {

// One asynchronous stage read, kept until its completion as the chapter reads are.
struct StageRead {
    u8* data = nullptr;
    u64 allocated = 0;
    std::atomic<u64> received{0};
    bool superseded = false;
};
StageRead* g_stageRead = nullptr;

void SupersedeStageRead() {
    if (g_stageRead != nullptr) g_stageRead->superseded = true;
    g_stageRead = nullptr;
}

// The completion of an asynchronous stage read: its bytes go to the stage load record, whose
// installation is the synchronous one's.
void OnStageReadDone(Kivo::Platform::FileDesc* request, void* user) {
    auto* read = static_cast<StageRead*>(user);
    if (request != nullptr) request->Release();
    const u64 received = read->received.load();
    u8* data = read->data;
    const bool superseded = read->superseded;
    if (g_stageRead == read) g_stageRead = nullptr;
    delete read;
    if (superseded) {
        Ov::Memory::Free(data);
        return;
    }
    EventDataManager::StageLoadRecord& s = g_eventDataManager.stageLoad;
    if (data != nullptr && received != 0) {
        data[received] = 0;
        s.owner = &g_eventDataManager;
        s.received = data;
        s.receivedSize = static_cast<u32>(received);
    } else {
        Ov::Memory::Free(data);
    }
    EventDataManager::OnStageLoaded(nullptr, &s);
}

} // namespace

bool EventDataManager::LoadStage(const EVENT_PROGRESS_DATA* record, int chapter, bool async) {
    if (record == nullptr) return false;
    StageLoadRecord& s = stageLoad;
    if (s.requested && s.chapter == chapter && s.stageFileIndex == record->stageNumber &&
        s.stageBlockId == record->stageBlockId)
        return false;
    UnloadStage();
    const u16 fileId = static_cast<u16>(EventDataFileId + chapter);
    const u16 index = record->stageNumber;
    if (!async) {
        SyncRead r{Ov::Memory::MS_EVENT};
        const bool ok = Kivo::Platform::ReadGameFile({fileId, index, ReadFlags, Kivo::Platform::FormatZip},
                                                     SyncAllocate, SyncReceive, &r);
        if (!ok || r.received == 0) {
            Ov::Memory::Free(r.data);
            nn::diag::LogVerbose(0, "event: stage event data %u/%u could not be read", fileId, index);
            return true;
        }
        s.chapter = static_cast<u8>(chapter);
        s.stageFileIndex = index;
        s.stageBlockId = record->stageBlockId;
        s.requested = 1;
        s.owner = this;
        s.received = r.data;
        s.receivedSize = static_cast<u32>(r.received);
        OnStageLoaded(nullptr, &s);
        return true;
    }
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileDesc* request = fs != nullptr ? fs->Read(fileId, index, ReadFlags) : nullptr;
    if (request == nullptr) {
        nn::diag::LogVerbose(0, "event: stage event data %u/%u: no file request", fileId, index);
        return true;
    }
    s.chapter = static_cast<u8>(chapter);
    s.stageFileIndex = index;
    s.stageBlockId = record->stageBlockId;
    s.requested = 1;
    auto* read = new StageRead;
    g_stageRead = read;
    request->SetCallback(OnStageReadDone, read);
    request->Setup(
        [read](unsigned long size) -> void* {
            read->data = AllocatePack(size, Ov::Memory::MS_EVENT);
            read->allocated = read->data != nullptr ? size : 0;
            return read->data;
        },
        [read](void* data, unsigned long size) {
            if (data == read->data && size <= read->allocated) read->received.store(size);
        },
        Kivo::Platform::FormatZip);
    return true;
}

void EventDataManager::OnStageLoaded(Kivo::Platform::FileDesc* request, void* user) {
    auto* s = static_cast<StageLoadRecord*>(user);
    EventDataManager& m = g_eventDataManager;
    if (request != nullptr) request->Release();
    const u16 fileId = static_cast<u16>(EventDataFileId + s->chapter);
    std::string why;
    if (s->owner == nullptr || s->received == nullptr || s->receivedSize == 0)
        why = "the data never arrived";
    else
        why = CheckEventDataPack(s->received, s->receivedSize, true);
    if (!why.empty()) {
        Refuse(fileId, s->stageFileIndex, why);
        // Nothing stays recorded, so the same stage can be asked for again.
        m.UnloadStage();
        return;
    }
    m.stageData = s->received;
    m.stageDataSize = s->receivedSize;
    s->received = nullptr;
    i32 size = 0;
    const void* main = m.GetStageBlock(6, s->stageBlockId, &size);
    m.stageMainBlock = {static_cast<const u8*>(main), static_cast<u32>(size)};
    s->loaded.store(1, std::memory_order_release);
    nn::diag::LogVerbose(1, "event: stage event data %u/%u loaded", fileId, s->stageFileIndex);
}

const void* EventDataManager::GetStageBlock(int kind, int id, i32* size) const {
    if (size != nullptr) *size = 0;
    if (stageData == nullptr || BlockCount(stageData) <= 0) return nullptr;
    static constexpr u32 kBases[9] = {0, 0x8000, 0x10000, 0x11000, 0x12000, 0x50000, 0xA000, 0xD000, 0x13000};
    const u32 base = kind >= 0 && kind <= 8 ? kBases[kind] : 0;
    for (int i = 0; i < BlockCount(stageData); ++i) {
        if (BlockTag(stageData, i) - base != static_cast<u32>(id)) continue;
        const EventBlock b = BlockOf(stageData, i);
        if (size != nullptr) *size = static_cast<i32>(b.size);
        return b.data;
    }
    return nullptr;
}

// Texts --------------------------------------------------------------------------------------

const u8* EventDataManager::FindTextRow(u16 id, bool alternative) const {
    if (textCache == nullptr || !chapterBlocks[5]) return nullptr;
    if (alternative) {
        const auto a = textCache->alternativeIndex.find(id);
        if (a != textCache->alternativeIndex.end()) return a->second;
    }
    const auto m = textCache->mainIndex.find(id);
    return m != textCache->mainIndex.end() ? m->second : nullptr;
}

namespace {

// The text table holding `row`, and how many rows from it to the table's end.
EventBlock TableOf(const EventDataManager& m, const u8* row, i64* rowsLeft) {
    for (int kind = 6; kind <= 7; ++kind) {
        const EventBlock b = m.ChapterBlock(kind);
        if (!b || row < b.data || row >= b.data + b.size) continue;
        const DataTable t = DataTable::At(b.data, b.size, 0);
        const i64 index = (row - (b.data + t.Row0Offset())) / EventTextRowSize;
        *rowsLeft = t.Count() - index;
        return b;
    }
    *rowsLeft = 0;
    return {};
}

const char* LabelOf(EventBlock table, const u8* row) { return reinterpret_cast<const char*>(table.data + Le64(row + 8)); }

} // namespace

const char* EventDataManager::GetText(u16 id, bool alternative, i16* labelIds0, i16* labelIds1) {
    if (textCache == nullptr || !chapterBlocks[5]) return nullptr;
    if (alternative) {
        const auto a = textCache->alternativeIndex.find(id);
        if (a != textCache->alternativeIndex.end()) {
            i64 left = 0;
            const EventBlock table = TableOf(*this, a->second, &left);
            return PackText(LabelOf(table, a->second));
        }
    }
    const auto found = textCache->mainIndex.find(id);
    if (found == textCache->mainIndex.end()) return nullptr;
    const u8* row = found->second;
    i64 left = 0;
    const EventBlock table = TableOf(*this, row, &left);
    i64 parts = row[4];
    if (parts < 2) {
        const char* label = LabelOf(table, row);
        if (labelIds0 != nullptr) labelIds0[0] = static_cast<i16>(ParseTextLabel(label, 0));
        if (labelIds1 != nullptr) labelIds1[0] = static_cast<i16>(ParseTextLabel(label, 1));
        return PackText(label);
    }
    // A multi-part text takes no rows past its table's end.
    if (parts > left) parts = left;
    u64 length = 0;
    for (i64 j = 0; j < parts; ++j)
        length += std::strlen(PackText(LabelOf(table, row + j * EventTextRowSize))) + (j > 0 ? 4 : 0);
    char*& slot = textCache->ring[textCache->ringPosition];
    Ov::Memory::Free(slot);
    slot = static_cast<char*>(Ov::Memory::Allocate(length + 1, 16, Ov::Memory::MS_TEXT, __FILE__, __LINE__));
    if (slot == nullptr) return nullptr;
    std::memset(slot, 0, length + 1);
    char* out = slot;
    for (i64 j = 0; j < parts; ++j) {
        const char* label = LabelOf(table, row + j * EventTextRowSize);
        if (j > 0) {
            std::memcpy(out, &MultiPartSeparator, 4);
            out += 4;
        }
        const char* text = PackText(label);
        const u64 n = std::strlen(text);
        std::memcpy(out, text, n);
        out += n;
        if (labelIds0 != nullptr) labelIds0[j] = static_cast<i16>(ParseTextLabel(label, 0));
        if (labelIds1 != nullptr) labelIds1[j] = static_cast<i16>(ParseTextLabel(label, 1));
    }
    char* composed = slot;
    textCache->ringPosition = static_cast<u8>((textCache->ringPosition + 1) % EventTextRingSize);
    return composed;
}

u16 EventDataManager::GetTextValue(u16 id, bool alternative) const {
    const u8* row = FindTextRow(id, alternative);
    return row != nullptr ? u16(row[2] | row[3] << 8) : 0;
}

const char* GetEventText(u16 id) {
    return g_eventDataManager.GetText(id, true, nullptr, nullptr);
}

// Chapter switch and reset -------------------------------------------------------------------

bool ChangeChapter(int chapter) {
    using namespace StoryField;
    const int current = Byte(Chapter);
    if (chapter == current) {
        if (current != 0) return false;
        chapter = 1;
    }
    SetWord(StageNumber, 0);
    SetByte(MapParameter, 0);
    EventDataManager& m = g_eventDataManager;
    m.LoadChapter(chapter, false);
    SetByte(Chapter, static_cast<u8>(chapter));
    g_chapter8Draw = chapter == 8 ? 1 : 0;
    // The chapter table and flag-script pair 0 were bound when the chapter's data came in.
    return true;
}

int GetCurrentChapter() {
    return StoryField::Byte(StoryField::Chapter);
}

void ResetEventData() {
    EventDataManager& m = g_eventDataManager;
    m.Release();
    m.LoadCommonData();
    FlagScriptSystem& f = g_flagScriptSystem;
    f.Reset();
    const EventBlock b[] = {m.CommonBlock(8), m.CommonBlock(7), m.CommonBlock(12),
                            m.CommonBlock(11), m.CommonBlock(17), m.CommonBlock(16)};
    f.BindPair1(b[0].data, b[0].size, b[1].data, b[1].size);
    f.BindPair2(b[2].data, b[2].size, b[3].data, b[3].size);
    f.BindPair3(b[4].data, b[4].size, b[5].data, b[5].size);
    // The world map runs its flag scripts once the common ones are bound.
    g_eventSystemBytes.flagScriptReady = b[0].data != nullptr ? 1 : 0;
    ResetEventProgress();
}

namespace {
int g_newGameStartStep = -1;
} // namespace

void SetNewGameStartStep(int step) {
    g_newGameStartStep = step;
}

// A new game starts as if its first step had been picked on the world map.
void SetCurrentEventNumbers(int chapter, int event) {
    if (chapter == 1 && event == 1 && g_newGameStartStep > 0) event = g_newGameStartStep;
    ChangeChapter(chapter);
    g_event = event;
    g_eventFlow.pendingChapter = chapter;
    g_eventFlow.pendingStepId = event;
    g_eventFlow.worldMapReturn = 1;
    StoryField::SetByte(StoryField::WorldMapReturn, 1);
    nn::diag::LogVerbose(1, "event: story starts at chapter %d, step %d", chapter, event);
}

bool TakeStageStep(int chapter, int step) {
    if (step <= 0 || g_eventProgress.FindStep(step) == nullptr) return false;
    g_eventFlow.pendingChapter = chapter;
    g_eventFlow.pendingStepId = step;
    nn::diag::LogVerbose(1, "event: the stage start takes step %d (chapter %d)", step, chapter);
    return true;
}

int GetCurrentEventNumber() {
    return g_event;
}

} // namespace Kivo::Application
