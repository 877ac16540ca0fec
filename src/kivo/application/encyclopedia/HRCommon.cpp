#include "kivo/application/encyclopedia/HRCommon.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FormatText.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/worldmap/WorldmapObject.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::HadrelReport {

std::atomic<HRCommon*> HRCommon::resident{nullptr};

namespace {

constexpr u32 ReadFlags = 32;
constexpr u32 MainHeaderBytes = 0x20C;
constexpr u32 TextHeaderBytes = 0x28;

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 Le32(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24; }
i32 LeI32(const u8* p) { return static_cast<i32>(Le32(p)); }
u64 Read64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Write64(u8* p, u64 v) { std::memcpy(p, &v, sizeof v); }
void Write16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// Header byte -> table, main file.
struct HeaderSlot {
    u32 at;
    int table;
};
constexpr HeaderSlot MainSlots[] = {
    {0x08, HRCommon::LabelTable}, {0x0c, 18}, {0x10, 19}, {0x14, 24}, {0x18, 34}, {0x20, 35}, {0x1c, 36},
    {0x24, 25}, {0x2c, 26}, {0x28, 27}, {0x30, 21}, {0x34, 5}, {0x38, 1}, {0x3c, 0}, {0x40, 2},
    {0x44, 4}, {0x48, 3}, {0x4c, 6}, {0x50, 7}, {0x54, 8}, {0x58, 14}, {0x5c, 10}, {0x60, 9},
    {0x64, 11}, {0x68, 13}, {0x6c, 12}, {0x70, 15}, {0x74, 16}, {0x78, 17},
};
constexpr HeaderSlot TextSlots[] = {
    {0x08, 29}, {0x0c, 28}, {0x10, 30}, {0x14, 32}, {0x18, 31}, {0x1c, 20}, {0x20, 23}, {0x24, 22},
};

// A table whose header or rows do not fit the file is left out (its readers see no rows).
// Condition code (tables 0-17) has a block header of its own: only its head is checked here,
// the interpreter checks the rest.
HRCommon::Table TableAt(u8* data, u64 size, u32 headerAt, int file, bool rows = true) {
    HRCommon::Table t;
    const u32 offset = Le32(data + headerAt);
    if (offset == 0) return t;
    if (static_cast<u64>(offset) + 16 > size) {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/%d: the table of header word 0x%x lies past the end", file, headerAt);
        return t;
    }
    const u8* head = data + offset;
    const u64 count = Le32(head + 4);
    const i64 first = LeI32(head + 8), stride = LeI32(head + 12);
    const u64 space = size - offset;
    const bool fits = !rows || count == 0 || (first >= 0 && stride >= 0 &&
                                    static_cast<u64>(first) + (count - 1) * static_cast<u64>(stride) < space);
    if (!fits) {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/%d: the table of header word 0x%x has %llu rows, more than it holds",
                             file, headerAt, static_cast<unsigned long long>(count));
        return t;
    }
    t.base = head;
    t.space = space;
    return t;
}

// A block the header names (a picture, sprite data): its offset when it lies inside the file.
u32 BlockAt(const u8* data, u64 size, u32 headerAt, int file) {
    const u32 offset = Le32(data + headerAt);
    if (offset == 0) return 0;
    if (offset >= size) {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/%d: the block of header word 0x%x lies past the end", file, headerAt);
        return 0;
    }
    return offset;
}

// List number -> slot of the entry lists, -1 for none.
int ListSlot(int list) {
    switch (list) {
    case 2: return 0;
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    case 8: return 4;
    default: return -1;
    }
}

// The condition code of a list: one block per entry row, from entry 15 of its indexed block
// when that has cases.
void PrepareConditions(FlagScriptContext& c, const HRCommon::Table& code) {
    c = FlagScriptContext{};
    if (code.base == nullptr) return;
    c.data = code.base;
    c.size = code.space > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(code.space);
    c.position = 0;
    if (code.space < 0x48 || Le16(code.base + 4) <= 15) return;
    const u32 entry = Le32(code.base + 0x44);
    if (static_cast<u64>(entry) + 2 <= code.space && Le16(code.base + entry) != 0) c.position = static_cast<i32>(entry + 2);
}

// The pages' flag scripts: a keyed block whose key list and entry offsets must fit the file.
bool KeyedBlockFits(const u8* block, u64 space) {
    FlagScriptContext probe;
    return BindKeyedContext(probe, block, static_cast<u32>(std::min<u64>(space, 0xFFFFFFFFu)));
}

u32 NextCondition(FlagScriptContext& c) {
    if (c.data == nullptr) return 0;
    c.position += 2;
    return FlagScriptStep(c, 15);
}

std::atomic<u64> g_mainReceived{0};
std::atomic<u64> g_textReceived{0};
u8 g_mainRequested = 0;
u8 g_textRequested = 0;

