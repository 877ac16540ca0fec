#include "sonk/engine/CommandDispatcher.h"

#include <cstring>

#include "nn/os/Mutex.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/bus/BusManager.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/StringPool.h"
#include "sonk/effect/Effect.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/event/EventManager.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/param/ConfigManager.h"

namespace sonk {

namespace {

class Fields {
public:
    explicit Fields(const CommandRecord& r) : m_record(r) {}
    template <typename T> T At(u32 offset) const {
        T v{};
        std::memcpy(&v, m_record.args + offset, sizeof(T));
        return v;
    }
    f32 F(u32 o) const { return At<f32>(o); }
    i32 I(u32 o) const { return At<i32>(o); }
    u32 U(u32 o) const { return At<u32>(o); }
    u8 B(u32 o) const { return At<u8>(o); }
    u64 W(u32 o) const { return At<u64>(o); }
    Handle H(u32 o) const { return At<Handle>(o); }
    const char* Name(u32 o) const { return At<const char*>(o); }

private:
    const CommandRecord& m_record;
};

PlayableObject* FindObject(Handle h) {
    switch (GetHandleKind(h)) {
    case kHandleKindKind10:
        return FindKind10Object(&h);
    case kHandleKindMusic:
        return FindMusic(&h);
    case kHandleKindSound:
        return FindSound(&h);
    default:
        return nullptr;
    }
}

Category* FindCategory(u32 busId) {
    EngineObjectServices* s = GetEngineObjectServices();
    return s != nullptr ? s->FindBus(busId) : nullptr;
}

void CategoryCommand(i32 command, const Fields& f) {
    const bool root = command == 5 || command == 6;
    Category* c = FindCategory(root ? 0u : f.U(0));
    if (command == 3) {
        const char* layerName = f.Name(16);
        i32 layer = f.I(12);
        if (layerName != nullptr) {
            SharedRef<ConfigManager> config = GetConfigManager();
            layer = config ? config->View().FindLayerIndex(layerName) : -1;
            ReleaseCommandString(layerName);
        }
        if (c != nullptr) c->SetLayerVolume(layer, f.F(4), f.F(8));
        return;
    }
    if (c == nullptr) return;
    switch (command) {
    case 0:
        c->StopMembers(f.F(4));
        break;
    case 1:
        c->PauseTree(f.F(4));
        break;
    case 2:
        c->ResumeTree(f.F(4));
        break;
    case 4:
        c->RampLevel(f.F(4), f.F(8));
        break;
    case 5:
        c->SetLayerVolume(0, f.F(0), f.F(4));
        break;
    case 6:
        c->RampLevel(f.F(0), f.F(4));
        break;
    case 7:
        c->SetFlagsA(f.B(4) != 0, f.B(5) != 0);
        break;
    case 8:
        c->SetFlagsB(f.B(4) != 0, f.B(5) != 0);
        break;
    default:
        break;
    }
}

void StopBankObjects(Handle bank, f32 fade) {
    SharedRef<BankManager> banks = GetBankManager();
    SoundObjectServices* s = GetSoundObjectServices();
    if (!banks || s == nullptr) return;
    nn::os::LockMutex(&banks->Mutex());
    if (BankObject* b = banks->FindByHandle(bank)) {
        s->StopSoundsOfBank(b, fade);
        s->StopMusicOfBank(b, fade);
        s->StopKind10OfBank(b, fade);
    }
    nn::os::UnlockMutex(&banks->Mutex());
}

void ObjectCommand(i32 command, const Fields& f) {
    const Handle h = f.H(0);
    if (command == 25) {
        // The selector belongs to sounds and kind-10 objects only.
        if (GetHandleKind(h) == kHandleKindSound) {
            if (SoundObject* o = FindSound(&h)) o->SetSelector(f.U(8));
        } else if (GetHandleKind(h) == kHandleKindKind10) {
            if (Kind10Object* o = FindKind10Object(&h)) o->SetSelector(f.U(8));
        }
        return;
    }
    PlayableObject* o = FindObject(h);
    if (o == nullptr) return;
    switch (command) {
    case 11:
        o->Stop(f.I(12), f.F(8));
        break;
    case 12:
        o->Pause(f.I(12), f.F(8));
        break;
    case 13:
        o->Resume(f.I(12), f.F(8));
        break;
    case 14:
        o->SetVolume(f.I(16), f.F(8), f.F(12));
        break;
    case 15:
        o->SetPitch(f.F(8), f.F(12));
        break;
    case 16:
        o->SetPan(f.F(8), f.F(12), f.F(16), f.F(20));
        break;
    case 17:
        o->SetIndexedLevel(f.I(8), f.F(12), f.F(16));
        break;
    case 18:
        o->SetOptionA(f.F(8));
        break;
    case 19:
        o->SetOptionB(f.F(8));
        break;
    case 20:
        o->SetFlag(f.B(8) != 0);
        break;
    case 21:
        o->SetSubLevel(f.F(8), f.F(12));
        break;
    case 22:
    case 23:
    case 24:
        o->SetOverrideValue(command - 22, f.U(8));
        break;
    case 26:
        o->AssignSend(f.B(8), f.B(16) != 0, f.F(12));
        break;
    case 27:
        o->SetSendLevel(f.B(8), f.F(12), f.F(16));
        break;
    case 28:
        o->SetUserValues(f.W(8), f.W(16));
        break;
    default:
        break;
    }
}

void MusicCommand(i32 command, const Fields& f) {
    const Handle h = f.H(0);
    MusicObject* m = FindMusic(&h);
    if (m == nullptr) return;
    switch (command) {
    case 29:
        m->StartMusic(f.F(8), f.F(12), f.F(16));
        break;
    case 30:
        m->MusicOperation30(f.U(8));
        break;
    case 31:
        m->MusicOperation31(f.B(8));
        break;
    case 32:
        m->MusicOperation32(f.F(8), f.F(12));
        break;
    case 33:
        m->MusicOperation33(f.U(8), f.F(12), f.F(16));
        break;
    case 34:
        m->MusicOperation34(f.U(8));
        break;
    case 35:
        m->MusicOperation35(f.U(8), f.F(12), f.F(16));
        break;
    case 36:
        m->MusicOperation36(f.I(12), f.I(20), f.F(8), f.F(16), f.F(24));
        break;
    case 37:
        m->MusicOperation37(f.U(8), f.U(12), f.U(16), f.F(20));
        break;
    case 38:
        m->MusicOperation38(f.U(8), f.U(12));
        break;
    case 39:
        m->MusicOperation39(f.U(8), f.U(12), f.F(16), f.F(20), f.B(24));
        break;
    case 40:
        m->MusicOperation40(f.U(8), f.F(12));
        break;
    case 41:
        m->MusicOperation41(f.U(8));
        break;
    case 42:
        m->MusicOperation42(f.U(8));
        break;
    case 43:
        m->SetUserValues(f.W(8), f.W(16));
        break;
    case 44:
        m->MusicOperation44(f.I(8), f.At<void*>(16), f.W(24));
        break;
    case 45:
        m->MusicOperation45(f.I(8));
        break;
    case 46: {
        const Handle other = f.H(8);
        m->MusicOperation46(FindMusic(&other), f.I(16), f.I(20));
        break;
    }
    default:
        break;
    }
}

void StartKind10Command(const Fields& f) {
    const Handle h = f.H(0);
    Kind10Object* o = FindKind10Object(&h);
    if (o == nullptr) return;
    const Handle target = f.H(8);
    const i32 transpose = f.At<i16>(20);
    const i32 mode = f.B(22);
    if (target == kNullHandle) {
        o->StartKind10(nullptr, mode, transpose, f.F(16));
        return;
    }
    const u8 kind = GetHandleKind(target);
    if (kind == kHandleKindSecondSound || kind == kHandleKindSecondMusic || kind == kHandleKindSecondKind10) {
        // The second object manager never exists: its objects follow no music.
        FindKind7Object(&target);
        o->StartKind10(nullptr, mode, transpose, 0.0f);
        return;
    }
    o->StartKind10(FindMusic(&target), mode, transpose, 0.0f);
}

void EngineObjectsAll(bool resume) {
    if (EngineObjectServices* s = GetEngineObjectServices()) {
        if (resume)
            s->ResumeAllSounds(0.0f);
        else
            s->PauseAllSounds(0.0f);
    }
}

} // namespace

void ExecuteCommand(const CommandRecord& record) {
    const Fields f(record);
    const i32 command = record.command;
    if (command < 0 || command > 60) return;
    if (command <= 8) {
        CategoryCommand(command, f);
        return;
    }
    if (command == 9) {
        StopBankObjects(f.H(0), f.F(8));
        return;
    }
    if (command == 10) {
        const Handle h = f.H(0);
        if (SoundObject* s = FindSound(&h)) s->StartSound(f.I(20), f.F(8), f.F(12), f.F(16));
        return;
    }
    if (command <= 28) {
        ObjectCommand(command, f);
        return;
    }
    if (command <= 46) {
        MusicCommand(command, f);
        return;
    }
    switch (command) {
    case 47:
        StartKind10Command(f);
        break;
    case 48: {
        const Handle h = f.H(0);
        if (Kind10Object* o = FindKind10Object(&h)) o->Kind10Operation48();
        break;
    }
    case 49:
        if (SharedRef<BusManager> buses = GetBusManager()) buses->SetBusLevel(f.I(0), f.I(4), f.F(8), f.F(12));
        break;
    case 50:
        if (SharedRef<BusManager> buses = GetBusManager())
            buses->SetEffectParameter(f.I(0), f.I(4), f.I(8), f.F(12), f.F(16));
        break;
    case 51:
        if (Effect* e = GetEffectSlot(f.I(0), f.I(4))) e->ResetParameters(f.F(8));
        break;
    case 52:
        if (SharedRef<BusManager> buses = GetBusManager()) buses->ApplySnapshot(f.I(0), f.F(4));
        break;
    case 53:
        if (SharedRef<BusManager> buses = GetBusManager()) buses->SetEffectBypass(f.I(0), f.I(4), f.B(8));
        break;
    case 54: {
        const char* name = f.Name(0);
        if (SharedRef<ConfigManager> config = GetConfigManager(); config && name != nullptr)
            config->SetParameterValue(name, f.F(8));
        ReleaseCommandString(name);
        break;
    }
    case 55: {
        const char* name = f.Name(0);
        if (SharedRef<ConfigManager> config = GetConfigManager(); config && name != nullptr)
            config->SetSwitchState(name, f.At<const char*>(8));
        ReleaseCommandString(name);
        break;
    }
    case 56:
    case 57:
    case 58: {
        const char* name = f.Name(0);
        if (SharedRef<EventManager> events = GetEventManager(); events && name != nullptr) {
            if (command == 56)
                events->PostOneShot(name, f.W(8));
            else if (command == 57)
                events->StartSustained(name, f.W(8));
            else
                events->StopSustained(name);
        }
        ReleaseCommandString(name);
        break;
    }
    case 59:
        EngineObjectsAll(false);
        Mixer::SuspendOutput();
        break;
    case 60:
        EngineObjectsAll(true);
        Mixer::ResumeOutput();
        break;
    default:
        break;
    }
}

i32 DispatchCommand() {
    if (!HasCommandQueue()) return -1;
    CommandRecord* record = nullptr;
    for (;;) {
        const i32 taken = TakeQueuedCommand(&record);
        if (taken < 0) return -1;
        if (taken == 0) return 0;
        ExecuteCommand(*record);
        RecycleCommand(record);
    }
}

} // namespace sonk
