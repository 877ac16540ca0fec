#include "kivo/application/menu/MenuSaveLoad.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/BattleGameOver.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "kivo/application/menu/MenuSaveLoadWindow.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"
#include "kivo/application/text/TextLanguage.h"
#include "ks/util/LittleEndian.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

MenuSaveLoadManager* g_menuSaveLoadManager = nullptr;
MenuSaveLoadContinueManager* g_menuSaveLoadContinueManager = nullptr;
MenuSaveLoadErrorManager* g_menuSaveLoadErrorManager = nullptr;
MenuSaveLoadSuspendManager* g_menuSaveLoadSuspendManager = nullptr;
MenuSaveLoadAutoManager* g_menuSaveLoadAutoManager = nullptr;
MenuSaveLoadSystemManager* g_menuSaveLoadSystemManager = nullptr;
MenuSaveLoadResource* g_menuSaveLoadResource = nullptr;

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLE64;
using ks::util::storeLE16;
using ks::util::storeLE32;
using ks::util::storeLE64;

namespace {
constexpr u32 RecordTag = 0x10000003;
constexpr u32 Marker = 0x1A1B2C2D;
constexpr u32 HeaderSize = 40;
constexpr u32 HeaderEnd = 0xDEADBEEF;
constexpr u32 SlotInfoEnd = 0xBEEFDEAD;

bool WellFormedHeader(const u8* h, u32 size) {
    return h != nullptr && size >= HeaderSize && loadLE32(h) == RecordTag && loadLE32(h + 36) == HeaderEnd;
}
} // namespace

u32 SaveSlotEntry::FormatVersion() const {
    return loadLE32(summary + SummaryVersion);
}

void SaveSlotEntry::Clear() {
    std::memset(summary, 0, sizeof summary);
    summary[SummaryLast] = 2;
    timeValue = 0;
    thumbnailSize = 0;
}

SaveSlotTable::SaveSlotTable() {
    for (SaveSlotEntry& e : entries) {
        e.Clear();
        e.slotIndex = -1;
        e.thumbnail = nullptr;
        e.state.store(SaveSlotEntry::Unseen, std::memory_order_release);
    }
    thumbnails = static_cast<u8*>(Ov::Memory::Allocate(u64(SlotCount) * ThumbnailBytes, 16, Ov::Memory::MS_SAVELOAD,
                                                       "Kivo/Application/System/SaveData", 0));
    if (thumbnails == nullptr) return;
    for (u32 i = 0; i < SlotCount; ++i)
        entries[i].thumbnail = thumbnails + u64(i) * ThumbnailBytes;
}

SaveSlotTable::~SaveSlotTable() {
    Ov::Memory::Free(thumbnails);
}

void SaveSlotInfo::Reset(const char* defaultPlayerName) {
    std::memset(flags, 0, sizeof flags);
    leadingValue = secondValue = 0;
    std::memset(profileBytes, 0, sizeof profileBytes);
    profileByte = 0;
    language = u8(GetLanguage());
    std::memset(playerName, 0, sizeof playerName);
    std::memset(nameRecord, 0, sizeof nameRecord);
    if (defaultPlayerName != nullptr) {
        std::strncpy(nameRecord, defaultPlayerName, sizeof nameRecord - 1);
        std::memcpy(playerName, nameRecord, sizeof playerName);
    }
    flagStoreValue = 0;
}

void SaveSlotInfo::Reset() {
    Reset(SystemSaveData::DefaultPlayerName());
}

void SaveSlotInfo::Write(u8* out) const {
    std::memset(out, 0, StoredSize);
    storeLE32(out, RecordTag);
    storeLE32(out + 4, Version);
    storeLE32(out + 8, Version);
    storeLE32(out + 12, Marker);
    std::memcpy(out + 16, flags, sizeof flags);
    storeLE32(out + 32, Version);
    storeLE32(out + 36, Marker);
    storeLE16(out + 40, leadingValue);
    storeLE16(out + 42, secondValue);
    std::memcpy(out + 44, profileBytes, sizeof profileBytes);
    out[444] = profileByte;
    std::memcpy(out + 445, nameRecord, sizeof nameRecord);
    out[445 + 63] = 0;
    out[509] = language;
    storeLE32(out + 510, Version);
    storeLE32(out + 514, Marker);
    storeLE64(out + 518, flagStoreValue);
    storeLE32(out + 526, SlotInfoEnd);
}