void OnRead(Kivo::Platform::FileDesc* desc, void* user, bool text) {
    const bool failed = desc != nullptr && (desc->state.load() & Kivo::Platform::FileFailed) != 0;
    if (desc != nullptr) desc->Release();
    auto* h = static_cast<HRCommon*>(user);
    const u64 received = (text ? g_textReceived : g_mainReceived).load();
    u8* data = text ? h->textData : h->mainData;
    if (failed || data == nullptr || received == 0) {
        // Counted as in, with no tables: its readers see empty lists instead of waiting for ever,
        // and the next load tries again.
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/%d could not be read; its tables are empty", text ? 1 : 0);
        Ov::Memory::Free(data);
        (text ? h->textData : h->mainData) = nullptr;
        (text ? h->textSize : h->mainSize) = 0;
        (text ? g_textRequested : g_mainRequested) = 0;
        h->loadedCount.fetch_add(1);
        h->pendingCount.fetch_sub(1);
        return;
    }
    data[received] = 0;
    if (text)
        h->ParseText(data, received);
    else
        h->ParseMain(data, received);
}

void OnMainRead(Kivo::Platform::FileDesc* desc, void* user) { OnRead(desc, user, false); }
void OnTextRead(Kivo::Platform::FileDesc* desc, void* user) { OnRead(desc, user, true); }

} // namespace

u32 HRTable::RowCount() const {
    if (base == nullptr) return 0;
    // Only the rows that lie inside the file count; rows are named by 16-bit numbers.
    u64 n = Le32(base + 4);
    const i64 first = LeI32(base + 8), stride = LeI32(base + 12);
    if (first < 0 || static_cast<u64>(first) >= space) return 0;
    if (stride > 0) n = std::min<u64>(n, (space - static_cast<u64>(first)) / static_cast<u64>(stride));
    return static_cast<u32>(std::min<u64>(n, 0x10000));
}

u8* HRTable::Row(u32 row, u32 bytes) const {
    if (base == nullptr || row >= RowCount()) return nullptr;
    const i64 at = static_cast<i64>(LeI32(base + 8)) + static_cast<i64>(row) * LeI32(base + 12);
    if (at < 0 || static_cast<u64>(at) + bytes > space) return nullptr;
    return const_cast<u8*>(base) + at;
}

HRCommon::PictureIndices HRCommon::FindPicture(u16 id) const {
    if (id != 0 && id == lastPictureId) return lastPicture;
    PictureIndices found;
    bool matched = false;
    const int language = std::clamp(GetLanguage(), 0, 7);
    for (int g = 0; g < 5 && !matched; ++g) {
        const Table& t = tables[37 + 8 * g + language];
        if (t.base == nullptr || t.space < 4) continue;
        // {count, count x {id, localized index, shared index}}, cut to the records in the file.
        const u64 n = std::min<u64>(Le32(t.base), (t.space - 4) / 12);
        for (u64 i = 0; i < n; ++i) {
            const u8* r = t.base + 4 + 12 * i;
            if (Le32(r) != id) continue;
            found.localized = Le32(r + 4);
            found.shared = Le32(r + 8);
            matched = true;
            break;
        }
    }
    lastPictureId = id;
    lastPicture = found;
    return found;
}

HRCommon* HRCommon::Create() {
    HRCommon* h = Get();
    if (h != nullptr) return h;
    h = new HRCommon;
    h->lists[0].seenBitBase = 3520;
    h->lists[1].seenBitBase = 3776;
    h->lists[2].seenBitBase = 4032;
    h->lists[3].seenBitBase = 4288;
    h->lists[4].seenBitBase = 4416;
    for (int i = 0; i < 5; ++i) h->lists[i].seenBitCount = i < 2 ? 256 : 128;
    g_mainRequested = g_textRequested = 0;
    for (Platform::CacheSlot& slot : h->cacheSlots)
        if (!slot.Init(CacheArea, CacheEntries, CacheEntryBytes, 1))
            nn::diag::LogVerbose(0, "encyclopedia: no room for a picture cache");
    resident.store(h, std::memory_order_release);
    return h;
}

HRCommon::~HRCommon() {
    for (MenuDynamicTexture& holder : holders) holder.Release();
    for (PicturePanel& panel : panels) panel.Reset();
    for (Platform::CacheSlot& slot : cacheSlots) slot.Release();
    Ov::Memory::Free(mainData);
    Ov::Memory::Free(textData);
    Ov::Memory::Free(workBlock);
    delete[] referenceCounts;
}

void HRCommon::Release() {
    HRCommon* h = Get();
    if (h == nullptr) return;
    // The completions run in the file layer's update, so the wait drives it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((h = Get()) != nullptr && h->pendingCount.load() > 0) {
        if (std::chrono::steady_clock::now() > until) {
            // A read that never ends still owns its buffer: the object stays for the next user.
            nn::diag::LogVerbose(0, "encyclopedia: shared data still loading; it is kept");
            return;
        }
        if (Kivo::Platform::g_fileSystem != nullptr) Kivo::Platform::g_fileSystem->Update();
        if (h->pendingCount.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Platform::CacheSlot::ReleaseSleepMs));
    }
    if (h == nullptr) return;
    resident.store(nullptr, std::memory_order_release);
    delete h;
}

