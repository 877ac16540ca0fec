#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/framework/MenuDrawObject.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuListParams.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

MenuCharacterSet g_menuCharacterSets[2];

namespace {

constexpr const char* SourceFile = "Application/Menu/MenuData";
constexpr u32 ReadFlags = 32;
constexpr const char* ShopDialogueTag = "SYSTEM_DIALOGUE_SHOP";
constexpr u32 MaxVoiceCandidates = 8;

using NameMap = std::map<std::string, std::map<std::string, i32>>;

struct HeldFile {
    u8* data = nullptr;
    u64 size = 0;
    void Free() {
        Ov::Memory::Free(data);
        data = nullptr;
        size = 0;
    }
};

struct MenuDataState {
    HeldFile file;   // owned by Read
    const u8* view = nullptr;
    u64 viewSize = 0;
    HeldFile second;
    HeldFile classFace;
    std::atomic<u8> classFaceState{MenuClassFaceNone};
    DataTable sections[MenuDataLastWord + 1];
    NameMap names;
    i16 paletteSlots[MenuPaletteSlotCount];
    MenuDataState() {
        for (i16& s : paletteSlots)
            s = -1;
    }
};

MenuDataState g_menu;

struct ReadTarget {
    HeldFile* file;
    Ov::Memory::MemorySpaces area;
    int line;
    bool received = false;
};

void* Allocate(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    if (t->file->data != nullptr || size == 0 || size == ~u64{0}) return nullptr;
    // One byte more, always zero, so a name at the file's end is still terminated.
    t->file->data = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, t->area, SourceFile, t->line));
    if (t->file->data == nullptr) return nullptr;
    t->file->data[size] = 0;
    t->file->size = size;
    return t->file->data;
}

void Receive(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->file->data && size <= t->file->size;
    if (t->received) t->file->size = size;
}

bool ReadWhole(u16 index, HeldFile& into, Ov::Memory::MemorySpaces area, int line) {
    ReadTarget target{&into, area, line};
    const bool read = Platform::ReadGameFile({MenuDataFileId, index, ReadFlags, 1}, Allocate, Receive, &target);
    if (!read || !target.received) {
        into.Free();
        return false;
    }
    into.data[into.size] = 0;
    return true;
}

// A name that starts inside the file and ends in a NUL inside it.
const char* Name(const DataRow& row, u32 at, const u8* end) {
    const char* p = row.Label(at);
    if (p == nullptr) return nullptr;
    const u8* s = reinterpret_cast<const u8*>(p);
    return std::memchr(s, 0, static_cast<size_t>(end - s)) != nullptr ? p : nullptr;
}

void SetUpSections(const u8* file, u64 size) {
    for (DataTable& t : g_menu.sections)
        t = {};
    // The draw objects' colour codes index this file's colour table.
    Framework::SetMenuColorLookup(file != nullptr ? +[](u32 index) {
        const u32 c = MenuDataManager::Colour(static_cast<i32>(index));
        return c != 0 ? c : 0xFFFFFFFFu;
    }
                                                  : nullptr);
    if (file == nullptr) return;
    u32 kept = 0, empty = 0;
    for (u32 word = 2; word <= MenuDataLastWord; ++word) {
        if (size < 4 * (static_cast<u64>(word) + 1)) {
            ++empty;
            continue;
        }
        const u32 offset = loadLE32(file + 4 * word);
        if (offset == 0) {
            ++empty;
            continue;
        }
        if (word == MenuClassChangeAnimationWord) {
            if (offset < size) {
                ++kept;
                continue;
            }
            nn::diag::LogVerbose(0, "kivo: menu data %u/%u: the block at word %u lies outside the file; left empty",
                                 MenuDataFileId, MenuDataFileIndex, word);
            ++empty;
            continue;
        }
        const DataTable t = DataTable::At(file, size, offset);
        if (!t.present() || !t.RowsInside()) {
            nn::diag::LogVerbose(0, "kivo: menu data %u/%u: the section at word %u lies outside the file; left empty",
                                 MenuDataFileId, MenuDataFileIndex, word);
            ++empty;
            continue;
        }
        g_menu.sections[word] = t;
        ++kept;
    }
    nn::diag::LogVerbose(1, "kivo: menu data %u/%u: %u sections set up, %u empty", MenuDataFileId, MenuDataFileIndex,
                         kept, empty);
}