MenuSaveLoadManager::MenuSaveLoadManager()
    : thumbnail(std::make_unique<MenuSaveLoad::MenuSaveLoadThumbnail>()),
      decoder(std::make_unique<MenuSaveLoad::MenuSaveLoadThumbnailDecoder>()),
      thumbnailSlots(std::make_unique<MenuSaveLoad::ThumbnailSlot[]>(MenuSaveLoad::ThumbnailSlotCount)) {
    slotInfo.Reset();
    (void)MenuSaveLoad::CreateThumbnailTextures(thumbnailSlots.get(), MenuSaveLoad::ThumbnailWidth,
                                                MenuSaveLoad::ThumbnailHeight);
}

MenuSaveLoadManager::~MenuSaveLoadManager() {
    // Each owned object goes only when set, its pointer cleared: the window, the thumbnail
    // workers (before the textures they fed), the thumbnail slots, then the capture.
    if (MenuSaveLoad::MenuSaveLoadWindow* w = window) {
        window = nullptr;
        MenuSaveLoad::DestroySaveLoadWindow(w);
    }
    decoder.reset();
    if (thumbnailSlots != nullptr) {
        MenuSaveLoad::ReleaseThumbnailSlots(thumbnailSlots.get());
        thumbnailSlots.reset();
    }
    thumbnail.reset();
}

bool MenuSaveLoadManager::Open(int type, bool fromTitle, int value) {
    using MenuSaveLoad::MenuSaveLoadWindow;
    if (type < OpenLoad || type > OpenTransfer) return false;
    if (type == OpenTransfer) {
        // There is no other console edition to take saves from here.
        nn::diag::LogVerbose(1, "save/load: transfer is not offered on this host");
        return false;
    }
    if (window != nullptr) {
        MenuSaveLoad::DestroySaveLoadWindow(window);
        window = nullptr;
    }
    auto* w = Framework::NewMenuWindow<MenuSaveLoadWindow>();
    if (w == nullptr) return false;
    w->mode = type == OpenLoad ? 0 : 1;
    w->altSave = type == OpenSaveAlt ? 1 : 0;
    w->blackAfterClose = type == OpenSaveBlack ? 1 : 0;
    w->fromTitle = fromTitle ? 1 : 0;
    w->openValue = value;
    w->thumbnail = w->mode == 1 ? thumbnail.get() : nullptr;
    Framework::MenuWindowArg create;
    create.head = Framework::WindowMsgId::Create;
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, w, nullptr);
    window = w;
    return true;
}

int MenuSaveLoadManager::Poll() {
    using MenuSaveLoad::MenuSaveLoadWindow;
    MenuSaveLoadWindow* w = window;
    if (w == nullptr) return 0;
    if (w->finished == 0) return 1;
    if (w->state == MenuSaveLoadWindow::Closing) return 4;
    if (w->state == MenuSaveLoadWindow::Closed) {
        window = nullptr;
        MenuSaveLoad::DestroySaveLoadWindow(w);
        return 0;
    }
    return w->cancelled != 0 ? 2 : 3;
}

void MenuSaveLoadManager::Close(bool destroy) {
    if (MenuSaveLoad::MenuSaveLoadWindow* w = window) {
        if (destroy) {
            window = nullptr;
            MenuSaveLoad::DestroySaveLoadWindow(w);
        } else {
            MenuSaveLoad::CloseSaveLoadWindow(w);
        }
    }
    MenuSaveLoad::SetSaveLoadWindowCloseFlag(thumbnail.get());
    if (decoder != nullptr) decoder->StopRequests();
    MenuSaveLoad::ResetThumbnailSlots(thumbnailSlots.get());
    thumbnailsLoaded = false;
}

void DestroyMenuSaveLoadManager() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) return;
    m->Close(true);
    GameMainDelete(g_menuSaveLoadManager);
}