void HRCommon::StartRead(u16 index, bool text) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileDesc* request = fs != nullptr ? fs->Read(FileId, index, ReadFlags) : nullptr;
    // No request free: nothing is recorded, so the next call tries again.
    if (request == nullptr) return;
    (text ? g_textRequested : g_mainRequested) = 1;
    (text ? g_textReceived : g_mainReceived).store(0);
    pendingCount.fetch_add(1);
    request->SetCallback(text ? OnTextRead : OnMainRead, this);
    request->Setup(
        [this, text](unsigned long size) -> void* {
            u8* p = static_cast<u8*>(Ov::Memory::Allocate(static_cast<u64>(size) + 1, 16,
                                                         text ? Ov::Memory::MS_BG : Ov::Memory::MS_RING, __FILE__, __LINE__));
            (text ? textData : mainData) = p;
            (text ? textSize : mainSize) = p != nullptr ? size : 0;
            return p;
        },
        [this, text](void* data, unsigned long size) {
            if (data == (text ? textData : mainData) && size <= (text ? textSize : mainSize))
                (text ? g_textReceived : g_mainReceived).store(size);
        },
        Kivo::Platform::FormatZip);
}

void HRCommon::AssetLoad() {
    if (mainData != nullptr || g_mainRequested != 0) return;
    StartRead(0, false);
}

void HRCommon::TextAssetLoad() {
    if (textData != nullptr || g_textRequested != 0) return;
    StartRead(1, true);
}

void HRCommon::ClearRowMap() {
    rowMap[0] = 0;
    for (int i = 1; i < MaxIds; ++i) rowMap[i] = NoRow;
}

void HRCommon::MapRows(const Table& texts, int slots, bool menuText) {
    const u32 n = texts.RowCount();
    for (u32 r = 1; r < n; ++r) {
        u8* row = texts.Row(r, 8 + 8 * static_cast<u32>(slots));
        if (row == nullptr) break;
        for (int s = 0; s < slots; ++s) {
            u8* slot = row + 8 + 8 * s;
            const u64 v = Read64(slot);
            // An offset outside the file reads as no text.
            Write64(slot, v != 0 && v < texts.space ? reinterpret_cast<u64>(texts.base + v) : 0);
        }
        if (menuText) Write64(row + 8, reinterpret_cast<u64>(GetMenuTextEntry(Le16(row + 2))));
        const u16 id = Le16(row);
        if (id < MaxIds) rowMap[id] = static_cast<u16>(r);
    }
}

void HRCommon::ReplaceIds(const Table& table) {
    const u32 n = table.RowCount();
    for (u32 r = 1; r < n; ++r) {
        u8* row = table.Row(r, 4);
        if (row == nullptr) break;
        const u16 id = Le16(row + 2);
        Write16(row + 2, id < MaxIds ? rowMap[id] : NoRow);
    }
}

void HRCommon::SetFlagScripts(const u8* data, u64 size) {
    flagScripts = nullptr;
    flagScriptsSize = 0;
    const u32 at = BlockAt(data, size, 0x7c, 0);
    if (at == 0) return;
    if (!KeyedBlockFits(data + at, size - at)) {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/0: the flag scripts of header word 0x7c do not fit; none run");
        return;
    }
    flagScripts = data + at;
    flagScriptsSize = static_cast<u32>(std::min<u64>(size - at, 0xFFFFFFFFu));
}

bool HRCommon::RunFlagScript(int kind, int key) const {
    if (flagScripts == nullptr || kind < 0 || kind > 8 || key < 0 || key >= FlagScriptKeys) return false;
    FlagScriptContext c;
    if (!BindKeyedContext(c, flagScripts, flagScriptsSize)) return false;
    const u16 wanted = static_cast<u16>(kind * FlagScriptKeys + key);
    bool held = false;
    for (u32 i = 0; i < c.EntryCount() && !held; ++i) held = Le16(flagScripts + 8 + 2 * i) == wanted;
    if (!held) return false;
    const u32 value = FlagScriptRunEntry(c, wanted);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the flag script of kind %d for %d runs (value %u)", kind, key, value);
    return true;
}