void BuildNameMap() {
    g_menu.names.clear();
    const DataTable& t = g_menu.sections[MenuNamedEntryWord];
    if (!t.present()) return;
    u32 entered = 0;
    for (i32 r = 0; r < t.Count(); ++r) {
        const DataRow row = t.Row(r);
        const char* menu = Name(row, 8, t.end());
        const char* entry = Name(row, 16, t.end());
        if (menu == nullptr || entry == nullptr || menu[0] == 0 || entry[0] == 0) continue;
        g_menu.names[menu][entry] = r;
        ++entered;
    }
    nn::diag::LogVerbose(1, "kivo: menu data %u/%u: named entries of %zu menus (%u rows)", MenuDataFileId,
                         MenuDataFileIndex, g_menu.names.size(), entered);
}

void SetUp(const u8* file, u64 size) {
    g_menu.view = file;
    g_menu.viewSize = file != nullptr ? size : 0;
    SetUpSections(file, size);
    // The readers of single sections take the file as it is.
    UseMenuTextFile(file, size);
    BuildNameMap();
    for (int i = 0; i < 2; ++i)
        ScanCharacterSet(g_menuCharacterSets[i], file != nullptr ? GetMenuText(MenuCharacterSetTexts[i]) : nullptr);
    Platform::InstallMenuLineBreakLists();
    UseMenuCommandData(file, size);
    Title::UseMenuMonthData(file, size);
    (void)InstallMenuListParams(file, size);
}

void OnClassFaceLoaded(Platform::FileDesc* request, void*) {
    if (request != nullptr) {
        const bool ok = !request->IsCancelled() && g_menu.classFace.data != nullptr;
        request->Release();
        if (!ok) {
            g_menu.classFace.Free();
            g_menu.classFaceState.store(MenuClassFaceNone);
            return;
        }
    }
    g_menu.classFaceState.store(MenuClassFaceLoaded);
}

} // namespace

void ScanCharacterSet(MenuCharacterSet& set, const char* text) {
    set = {};
    if (text == nullptr) return;
    const char* p = Platform::SkipTextHeader(text);
    set.text = p;
    while (*p != 0) {
        u32 c = 0;
        u64 length = 0;
        if (!Platform::DecodeUtf8Char(&c, &length, p) || length == 0) {
            ++p; // a byte that leads nothing
            continue;
        }
        p += length;
        if (c == 0xF8FF) {
            if (*p != 0) p = Platform::SkipControlCode(p);
            continue;
        }
        if (c == 0xF8FD || c == 0xF8FE) {
            if (*p != 0) ++p; // the substitution index
            continue;
        }
        if (c < set.lowest) set.lowest = c;
        if (c > set.highest) set.highest = c;
    }
}

bool MenuDataManager::Read() {
    if (g_menu.view != nullptr) return true;
    if (!ReadWhole(MenuDataFileIndex, g_menu.file, Ov::Memory::MS_MENU, 207)) {
        nn::diag::LogVerbose(0, "kivo: menu data %u/%u could not be read; menu texts are empty", MenuDataFileId,
                             MenuDataFileIndex);
        SetUp(nullptr, 0);
        return false;
    }
    SetUp(g_menu.file.data, g_menu.file.size);
    if (g_menu.second.data == nullptr) {
        if (ReadWhole(MenuSecondFileIndex, g_menu.second, Ov::Memory::MS_MENU, 343))
            nn::diag::LogVerbose(1, "kivo: menu data %u/%u kept (%llu bytes)", MenuDataFileId, MenuSecondFileIndex,
                                 static_cast<unsigned long long>(g_menu.second.size));
        else
            nn::diag::LogVerbose(0, "kivo: menu data %u/%u could not be read; the class-change screen has no table",
                                 MenuDataFileId, MenuSecondFileIndex);
    }
    return true;
}

