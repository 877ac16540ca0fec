#pragma once
// The engine's own object services: the sound object, sequence, track, material and music
// player managers, and the stinger players when the engine asks for them, behind the engine's
// object and bank seams. The engine installs them at start-up when the host has installed none;
// the second object path is never created: it is reported absent and its calls do nothing.
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/engine/EngineObjects.h"

namespace sonk {

class StandardObjectServices final : public EngineObjectServices, public SoundObjectServices {
public:
    i32 CreateManager(ObjectManagerKind kind, u32 a, u32 b) override;
    void UpdateManager(ObjectManagerKind kind, f32 dt) override;
    void ReleaseManager(ObjectManagerKind kind) override;
    bool HasManager(ObjectManagerKind kind) override;
    i32 GetActiveSoundCount() override;
    void StopAllSounds(f32 fadeTime) override;
    void PauseAllSounds(f32 fadeTime) override;
    void ResumeAllSounds(f32 fadeTime) override;
    void StopAllMusic(f32 fadeTime) override;
    void StopAllKind10(f32 fadeTime) override;
    i32 GatherObjectsOfSoundId(u32 soundId, bool music, PlayableObject** out, i32 max) override;
    void VisitObjects(ObjectManagerKind kind, ObjectVisitor& visitor) override;

    SoundObject* FindSound(const Handle* handle) override;
    MusicObject* FindMusic(const Handle* handle) override;
    Kind10Object* FindKind10Object(const Handle* handle) override;
    ResultCode StartSoundFromBank(BankObject* bank, i32 selector, SoundCallback* callback, u64 userValue, i32 flag,
                                  u64 value, Handle* out) override;
    ResultCode StartMusicFromBank(BankObject*, i32, SoundCallback*, u64, i32, u64, Handle* out) override;
    void StopSoundsOfBank(BankObject* bank, f32 fade) override;
    void StopMusicOfBank(BankObject* bank, f32 fade) override;
    void StopKind10OfBank(BankObject* bank, f32 fade) override;
    BankObject* CreateStreamingBank(Handle handle, void* buffer, u32 size, StreamingCallback* callback,
                                    u64 userValue) override;
};

// Installs the standard services where none are installed; true when it did.
bool InstallStandardObjectServices();
void RemoveStandardObjectServices();

} // namespace sonk