void HRCommon::ParseMain(u8* data, u64 size) {
    lastPictureId = 0;
    flagScripts = nullptr;
    flagScriptsSize = 0;
    if (size >= MainHeaderBytes) {
        for (const HeaderSlot& s : MainSlots) tables[s.table] = TableAt(data, size, s.at, 0, s.table >= 18);
        for (int g = 0; g < 5; ++g)
            for (int i = 0; i < 8; ++i) tables[37 + 8 * g + i] = TableAt(data, size, 0x16c + 0x20 * g + 4 * i, 0, false);
        ageTable = TableAt(data, size, 0x80, 0);
        chartBlockOffset = BlockAt(data, size, 0x84, 0);
        SetFlagScripts(data, size);
    } else {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/0 has %llu bytes, no header", static_cast<unsigned long long>(size));
    }
    if (workBlock == nullptr)
        workBlock = static_cast<u8*>(Ov::Memory::Allocate(WorkBlockSize, 16, Ov::Memory::MS_RING, __FILE__, __LINE__));
    if (workBlock != nullptr) std::memset(workBlock, 0, WorkBlockSize);
    LoadHolders(data, size);

    // Group numbers: a table-18 row named by more than one chart or list row gets one.
    const Table& t18 = tables[18];
    const u32 n18 = t18.RowCount();
    delete[] referenceCounts;
    referenceCounts = new u16[n18 > 0 ? n18 : 1]();
    for (u32 r = 0; r < n18; ++r)
        if (u8* row = t18.Row(r, 24)) row[5] = 255;
    const Table* named[] = {&tables[21], &tables[19]};
    for (const Table* t : named)
        for (u32 r = 1; r < t->RowCount(); ++r)
            if (const u8* row = t->Row(r, 12); row != nullptr && Le16(row + 10) < n18) ++referenceCounts[Le16(row + 10)];
    groupCounter = 0;
    for (const Table* t : named)
        for (u32 r = 1; r < t->RowCount(); ++r) {
            const u8* row = t->Row(r, 12);
            if (row == nullptr) continue;
            const u16 n = Le16(row + 10);
            u8* target = n < n18 ? t18.Row(n, 24) : nullptr;
            if (target != nullptr && target[5] == 255 && referenceCounts[n] > 1) target[5] = groupCounter++;
        }

    const int pairs[3][2] = {{34, 25}, {35, 26}, {36, 27}};
    for (const auto& p : pairs) {
        ClearRowMap();
        MapRows(tables[p[0]], 5, false);
        ReplaceIds(tables[p[1]]);
    }
    // The entry records' name and text labels.
    for (u32 r = 1; r < tables[24].RowCount(); ++r) {
        u8* row = tables[24].Row(r, 40);
        if (row == nullptr) break;
        for (u32 at : {24u, 32u}) {
            const u64 v = Read64(row + at);
            Write64(row + at, v != 0 && v < tables[24].space ? reinterpret_cast<u64>(tables[24].base + v) : 0);
        }
    }
    BuildEntryList(6);
    BuildEntryList(7);
    BuildEntryList(8);
    BuildCharacterList();
    // The picture panels: shared sprite data and sheet, a group table each.
    const bool header = size >= MainHeaderBytes;
    const u32 spriteAt = header ? BlockAt(data, size, 0x160, 0) : 0, sheetAt = header ? BlockAt(data, size, 0x15c, 0) : 0;
    for (int p = 0; p < 2; ++p)
        panels[p].Setup(header ? TableAt(data, size, 0x164 + 4 * static_cast<u32>(p), 0) : Table{},
                        spriteAt != 0 ? data + spriteAt : nullptr, spriteAt != 0 ? size - spriteAt : 0,
                        sheetAt != 0 ? data + sheetAt : nullptr, sheetAt != 0 ? size - sheetAt : 0);
    loadedCount.fetch_add(1);
    pendingCount.fetch_sub(1);
    assetsReady = 1;
    int found = 0, sheets = 0;
    for (const Table& t : tables) found += t.base != nullptr ? 1 : 0;
    for (const MenuDynamicTexture& holder : holders) sheets += holder.texture ? 1 : 0;
    nn::diag::LogVerbose(1, "encyclopedia: shared data 700/0 in: %u characters, lists 6-8 of %d, %d, %d entries",
                         static_cast<unsigned>(characters.count), lists[2].count, lists[3].count, lists[4].count);
    nn::diag::LogVerbose(
        1,
        "encyclopedia: the main file holds %d tables and %d picture sheets; lists 6-8 of %d, %d, %d rows; "
        "picture-panel groups %u and %u",
        found, sheets, lists[2].total, lists[3].total, lists[4].total,
        static_cast<unsigned>(std::count_if(std::begin(panels[0].groupSizes), std::end(panels[0].groupSizes),
                                            [](u16 n) { return n != 0; })),
        static_cast<unsigned>(std::count_if(std::begin(panels[1].groupSizes), std::end(panels[1].groupSizes),
                                            [](u16 n) { return n != 0; })));
}

void HRCommon::ParseText(u8* data, u64 size) {
    if (size >= TextHeaderBytes) {
        for (const HeaderSlot& s : TextSlots) tables[s.table] = TableAt(data, size, s.at, 1);
    } else {
        nn::diag::LogVerbose(0, "encyclopedia: shared data 700/1 has %llu bytes, no header", static_cast<unsigned long long>(size));
    }
    ClearRowMap();
    MapRows(tables[28], 5, true);
    ReplaceIds(tables[19]);
    for (int k = 0; k < 4; ++k) {
        ClearRowMap();
        MapRows(tables[29 + k], 5, false);
        ReplaceIds(tables[20 + k]);
    }
    BuildEntryList(2);
    BuildEntryList(4);
    loadedCount.fetch_add(1);
    pendingCount.fetch_sub(1);
    nn::diag::LogVerbose(1, "encyclopedia: shared data 700/1 in: %u texts, lists 2 and 4 of %d and %d entries",
                         tables[28].RowCount() > 0 ? tables[28].RowCount() - 1 : 0, lists[0].count, lists[1].count);
    nn::diag::LogVerbose(1, "encyclopedia: the text file's lists 2 and 4 have %d and %d rows", lists[0].total,
                         lists[1].total);
}

const char* HRCommon::GetLabel(int row) const {
    const Table& t = tables[LabelTable];
    const u8* r = row > 0 ? t.Row(static_cast<u32>(row), 8) : nullptr;
    if (r == nullptr) return "";
    const u64 at = Read64(r);
    if (at == 0 || at >= t.space) return "";
    // The label must end inside the file.
    const char* label = reinterpret_cast<const char*>(t.base + at);
    if (std::memchr(label, 0, t.space - at) == nullptr) return "";
    const char* text = g_textManager != nullptr ? g_textManager->GetText(label) : nullptr;
    return text != nullptr ? text : label;
}

