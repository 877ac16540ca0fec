#include "sonk/bank/SoundObjectServices.h"

#include <atomic>

namespace sonk {

namespace {

std::atomic<SoundObjectServices*> g_services{nullptr};

} // namespace

void SetSoundObjectServices(SoundObjectServices* services) {
    g_services.store(services, std::memory_order_release);
}

SoundObjectServices* GetSoundObjectServices() {
    return g_services.load(std::memory_order_acquire);
}

SoundObject* FindSound(const Handle* handle) {
    SoundObjectServices* s = GetSoundObjectServices();
    return s != nullptr ? s->FindSound(handle) : nullptr;
}

MusicObject* FindMusic(const Handle* handle) {
    SoundObjectServices* s = GetSoundObjectServices();
    return s != nullptr ? s->FindMusic(handle) : nullptr;
}

Kind10Object* FindKind10Object(const Handle* handle) {
    SoundObjectServices* s = GetSoundObjectServices();
    return s != nullptr ? s->FindKind10Object(handle) : nullptr;
}

SecondManagerObject* FindKind7Object(const Handle*) {
    return nullptr;
}

} // namespace sonk
