#include "kivo/application/save/SaveLoadOperations.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/GameStateDigest.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "nn/time/Time.h"
#include "ov/io/SaveFile.h"
#include "ov/io/SaveFileStorage.h"

namespace Kivo::Application {

using Kivo::Framework::SaveLoadManager;
using ks::util::loadLE16;
using ks::util::storeLE16;
using ks::util::storeLE32;
using ks::util::storeLE64;

u64 PackDateTime(const GAME_DATE_TIME& t) {
    return u64(t.second & 0x3F) | u64(t.minute & 0x3F) << 6 | u64(t.hour & 0x1F) << 12 | u64(t.day & 0x1F) << 17 |
           u64(t.month & 0xF) << 22 | u64(u32(t.year)) << 26;
}

GAME_DATE_TIME GetLocalDateTime() {
    GAME_DATE_TIME t{};
    if (!nn::time::IsInitialized()) (void)nn::time::Initialize();
    nn::time::PosixTime now{};
    nn::time::CalendarTime c{};
    if (nn::time::StandardUserSystemClock::GetCurrentTime(&now).IsFailure() ||
        nn::time::ToCalendarTime(&c, nullptr, now).IsFailure())
        return t;
    return GAME_DATE_TIME{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

void MarkCustomItemBases(u8* itemBits, const u8* customBits) {
    for (u32 i = 0; i < 85; ++i) {
        if ((customBits[i / 8] >> (i % 8) & 1) == 0) continue;
        const u32 base = 627 + i / 5;
        itemBits[base / 8] = u8(itemBits[base / 8] | 1u << (base % 8));
    }
}

CollectionCount CountCollection(const u8* bits, u32 bitBytes, int category) {
    constexpr u32 CategoryEntry = 18, ItemIndexField = 150, AbilityIndexField = 62;
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const DataTable categories = data.Entry(CategoryEntry);
    std::vector<u8> counted(0x10000 / 8), owned(0x10000 / 8);
    CollectionCount c{0, 0};
    auto take = [&](u32 id, const DataRow& row, u32 field) {
        if (!row.valid() || categories.RowOrFirst(row.U8(2)).U8(0) != category) return;
        const u16 index = row.U16(field);
        if (index == 0) return;
        const u8 mask = u8(1u << (index % 8));
        if ((counted[index / 8] & mask) == 0) {
            counted[index / 8] = u8(counted[index / 8] | mask);
            ++c.total;
        }
        const bool has = bits != nullptr && id / 8 < bitBytes && (bits[id / 8] >> (id % 8) & 1) != 0;
        if (has && (owned[index / 8] & mask) == 0) {
            owned[index / 8] = u8(owned[index / 8] | mask);
            ++c.obtained;
        }
    };
    for (u32 id = 0; id <= 760; ++id)
        take(id, data.itemTable().Row(id), ItemIndexField);
    for (u32 id = 1000; id <= 1731; ++id)
        take(id, data.abilityTable().Row(id - 1000), AbilityIndexField);
    return c;
}

namespace SaveLoad {

namespace {

constexpr u32 SlotInfoCapacity = 1024;
constexpr u32 HeaderCapacity = 128;

SaveLoadManager* Request() {
    SaveLoadManager* r = Kivo::Framework::g_saveLoadManager;
    return r != nullptr && r->GetSaveIo() != nullptr ? r : nullptr;
}

u16 ProfileLeading(const SystemSaveData& s) {
    return loadLE16(s.profile);
}

void SetProfileLeading(SystemSaveData& s, u16 v) {
    storeLE16(s.profile, v);
}

void RememberSlot(int slot, bool asSaved) {
    SystemSaveData* s = g_systemSaveData;
    if (s == nullptr) return;
    if (asSaved) s->saveMemoryA = i16(slot);
    s->saveMemoryB = i16(slot);
}

// Stores a slot's display data from an operation's header and thumbnail buffers.
void StoreSlot(int slot, const SaveLoadManager::SaveBuffer& header, const SaveLoadManager::SaveBuffer& thumbnail) {
    if (g_menuSaveLoadManager == nullptr) return;
    g_menuSaveLoadManager->StoreSlotData(slot, header.data, header.size, thumbnail.data, thumbnail.size);
}

void onGameSaved(SaveLoadManager::SaveOp& op) {
    StoreSlot(op.game.slot, op.game.header, op.game.thumbnail);
    if (op.game.header.data != nullptr && op.game.header.size >= SaveHeaderSize) {
        const u8* summary = static_cast<const u8*>(op.game.header.data) + 4;
        nn::diag::LogVerbose(1, "save/load: slot %d saved (chapter %u, leader class %u level %u, flag %u)",
                             op.game.slot, summary[26], loadLE16(summary + 24), summary[27], summary[30]);
    }
    if (g_menuSaveLoadManager == nullptr) return;
    // The slot's texture shows the picture of the save just replaced: decoded again when next shown.
    if (MenuSaveLoad::ThumbnailSlot* t = g_menuSaveLoadManager->thumbnailSlots.get();
        t != nullptr && op.game.slot >= 0 && u32(op.game.slot) < MenuSaveLoad::ThumbnailSlotCount &&
        t[op.game.slot].state == MenuSaveLoad::ThumbnailSlot::Holds)
        t[op.game.slot].state = MenuSaveLoad::ThumbnailSlot::Older;
    if (SaveSlotEntry* e = g_menuSaveLoadManager->Slot(op.game.slot)) {
        e->timeValue = op.TimeValue();
        PublishActivity();
    }
}

// Whether the last loaded game is a suspend save made in battle (it carries the battle's items).
bool g_resumeInBattle = false;

void OnLoadGameComplete(SaveLoadManager::LoadOp& op) {
    const int slot = op.game.slot;
    StoreSlot(slot, op.game.header, op.game.thumbnail);
    RememberSlot(slot, slot >= 1 && slot <= 100);
    SaveLoadManager::SaveBuffer& image = op.game.image;
    g_resumeInBattle = false;
    if (image.data != nullptr) {
        Kivo::Framework::SaveDataBase& game = GameImage();
        game.Adopt(image.data, image.size);
        image = SaveLoadManager::SaveBuffer{};
        g_resumeInBattle = slot == SaveLoad::SuspendSlot &&
                           Kivo::Framework::SaveImage::Find(game.image, game.capacity, 7).payload != nullptr;
    }
}

void OnTransferComplete(SaveLoadManager::TransPS4GameDataOp& op) {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) return;
    StoreSlot(op.game.slot, op.game.header, op.game.thumbnail);
    const SaveSlotEntry* e = m->Slot(op.game.slot);
    if (e == nullptr || e->FormatVersion() > GameImageVersions::Current) return;
    m->CurrentSlotInfo().Reset();
    (void)m->ReadSlotInfo(op.game.slotInfo.data, op.game.slotInfo.size);
}

} // namespace

int GetResumeMode() {
    return g_resumeInBattle ? 1 : 2;
}

bool TakeBattleResume() {
    const bool resume = g_resumeInBattle;
    g_resumeInBattle = false;
    return resume;
}

namespace {

void onGameDataListed(SaveLoadManager::EnumGameDataOp& op) {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    SaveLoadManager* r = Kivo::Framework::g_saveLoadManager;
    Ov::IO::SaveIoManager* io = r != nullptr ? r->GetSaveIo() : nullptr;
    if (m == nullptr || io == nullptr) return;
    m->ResetSlots();
    for (const Ov::IO::EnumGameDataEntry& entry : op.Entries()) {
        SaveSlotEntry* e = m->Slot(int(entry.slot));
        if (e == nullptr) continue;
        e->timeValue = entry.value;
        e->state.store(SaveSlotEntry::Listed, std::memory_order_release);
        const int slot = int(entry.slot);
        // Runs on a save-IO worker; the slot records are handed over through their state word.
        io->LoadGameInfo(entry.slot, [m, slot](Ov::IO::SaveIoError error, const Ov::IO::LoadGameInfoResult& info) {
            SaveSlotEntry* s = m->Slot(slot);
            if (s == nullptr) return;
            if (error != Ov::IO::SaveIoError::Success) {
                // A file gone since the listing, or one that is not a save, is an empty slot.
                s->Clear();
                s->state.store(SaveSlotEntry::Empty, std::memory_order_release);
                return;
            }
            const Ov::IO::SaveEntryBuffer* h = info.info2;
            const Ov::IO::SaveEntryBuffer* t = info.info3;
            const void* header = h != nullptr ? h->data : nullptr;
            const u32 headerSize = h != nullptr ? h->size : 0;
            // The merge into the current slot information is the main thread's; handed over
            // before the slot's state word says it is listed.
            if (info.info4 != nullptr &&
                MenuSaveLoadManager::HeaderFormatVersion(header, headerSize) <= GameImageVersions::Current)
                m->HandOverSlotInfo(info.info4->data, info.info4->size);
            m->StoreSlotData(slot, header, headerSize, t != nullptr ? t->data : nullptr, t != nullptr ? t->size : 0);
        });
    }
    // The listing leaves out empty game files. Such a file is a save the player made that lost
    // its bytes: its slot is shown and refused as damaged data, as a cut or garbled one is.
    for (u32 slot : io->ListGameSlots()) {
        SaveSlotEntry* e = slot < u32(SuspendSlot) ? m->Slot(int(slot)) : nullptr;
        if (e == nullptr || e->state.load(std::memory_order_acquire) != SaveSlotEntry::Unseen) continue;
        Ov::IO::SaveFileStorage::reportDamage(Ov::IO::SaveFile::gamePath(slot).text, "the file is empty");
        e->Clear();
        e->state.store(SaveSlotEntry::Empty, std::memory_order_release);
    }
    io->FlushGameInfoLoads();
}

// The slot information of a save: the system flags, the profile's largest leading value and
// the flag store's value.
void BuildSlotInfo(u8* out) {
    SaveSlotInfo info;
    info.Reset();
    u16 leading = 0;
    if (const SystemSaveData* s = g_systemSaveData) {
        std::memcpy(info.flags, s->systemFlags, sizeof info.flags);
        std::memcpy(info.nameRecord, s->nameRecord, sizeof info.nameRecord);
        info.language = s->language;
        leading = ProfileLeading(*s);
    }
    if (g_menuSaveLoadManager != nullptr)
        leading = std::max(leading, g_menuSaveLoadManager->CurrentSlotInfo().leadingValue);
    info.leadingValue = leading;
    info.flagStoreValue = g_gameFlagWork.stateQuad1;
    info.Write(out);
}

bool SaveGame(int slot, const void* thumbnail, int thumbnailSize, bool full) {
    SaveLoadManager* r = Request();
    if (r == nullptr || slot < 0 || slot > SuspendSlot) return false;
    if (slot >= 1 && slot <= 100) RememberSlot(slot, true);
    Kivo::Framework::SaveDataBase& game = GameImage();
    const u32 used = full ? WriteGameImage() : WriteGameImageNoBattle();
    Kivo::Framework::SaveDataBase* systemImage = Kivo::Framework::g_systemSaveImage;
    const u32 systemUsed =
        systemImage != nullptr && g_systemSaveData != nullptr ? WriteSystemImage(*systemImage, *g_systemSaveData) : 0;
    const bool battle = full || slot == SuspendSlot;
    setPendingActivity(battle);

    auto* op = new SaveLoadManager::SaveOp();
    op->game.slot = slot;
    if (used != 0) op->game.image = SaveLoadManager::CopyBuffer(game.image, used - 16, used - 16);
    if (thumbnail != nullptr && thumbnailSize > 0)
        op->game.thumbnail = SaveLoadManager::CopyBuffer(thumbnail, u32(thumbnailSize), u32(thumbnailSize));
    op->game.header = SaveLoadManager::CopyBuffer(nullptr, 0, HeaderCapacity);
    if (op->game.header.data != nullptr) {
        WriteSaveHeader(static_cast<u8*>(op->game.header.data), battle);
        op->game.header.size = SaveHeaderSize;
    }
    op->game.slotInfo = SaveLoadManager::CopyBuffer(nullptr, 0, SlotInfoCapacity);
    if (op->game.slotInfo.data != nullptr) {
        BuildSlotInfo(static_cast<u8*>(op->game.slotInfo.data));
        op->game.slotInfo.size = SaveSlotInfo::StoredSize;
    }
    if (systemUsed != 0)
        op->system.image = SaveLoadManager::CopyBuffer(systemImage->image, systemUsed - 16, systemUsed - 16);
    op->game.fileSize = battle ? FullGameFileSize : GameFileSize;
    op->game.flags = (battle ? 1u : 0u) | (slot == 0 ? 2u : 0u);
    op->system.fileSize = SystemFileSize;
    op->callback = onGameSaved;
    // Without its image or its header the save would store less than the game: not started.
    const bool complete = op->game.image.data != nullptr && op->game.header.data != nullptr &&
                          op->game.slotInfo.data != nullptr && op->system.image.data != nullptr;
    if (!complete) {
        delete op;
        game.Release();
        if (systemImage != nullptr) systemImage->Release();
        return false;
    }
    r->Install(op);
    game.Release();
    systemImage->Release();
    PrintSavedGameStateDigestIfAsked(slot, full);
    return true;
}

} // namespace

void fillSlotSummary(u8 summary[32], bool flag) {
    const FlagStore store = GameFlagWorkStore();
    storeLE64(summary, GetProgressRecord().value64);
    storeLE64(summary + 8, PackDateTime(GetLocalDateTime()));
    storeLE16(summary + 20, u16(GetVariable(store, 98)));
    storeLE16(summary + 22, u16(GetVariable(store, 101)));
    for (const ARMY_UNIT_SLOT& slot : g_army.roster) {
        if (slot.param.unitId != 1) continue;
        storeLE16(summary + 24, slot.param.classId);
        summary[27] = u8(GetEffectiveLevel(slot.param));
        break;
    }
    // The story stage (1-9, 0 before the story starts) names the row's chapter.
    summary[26] = u8(GetVariable(store, 410));
    summary[28] = u8(GetVariable(store, 399));
    summary[29] = GetVariable(store, 3715) != 0 ? 1 : 0;
    summary[30] = flag ? 1 : 0;
}

void WriteSaveHeader(u8 out[SaveHeaderSize], bool battle) {
    std::memset(out, 0, SaveHeaderSize);
    storeLE32(out, SaveHeaderTag);
    u8* summary = out + 4;
    storeLE32(summary + 16, GameImageVersions::Current);
    summary[31] = 2;
    fillSlotSummary(summary, battle);
    storeLE32(out + 36, 0xDEADBEEF);
}

bool saveGameDataFull(int slot, const void* thumbnail, int thumbnailSize, const void*, int) {
    return SaveGame(slot, thumbnail, thumbnailSize, true);
}

bool saveGameData(int slot, const void* thumbnail, int thumbnailSize, const void*, int) {
    return SaveGame(slot, thumbnail, thumbnailSize, false);
}

bool loadGameData(int slot) {
    SaveLoadManager* r = Request();
    if (r == nullptr) return false;
    auto* op = new SaveLoadManager::LoadOp();
    op->game.slot = slot;
    op->callback = OnLoadGameComplete;
    r->Install(op);
    return true;
}

bool deleteSaveData(int slot) {
    SaveLoadManager* r = Request();
    if (r == nullptr) return false;
    auto* op = new SaveLoadManager::DeleteOp();
    op->slot = slot;
    op->callback = [](SaveLoadManager::DeleteOp& done) {
        if (g_menuSaveLoadManager != nullptr && done.slot <= SuspendSlot) g_menuSaveLoadManager->ClearSlot(done.slot);
    };
    r->Install(op);
    return true;
}

bool enumGameData() {
    SaveLoadManager* r = Request();
    if (r == nullptr) return false;
    auto* op = new SaveLoadManager::EnumGameDataOp();
    op->callback = onGameDataListed;
    r->Install(op);
    return true;
}

bool saveSystemData(bool reapply) {
    SaveLoadManager* r = Request();
    Kivo::Framework::SaveDataBase* image = Kivo::Framework::g_systemSaveImage;
    if (r == nullptr || image == nullptr || g_systemSaveData == nullptr) return false;
    const u32 used = WriteSystemImage(*image, *g_systemSaveData);
    if (used == 0) return false;
    if (reapply) ApplySystemImage(false);
    auto* op = new SaveLoadManager::SystemSaveOp();
    op->system.fileSize = SystemFileSize;
    op->system.image = SaveLoadManager::CopyBuffer(image->image, used - 16, used - 16);
    image->Release();
    if (op->system.image.data == nullptr) {
        delete op;
        return false;
    }
    r->Install(op);
    return true;
}

bool loadSystemData(bool* done, bool) {
    SaveLoadManager* r = Request();
    if (r == nullptr) return false;
    if (done != nullptr) *done = false;
    auto* op = new SaveLoadManager::SystemLoadOp();
    op->done = done;
    op->callback = [](SaveLoadManager::SystemLoadOp& loaded) {
        SaveLoadManager::SaveBuffer& b = loaded.system.image;
        if (Kivo::Framework::g_systemSaveImage != nullptr && b.data != nullptr) {
            Kivo::Framework::g_systemSaveImage->Adopt(b.data, b.size);
            b = SaveLoadManager::SaveBuffer{};
        }
    };
    r->Install(op);
    return true;
}

bool transferGameData(int sourceSlot, int targetSlot) {
    SaveLoadManager* r = Request();
    if (r == nullptr) return false;
    auto* op = new SaveLoadManager::TransPS4GameDataOp();
    op->game.slot = sourceSlot;
    op->targetSlot = targetSlot;
    op->callback = OnTransferComplete;
    r->Install(op);
    return true;
}

void ApplySystemImage(bool release) {
    SystemSaveData* s = g_systemSaveData;
    Kivo::Framework::SaveDataBase* image = Kivo::Framework::g_systemSaveImage;
    if (s == nullptr) return;
    const int language = GetLanguage();
    const bool exchanged = ConfirmAndBackExchanged();
    (void)s->ReadImage(image != nullptr ? image->image : nullptr, image != nullptr ? image->capacity : 0,
                       Ov::IO::SaveFile::systemPath().text, language, exchanged);
    if (g_menuSaveLoadManager != nullptr) {
        const u16 listed = g_menuSaveLoadManager->CurrentSlotInfo().leadingValue;
        if (ProfileLeading(*s) < listed) SetProfileLeading(*s, listed);
    }
    if (release && image != nullptr) image->Release();
}

} // namespace SaveLoad

} // namespace Kivo::Application