const char* HRCommon::GetEntryRecordText(const u8* entry) const {
    // The refresh copies the text pointer the parse stored in the list's text row.
    const char* label =
        entry != nullptr ? reinterpret_cast<const char*>(static_cast<uintptr_t>(Read64(entry + 16))) : nullptr;
    if (label == nullptr) return "";
    const char* text = g_textManager != nullptr ? g_textManager->GetText(label) : nullptr;
    return text != nullptr ? text : label;
}

bool HRCommon::ProgressBit(u32 n) {
    const u8* bits = reinterpret_cast<const u8*>(&GetProgressRecord()) + ProgressBitsOffset;
    if (ProgressBitsOffset + n / 8 >= sizeof(GAME_PROGRESS_RECORD)) return false;
    return (bits[n / 8] >> (n % 8) & 1) != 0;
}

void HRCommon::SetProgressBit(u32 n) {
    if (ProgressBitsOffset + n / 8 >= sizeof(GAME_PROGRESS_RECORD)) return;
    u8* bits = reinterpret_cast<u8*>(&GetProgressRecord()) + ProgressBitsOffset;
    bits[n / 8] = static_cast<u8>(bits[n / 8] | 1u << (n % 8));
}

const HRCommon::EntryList* HRCommon::List(int list) const {
    const int slot = ListSlot(list);
    return slot >= 0 ? &lists[slot] : nullptr;
}

void HRCommon::BuildEntryList(int list) {
    const int slot = ListSlot(list);
    if (slot < 0) return;
    EntryList& l = lists[slot];
    u16 scratch[MaxIds];
    for (u16& s : scratch) s = 0x1ff;
    FlagScriptContext c;
    PrepareConditions(c, tables[list]);
    const Table& entries = tables[19 + list];
    l.total = 0;
    const u32 n = entries.RowCount();
    for (u32 r = 1; r < n; ++r) {
        const u8* row = entries.Row(r, 6);
        if (row == nullptr) break;
        const u32 result = NextCondition(c);
        const u16 id = Le16(row + 4);
        if (id != 0) ++l.total;
        if (id >= MaxIds) {
            nn::diag::LogVerbose(0, "encyclopedia: shared data: row %u of list %d has id %u, past the lists; left out", r, list, id);
            continue;
        }
        if (list == 6) {
            // An entry once opened stays listed.
            if (result == 1) SetProgressBit(OpenedBitBase + r - 1);
            if (id != 0 && ProgressBit(OpenedBitBase + r - 1)) scratch[id] = static_cast<u16>(r);
        } else if (result != 0 && id != 0) {
            scratch[id] = static_cast<u16>(r);
        }
    }
    l.count = 0;
    for (int id = 0; id < MaxIds; ++id) {
        if (scratch[id] == 0x1ff) continue;
        const int k = l.count++;
        l.rows[k] = scratch[id];
        l.ids[k] = static_cast<u16>(id);
        const u8* row = entries.Row(scratch[id], 6);
        l.displayNumbers[k] = list == 2 || list == 4 ? static_cast<u16>(k + 1) : (row != nullptr ? Le16(row + 4) : 0);
    }
}

void HRCommon::RefreshEntryStates() {
    const Table& records = tables[18];
    const u32 n = records.RowCount();
    for (u32 r = 0; r < n; ++r) {
        u8* entry = records.Row(r, 24);
        if (entry == nullptr) break;
        Write64(entry + 16, 0);
        entry[2] = 0;
        Write16(entry + 6, 0xFFFF);
    }
    u8* progress = reinterpret_cast<u8*>(&GetProgressRecord());
    for (int k = 0; k < 4; ++k) {
        FlagScriptContext c;
        PrepareConditions(c, tables[k]);
        const Table& rows = tables[19 + k];
        const Table& texts = tables[28 + k];
        const u32 count = rows.RowCount();
        for (u32 j = 1; j < count; ++j) {
            const u8* row = rows.Row(j, 12);
            if (row == nullptr) break;
            const u32 result = NextCondition(c);
            const i16 e = static_cast<i16>(Le16(row + 10));
            u8* entry = e >= 0 ? records.Row(static_cast<u32>(e), 24) : nullptr;
            if (entry == nullptr) continue;
            u8 now = 0;
            if (result != 0) {
                SetProgressBit(EntryAvailableBitBase + static_cast<u32>(e));
                now = 2;
            }
            const u8 g = static_cast<u8>((ProgressBit(EntryAvailableBitBase + static_cast<u32>(e)) ? 1 : 0) | now);
            if (g == 0) continue;
            Write16(entry + 6, static_cast<u16>(j));
            entry[2] = static_cast<u8>(entry[2] | g);
            entry[4] = entry[1];
            entry[3] = static_cast<u8>(k);
            Write16(entry + 8, Le16(row + 8));
            const u8* text = texts.Row(Le16(row + 2), 16);
            Write64(entry + 16, text != nullptr ? Read64(text + 8) : 0);
            // An order slot keeps the index the entry had when its condition last held.
            if (entry[5] != 0xFF) {
                const u32 at = OrderSlotsOffset + 2u * entry[5];
                if (at + 2 > sizeof(GAME_PROGRESS_RECORD)) continue;
                if (now == 0)
                    std::memcpy(entry + 6, progress + at, 2);
                else
                    Write16(progress + at, static_cast<u16>(j));
            }
        }
    }
}