void MenuSaveLoadManager::StoreSlotData(int slot, const void* header, u32 headerSize, const void* thumbnail,
                                        u32 thumbnailSize) {
    SaveSlotEntry* e = Slot(slot);
    if (e == nullptr) return;
    // The time value stays: it comes from the file, not from its header.
    const u64 time = e->timeValue;
    e->Clear();
    e->timeValue = time;
    if (header != nullptr) {
        const u8* h = static_cast<const u8*>(header);
        if (WellFormedHeader(h, headerSize))
            std::memcpy(e->summary, h + 4, SaveSlotEntry::SummarySize);
        else
            e->summary[SaveSlotEntry::SummaryBroken] = 1; // shown as damaged data
    }
    if (thumbnail != nullptr && thumbnailSize != 0 && thumbnailSize <= SaveSlotTable::ThumbnailBytes &&
        e->thumbnail != nullptr) {
        std::memcpy(e->thumbnail, thumbnail, thumbnailSize);
        e->thumbnailSize = thumbnailSize;
    }
    e->state.store(header != nullptr ? SaveSlotEntry::HasData : SaveSlotEntry::Empty, std::memory_order_release);
}

u32 MenuSaveLoadManager::HeaderFormatVersion(const void* header, u32 headerSize) {
    const u8* h = static_cast<const u8*>(header);
    return WellFormedHeader(h, headerSize) ? loadLE32(h + 4 + SaveSlotEntry::SummaryVersion) : 0;
}

bool MenuSaveLoadManager::ReadSlotInfo(const void* data, u32 size) {
    if (data == nullptr || size < SaveSlotInfo::StoredSize) return false;
    const u8* p = static_cast<const u8*>(data);
    const u32 tag = loadLE32(p);
    if (tag > RecordTag || (tag == RecordTag && loadLE32(p + 4) > SaveSlotInfo::Version)) return false;
    if (loadLE32(p + 526) != SlotInfoEnd) return false;
    for (u32 i = 0; i < sizeof slotInfo.flags; ++i)
        slotInfo.flags[i] = u8(slotInfo.flags[i] | p[16 + i]);
    slotInfo.leadingValue = std::max(slotInfo.leadingValue, loadLE16(p + 40));
    slotInfo.flagStoreValue = loadLE64(p + 518);
    return true;
}

void MenuSaveLoadManager::HandOverSlotInfo(const void* data, u32 size) {
    // Shorter records are never merged; the bytes after the record are not part of it.
    if (data == nullptr || size < SaveSlotInfo::StoredSize) return;
    const u8* p = static_cast<const u8*>(data);
    std::lock_guard<std::mutex> lock(handOverMutex);
    handedOver.insert(handedOver.end(), p, p + SaveSlotInfo::StoredSize);
    handedOverCount.fetch_add(1, std::memory_order_release);
}

void MenuSaveLoadManager::MergeListedSlotInfo() {
    if (handedOverCount.load(std::memory_order_acquire) == 0) return;
    std::vector<u8> records;
    {
        std::lock_guard<std::mutex> lock(handOverMutex);
        records.swap(handedOver);
        handedOverCount.store(0, std::memory_order_relaxed);
    }
    for (size_t at = 0; at + SaveSlotInfo::StoredSize <= records.size(); at += SaveSlotInfo::StoredSize)
        (void)ReadSlotInfo(records.data() + at, SaveSlotInfo::StoredSize);
}

void MenuSaveLoadManager::ClearSlot(int slot) {
    SaveSlotEntry* e = Slot(slot);
    if (e == nullptr) return;
    e->Clear();
    e->state.store(SaveSlotEntry::Unseen, std::memory_order_release);
}

void MenuSaveLoadManager::ResetSlots() {
    for (u32 i = 0; i < SaveSlotTable::SlotCount; ++i) {
        ClearSlot(int(i));
        slots.entries[i].slotIndex = int(i);
    }
}

void ReleaseOrganizeShopWindows() {}
void ReleaseBattleResultMenus() {}
void ResetBattleResultSequences() {}
void ResetGameOverRecords() {
    // A game-over window left from the game that is reset goes with it.
    if (g_battleGameOver == nullptr) return;
    BattleGameOver* w = g_battleGameOver;
    g_battleGameOver = nullptr;
    Framework::MenuWindow::Destroy(w);
}
void ReleaseMenuFrameworkWindows() {}
void StopBgPictureFx() {
    ResetBgPictureFx();
}

} // namespace Kivo::Application