void MenuDataManager::Install(const u8* file, u64 size) {
    g_menu.file.Free();
    SetUp(file, size);
}

void MenuDataManager::ReadClassFace() {
    if (g_menu.classFace.data != nullptr || g_menu.classFaceState.load() == MenuClassFaceLoading) return;
    Platform::FileSystem* fs = Platform::g_fileSystem;
    Platform::FileDesc* request = fs != nullptr ? fs->Read(MenuDataFileId, MenuClassFaceFileIndex, ReadFlags) : nullptr;
    if (request == nullptr) return;
    g_menu.classFaceState.store(MenuClassFaceLoading);
    request->SetCallback(&OnClassFaceLoaded, nullptr);
    request->Setup(
        [](unsigned long size) -> void* {
            HeldFile& f = g_menu.classFace;
            if (f.data != nullptr || size == 0) return nullptr;
            f.data = static_cast<u8*>(Ov::Memory::Allocate(size + 1, 16, Ov::Memory::MS_EFFMGC, SourceFile, 558));
            if (f.data == nullptr) return nullptr;
            f.data[size] = 0;
            f.size = size;
            return f.data;
        },
        [](void* data, unsigned long size) {
            HeldFile& f = g_menu.classFace;
            if (data == f.data && size <= f.size) f.size = size;
        },
        Platform::FormatZip);
}

void MenuDataManager::ReleaseClassFace() {
    // A load in flight keeps its block until its completion.
    if (g_menu.classFaceState.load() == MenuClassFaceLoading) return;
    g_menu.classFace.Free();
    g_menu.classFaceState.store(MenuClassFaceNone);
}

void MenuDataManager::Release() {
    // The line-break lists are copies and stay; the readers of the file forget it.
    g_menu.view = nullptr;
    g_menu.viewSize = 0;
    SetUpSections(nullptr, 0);
    UseMenuTextFile(nullptr, 0);
    UseMenuCommandData(nullptr, 0);
    Title::UseMenuMonthData(nullptr, 0);
    for (MenuCharacterSet& set : g_menuCharacterSets)
        set = {};
    ReleaseMenuListParams();
    g_menu.file.Free();
    g_menu.second.Free();
    ReleaseClassFace();
    g_menu.names.clear();
    for (i16& slot : g_menu.paletteSlots) {
        if (slot >= 0) Platform::ReleaseClutSlot(slot);
        slot = -1;
    }
}

bool MenuDataManager::IsLoaded() {
    return g_menu.view != nullptr;
}

const u8* MenuDataManager::File(u64* size) {
    if (size != nullptr) *size = g_menu.viewSize;
    return g_menu.view;
}

const u8* MenuDataManager::SecondFile(u64* size) {
    if (size != nullptr) *size = g_menu.second.size;
    return g_menu.second.data;
}

const u8* MenuDataManager::ClassFaceFile(u64* size) {
    const bool loaded = g_menu.classFaceState.load() == MenuClassFaceLoaded;
    if (size != nullptr) *size = loaded ? g_menu.classFace.size : 0;
    return loaded ? g_menu.classFace.data : nullptr;
}

u8 MenuDataManager::ClassFaceState() {
    return g_menu.classFaceState.load();
}

DataTable MenuDataManager::Section(u32 word) {
    return word <= MenuDataLastWord ? g_menu.sections[word] : DataTable{};
}