void HRCommon::BuildCharacterList() {
    CharacterList& l = characters;
    for (u16& id : l.ids) id = 0xFFFF;
    for (const u8*& p : l.records) p = nullptr;
    u16 scratch[MaxIds];
    for (u16& s : scratch) s = 0x1ff;
    FlagScriptContext c;
    PrepareConditions(c, tables[5]);
    const Table& records = tables[24];
    for (u32 r = 1; r < records.RowCount(); ++r) {
        const u8* row = records.Row(r, 56);
        if (row == nullptr) break;
        const u32 result = NextCondition(c);
        const u16 id = Le16(row + 2), order = Le16(row + 6), notice = Le16(row + 8);
        if (result == 0 || order == 0) continue;
        // Ids and orders past the arrays are not allowed in the table: such rows are left out.
        if (id >= MaxCharacters || order >= MaxIds) {
            nn::diag::LogVerbose(0, "encyclopedia: shared data 700/0: character row %u (id %u, order %u) is left out", r, id, order);
            continue;
        }
        l.records[id] = row;
        scratch[order] = id;
        if (notice >= 1 && notice <= 127 && g_systemSaveData != nullptr) g_systemSaveData->SetSystemFlag(notice, true);
    }
    l.count = 0;
    for (int d = 0; d < MaxIds; ++d) {
        if (scratch[d] == 0x1ff) continue;
        l.ids[l.count] = scratch[d];
        l.displayNumbers[l.count] = static_cast<u16>(l.count + 1);
        ++l.count;
    }
}

void HRCommon::LoadHolders(u8* data, u64 size) {
    for (MenuDynamicTexture& holder : holders) holder.Release();
    if (size < MainHeaderBytes) return;
    // The language sheets are chosen once per parse.
    const u32 language = static_cast<u32>(std::clamp(GetLanguage(), 0, 7));
    for (int h = 0; h < HolderCount; ++h) {
        u32 word = 0;
        if (h <= 8) word = 0x88 + 4 * static_cast<u32>(h);
        else if (h >= 10 && h <= 18) word = 0xac + 4 * static_cast<u32>(h - 10);
        else if (h == 9) word = 0xd0 + 4 * language;
        else if (h == 19) word = 0xf0 + 4 * language;
        else if (h == 22) word = 0x110 + 4 * language;
        else if (h == 24) word = 0x130 + 4 * language;
        else word = h == 20 ? 0x150 : h == 21 ? 0x154 : 0x158;
        const u32 at = BlockAt(data, size, word, 0);
        if (at != 0 && !holders[h].SetData(data + at, size - at, nullptr, h))
            nn::diag::LogVerbose(0, "encyclopedia: shared data 700/0: the pack of header word 0x%x holds no picture", word);
    }
    const int sized[3] = {0, 9, 23};
    for (int i = 0; i < 3; ++i) {
        cellSizes[i] = static_cast<i32>(holders[sized[i]].GetHeight()) / 4;
        cellSizesF[i] = static_cast<f32>(holders[sized[i]].GetHeight()) * 0.25f;
    }
}

namespace {

// A text pointer the parse stored in a row, or null.
const char* TextAt(const u8* row, u32 at) {
    if (row == nullptr) return nullptr;
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(Read64(row + at)));
}

} // namespace

const char* HRCommon::GetListText(int list, int row, int column) const {
    if (list < 0 || list > 4 || column < 0 || column > 4 || row < 0) return nullptr;
    const u8* entry = tables[19 + list].Row(static_cast<u32>(row), 4);
    const u16 r = entry != nullptr ? Le16(entry + 2) : 0;
    if (r == 0 || r == NoRow) return nullptr;
    return TextAt(tables[28 + list].Row(r, 48), 8 + 8 * static_cast<u32>(column));
}

const u8* HRCommon::EntryRow(int kind, int id) const {
    if (kind < 0 || kind > 8 || kind == 5 || id <= 0) return nullptr;
    const Table& t = tables[19 + kind];
    const u32 n = t.RowCount();
    for (u32 r = 1; r < n; ++r) {
        const u8* row = t.Row(r, 18);
        if (row == nullptr) break;
        if (Le16(row + 4) == id) return row;
    }
    return nullptr;
}

const char* HRCommon::GetEntryArticleText(int kind, int id, u32 at) const {
    const u8* entry = EntryRow(kind, id);
    const u16 r = entry != nullptr ? Le16(entry + 2) : 0;
    if (r == 0 || r == NoRow || at < 8 || at > 40) return nullptr;
    // Kinds 0-4 keep their texts in the text file (tables 28-32), kinds 6-8 in the main file
    // (tables 34-36).
    const Table& texts = tables[28 + kind];
    return TextAt(texts.Row(r, 48), at);
}

u16 HRCommon::GetEntryPicture(int kind, int id) const {
    const u8* row = EntryRow(kind, id);
    return row != nullptr ? Le16(row + 8) : 0;
}

i16 HRCommon::GetEntryPlayId(int kind, int id) const {
    const u8* row = EntryRow(kind, id);
    return row != nullptr ? static_cast<i16>(Le16(row + 6)) : 0;
}

i16 HRCommon::GetEntryPlayArg1(int kind, int id) const {
    const u8* row = EntryRow(kind, id);
    return row != nullptr ? static_cast<i16>(Le16(row + 14)) : 0;
}

i16 HRCommon::GetEntryPlayArg2(int kind, int id) const {
    const u8* row = EntryRow(kind, id);
    return row != nullptr ? static_cast<i16>(Le16(row + 16)) : 0;
}

