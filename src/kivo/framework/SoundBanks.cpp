#include "kivo/framework/SoundBanks.h"

#include "kivo/framework/SoundPause.h"
#include "koru/driver/SoundDriver.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

struct LoadedBank {
    i32 slot = -1;
    u32 mask = 0;
};

LoadedBank g_banks[LoadedBankCount];

// The bank slot an id names; -1 for a free or unknown loaded-bank entry.
i32 SlotOf(i32 id, i32* entry) {
    *entry = -1;
    if (id < LoadedBankIdBit) return id;
    const i32 e = id - LoadedBankIdBit;
    if (e >= LoadedBankCount) return -1;
    *entry = e;
    return g_banks[e].slot;
}

} // namespace

i32 LoadSoundBank(const void* bankImage, u32 categoryMask, i32 bankSlot) {
    if (bankImage == nullptr) return -1;
    // The entry is found before the controller is made, so a full table leaves no controller
    // behind.
    i32 e = 0;
    while (e < LoadedBankCount && g_banks[e].slot != -1)
        ++e;
    if (e == LoadedBankCount) return -1;
    const i32 slot = Sd::CreateBankController(bankImage, bankSlot);
    if (slot < 0) return -1;
    g_banks[e] = {slot, categoryMask};
    SetLoadedBankPauseRecord(e, slot);
    return LoadedBankIdBit | e;
}

bool UnloadSoundBank(i32 id, bool flag) {
    i32 entry = -1;
    const i32 slot = SlotOf(id, &entry);
    if (entry >= 0 && slot < 0) return true; // nothing loaded under this id
    if (slot < 0 || slot >= Sd::BankControllerSlotCount) return false;
    if (!Sd::IsSoundBankUnloaded(slot)) {
        const i32 noFade = 0;
        if (Sd::Driver::BankController* c = Sd::BankControllerTable[slot].controller) c->StopAllSounds(&noFade);
    }
    // An empty slot has nothing left to unload.
    const bool done = Sd::BankControllerTable[slot].controller == nullptr || Sd::DestroyBankController(slot, flag);
    if (done && entry >= 0) {
        g_banks[entry] = {};
        SetLoadedBankPauseRecord(entry, -1);
    }
    return done;
}

bool IsSoundBankUnloaded(i32 index) {
    i32 entry = -1;
    const i32 slot = SlotOf(index, &entry);
    if (entry >= 0 && slot < 0) return true;
    return Sd::IsSoundBankUnloaded(slot);
}

int GetLoadedSoundBankCount() {
    int n = 0;
    for (const LoadedBank& b : g_banks)
        n += b.slot != -1 ? 1 : 0;
    return n;
}

i32 GetLoadedBankSlot(int entry) {
    return entry >= 0 && entry < LoadedBankCount ? g_banks[entry].slot : -1;
}

u32 GetLoadedBankMask(int entry) {
    return entry >= 0 && entry < LoadedBankCount ? g_banks[entry].mask : 0;
}

i32 SoundBankSlotOf(i32 id) {
    i32 entry = -1;
    return SlotOf(id, &entry);
}

void ResetLoadedSoundBanks() {
    for (LoadedBank& b : g_banks)
        b = {};
}

} // namespace Kivo::Framework