const u8* MenuDataManager::Block(u32 word, u64* size) {
    if (size != nullptr) *size = 0;
    const u8* file = g_menu.view;
    const u64 length = g_menu.viewSize;
    if (word != MenuClassChangeAnimationWord || file == nullptr || length < 4 * (u64(word) + 1)) return nullptr;
    const u32 at = loadLE32(file + 4 * word);
    if (at == 0 || at >= length) return nullptr;
    if (size != nullptr) *size = length - at;
    return file + at;
}

DataTable MenuDataManager::ArraySection(u32 i) {
    return i < MenuSectionArrayCount ? g_menu.sections[MenuSectionArrayFirstWord + i] : DataTable{};
}

i32 MenuDataManager::FindNamedEntry(const char* menuName, const char* entryName) {
    if (menuName == nullptr || entryName == nullptr) return -1;
    const auto menu = g_menu.names.find(menuName);
    if (menu == g_menu.names.end()) return -1;
    const auto entry = menu->second.find(entryName);
    return entry != menu->second.end() ? entry->second : -1;
}

u32 MenuDataManager::NamedEntryMenuCount() {
    return static_cast<u32>(g_menu.names.size());
}

u32 MenuDataManager::Constant(i32 row) {
    const DataTable& t = g_menu.sections[MenuConstantsWord];
    if (row < 0 || row >= t.Count()) return 0;
    return t.Row(row).U32(0);
}

bool MenuDataManager::ColourSet(i32 row, u32& code) {
    const DataTable& t = g_menu.sections[MenuColourSetWord];
    if (row < 0 || row >= t.Count()) return false;
    code = t.Row(row).U32(0);
    return true;
}

u32 MenuDataManager::Colour(i32 row) {
    const DataTable& t = g_menu.sections[MenuColourTableWord];
    if (row < 0 || row >= t.Count()) return 0;
    return t.Row(row).U32(0);
}

u8 MenuDataManager::DayValue(i32 day) {
    const DataTable& t = g_menu.sections[MenuDayTableWord];
    if (t.Count() <= 0) return 0;
    const i32 row = day < 0 ? 0 : (day < t.Count() - 1 ? day : t.Count() - 1);
    return t.Row(row).U8(1);
}

i16* MenuDataManager::PaletteSlots() {
    return g_menu.paletteSlots;
}

u16 PickSystemDialogueVoice(u32* randomState, const char* label, int kind) {
    return PickSystemDialogueVoice(randomState, label, kind, GetVoiceSetting() != 0);
}

u16 PickSystemDialogueVoice(u32* randomState, const char* label, int kind, bool voiceOn) {
    if (label == nullptr) return 0;
    const char* tag = std::strstr(label, ShopDialogueTag);
    if (tag == nullptr) return 0;
    const char* digits = tag + std::strlen(ShopDialogueTag);
    u32 n = 0;
    for (int i = 0; i < 2 && digits[i] >= '0' && digits[i] <= '9'; ++i)
        n = n * 10 + static_cast<u32>(digits[i] - '0');
    const DataTable& remap = g_menu.sections[MenuDialogueRemapWord];
    for (i32 r = 0; r < remap.Count(); ++r) {
        const DataRow row = remap.Row(r);
        if (row.U8(0) == n) {
            n = row.U8(1);
            break;
        }
    }
    if (n == 0) return 0;
    const DataTable& voices = g_menu.sections[MenuDialogueVoiceWord];
    u16 candidates[MaxVoiceCandidates];
    u32 count = 0;
    bool inRun = false;
    for (i32 r = 0; r < voices.Count(); ++r) {
        const DataRow row = voices.Row(r);
        if (row.U8(0) != static_cast<u32>(kind + 1)) {
            if (inRun) break; // only the first run of the kind
            continue;
        }
        inRun = true;
        if (row.U8(1) == n && count < MaxVoiceCandidates) candidates[count++] = row.U16(voiceOn ? 4 : 2);
    }
    if (count == 0 || randomState == nullptr) return 0;
    *randomState = *randomState * 214013u + 2531011u;
    return candidates[((*randomState >> 16) & 0x7FFF) % count];
}

} // namespace Kivo::Application