int HRCommon::SeenBitBase(int kind) {
    switch (kind) {
    case 2: return 3520;
    case 4: return 3776;
    case 6: return 4032;
    case 7: return 4288;
    case 8: return 4416;
    default: return -1;
    }
}

void HRCommon::SetEntryViewed(int kind, int id) const {
    const int base = SeenBitBase(kind);
    const u8* row = base >= 0 ? EntryRow(kind, id) : nullptr;
    const u16 n = row != nullptr ? Le16(row + 4) : 0;
    if (n != 0) SetProgressBit(static_cast<u32>(base + n - 1));
}

void HRCommon::BuildPublicList() {
    std::fill(std::begin(publicIds), std::end(publicIds), static_cast<u8>(0xFF));
    publicCount = 0;
    const char* unavailable = GetLabel(PublicUnavailableLabel);
    for (int id = 0; id < PublicRecords; ++id) {
        PublicRecord& r = publicRecords[id];
        r.state = GetVariable(GameFlagWorkStore(), 1702 + id);
        r.text1 = r.text2 = unavailable;
        r.id = id;
        if (r.state != 2) continue;
        r.text1 = GetMenuText(12001 + id, 0);
        r.text2 = GetMenuText(12001 + id, 1);
        publicIds[publicCount++] = static_cast<u8>(id);
    }
    const u8* progress = reinterpret_cast<const u8*>(&GetProgressRecord());
    lastPublicId = LastPublicByte < sizeof(GAME_PROGRESS_RECORD) ? static_cast<i32>(progress[LastPublicByte]) - 1 : -1;
}

int HRCommon::FindLastPublic() const {
    for (int i = 0; i < publicCount; ++i)
        if (publicIds[i] == lastPublicId) return i;
    return 0xFFFF;
}

const HRCommon::PublicRecord* HRCommon::PublicAt(int i) const {
    return i >= 0 && i < publicCount ? &publicRecords[publicIds[i]] : nullptr;
}

int HRCommon::GetPublicState(int i) const {
    const PublicRecord* r = PublicAt(i);
    return r != nullptr ? r->state : 0;
}

const char* HRCommon::GetPublicText(int i) const {
    const PublicRecord* r = PublicAt(i);
    return r != nullptr && r->text2 != nullptr ? r->text2 : "";
}

bool HRCommon::IsPublicUnread(int i) const {
    const PublicRecord* r = PublicAt(i);
    return r != nullptr && GetVariable(GameFlagWorkStore(), 3595 + r->id) == 0;
}

const u8* HRCommon::GetListRow(int k, int row, u32 bytes) const {
    const int t = 10 + k;
    // The condition-code tables have a block header of their own, no rows.
    if (k < 0 || t <= 17 || t >= TableCount || row < 0) return nullptr;
    return tables[t].Row(static_cast<u32>(row), bytes);
}

bool HRCommon::IsPublicEntryFlagSet(int i) {
    return i >= 0 && GetVariable(GameFlagWorkStore(), 2119 + i) != 0;
}

void HRCommon::MarkPublicViewed(int i) {
    const PublicRecord* r = PublicAt(i);
    if (r == nullptr) return;
    lastPublicId = r->id;
    u8* progress = reinterpret_cast<u8*>(&GetProgressRecord());
    if (LastPublicByte < sizeof(GAME_PROGRESS_RECORD)) progress[LastPublicByte] = static_cast<u8>(r->id + 1);
    SetVariable(GameFlagWorkStore(), 3595 + r->id, 1);
}

bool HRCommon::PassesFilter(int position, int filter) const {
    const CharacterList& l = characters;
    if (position < 0 || position >= l.count) return false;
    if (filter <= 0) return true;
    const u16 id = l.ids[position];
    const u8* record = id < MaxCharacters ? l.records[id] : nullptr;
    return record != nullptr && filter <= 7 && record[43 + filter] != 0;
}

int HRCommon::CountCharacters(int filter) const {
    if (filter <= 0) return characters.count;
    int n = 0;
    for (int i = 0; i < characters.count; ++i) n += PassesFilter(i, filter) ? 1 : 0;
    return n;
}

int HRCommon::FilteredPosition(int position, int filter) const {
    if (!PassesFilter(position, filter)) return -1;
    if (filter <= 0) return position;
    int n = 0;
    for (int i = 0; i < position; ++i) n += PassesFilter(i, filter) ? 1 : 0;
    return n;
}

int HRCommon::ListPosition(int filtered, int filter) const {
    if (filtered < 0) return -1;
    if (filter <= 0) return filtered < characters.count ? filtered : -1;
    for (int i = 0; i < characters.count; ++i)
        if (PassesFilter(i, filter) && filtered-- == 0) return i;
    return -1;
}

int HRCommon::CharacterAtPosition(int position, int filter) const {
    const int i = ListPosition(position, filter);
    return i >= 0 ? characters.displayNumbers[i] : -1;
}

int HRCommon::CharacterPosition(int id) const {
    for (int i = 0; i < characters.count; ++i)
        if (characters.ids[i] == id) return i;
    return -1;
}

const char* HRCommon::GetEntryName(int id) const {
    return id >= 0 && id < MaxCharacters ? TextAt(characters.records[id], 24) : nullptr;
}

const char* HRCommon::GetEntryText(int id) const {
    return id >= 0 && id < MaxCharacters ? TextAt(characters.records[id], 32) : nullptr;
}

int HRCommon::AgeOf(int id) const {
    const u32 n = ageTable.RowCount();
    if (n < 2) return 0;
    const u8* row = nullptr;
    for (u32 r = 1; r < n && row == nullptr; ++r) {
        const u8* candidate = ageTable.Row(r, 6);
        if (candidate != nullptr && Le16(candidate) == id) row = candidate;
    }
    if (row == nullptr) row = ageTable.Row(n - 1, 6);
    if (row == nullptr || Le16(row + 2) == 0) return 0;
    int age = Le16(row + 2);
    if (GetVariable(GameFlagWorkStore(), AgeFlagRow) != 0) {
        const GAME_DATE today = GetProgressDate();
        u8 month = row[4], day = row[5];
        if (id == 1) {
            const GAME_DATE birthday = GetStoredBirthday();
            month = GetBirthdayRecordByte6(birthday);
            day = GetBirthdayRecordByte7(birthday);
        }
        const bool passed = today.month == month ? today.day >= day : month < today.month;
        age += today.year + (passed ? 1 : 0);
    }
    return std::min(age, 999);
}

bool HRCommon::FormatAge(int id, char* out, int size) const {
    if (out == nullptr || size <= 0 || id < 0 || id >= MaxCharacters) return false;
    const u8* record = characters.records[id];
    // Byte 12 bit 0 of a record: the character shows an age (byte 10 holds its portrait).
    if (record == nullptr || (record[12] & 1) == 0) return false;
    const int age = AgeOf(id);
    if (age == 0) return false;
    Platform::FormatText(out, size, GetLabel(AgeLabel), age);
    return true;
}

namespace {

constexpr f32 NoStage[4] = {};

// The sheets keep their pictures undecoded: they bind as the graphics manager's textures.
void BindSheet(Ov::Graphics::CommandContext& c, const MenuDynamicTexture& sheet) {
    BindWorldmapTexture(c, &sheet, 0);
}

// The frame behind a cell, white.
void DrawFrameQuad(Ov::Graphics::CommandContext& c, f32 x, f32 y, f32 z, f32 size, i16 u0, i16 u1) {
    const f32 pos[4][2] = {{x, y}, {x, y + size}, {x + size, y}, {x + size, y + size}};
    const i16 uv[4][2] = {{u0, 0}, {u0, static_cast<i16>(u1 - u0)}, {u1, 0}, {u1, static_cast<i16>(u1 - u0)}};
    static constexpr u32 White[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    HRCommon::DrawColouredStrip(c, pos, uv, White, z);
}

void DrawCell(Ov::Graphics::CommandContext& c, const MenuDynamicTexture& frame, const MenuDynamicTexture& sheet, i32 cellSize,
              int frameCell, int sheetCell, f32 x, f32 y, f32 z, f32 scale) {
    if (cellSize <= 2) return;
    const f32 size = static_cast<f32>(cellSize - 2) * scale;
    BindSheet(c, frame);
    c.SetTexture(4, NoStage, NoStage);
    const i32 texels = 4 * cellSize - 1;
    DrawFrameQuad(c, x + scale / 4.0f, y + scale, z, size, static_cast<i16>(4 * cellSize * frameCell),
                  static_cast<i16>(4 * cellSize * frameCell + texels));
    BindSheet(c, sheet);
    c.SetTexture(3, NoStage, NoStage);
    c.AddQuad(0, x, y, z, size, size, static_cast<f32>(4 * cellSize * sheetCell + 1), 1.0f, static_cast<f32>(texels),
              static_cast<f32>(texels));
}

} // namespace

void HRCommon::DrawColouredStrip(Ov::Graphics::CommandContext& c, const f32 pos[4][2], const i16 uv[4][2],
                                 const u32 colour[4], f32 z) {
    u8* v = c.AllocateRaw(80);
    if (v == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        u8* out = v + 20 * i;
        std::memcpy(out, &uv[i][0], 2);
        std::memcpy(out + 2, &uv[i][1], 2);
        std::memcpy(out + 4, &colour[i], 4);
        std::memcpy(out + 8, &pos[i][0], 4);
        std::memcpy(out + 12, &pos[i][1], 4);
        std::memcpy(out + 16, &z, 4);
    }
    c.SetState2A(101);
    c.SetVertexData(v);
    c.Draw(4, 4);
}

void HRCommon::DrawIconCell(Ov::Graphics::CommandContext& c, int cell, bool variant, bool small, f32 x, f32 y, f32 z,
                            f32 scale) const {
    // Nine sheets of nine cells a set.
    if (cell < 0 || cell >= 81) return;
    DrawCell(c, holders[small ? 21 : 20], holders[(variant ? 10 : 0) + cell / 9], cellSizes[0], 0, cell % 9, x, y, z, scale);
}

void HRCommon::DrawPortraitCell(Ov::Graphics::CommandContext& c, int cell, bool variant, f32 x, f32 y, f32 z, f32 scale) const {
    if (cell < 0 || cell >= 256) return;
    DrawCell(c, holders[22], holders[variant ? 19 : 9], cellSizes[1], cell, cell, x, y, z, scale);
}

} // namespace Kivo::Application::HadrelReport
