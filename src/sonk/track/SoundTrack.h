#pragma once
// The two outputs of a track player: a sound track plays another sound of the parent sound's
// bank as a child sound object; a material track plays one material through a material
// player, from the parent's bank or another loaded bank. Each keeps the handle of what it
// plays and forwards the track player's values to it; when that has gone, nothing happens.
#include "common/Types.h"
#include "sonk/core/Handle.h"
#include "sonk/track/TrackOutput.h"

namespace sonk {

class BankObject;
class MaterialPlayer;
class PlainSoundObject;

// Where material tracks find a bank by its id.
class LoadedBanks {
public:
    virtual ~LoadedBanks() = default;
    virtual BankObject* FindLoadedBank(u16 bankId) = 0;
};

// The bank manager's banks.
LoadedBanks& EngineLoadedBanks();

class SoundTrack final : public TrackOutput {
public:
    i32 GetType() const override { return 2; }
    i32 InitOutput(TrackEventPlayer* track, f32 startOffset) override;
    bool IsOutputAlive() override { return Child() != nullptr; }
    void ApplyVolume(f32 volume) override;
    void ApplyPitch(f32 pitch) override;
    // The child takes the angle, distance and third value; the fourth and fifth stay here.
    void ApplyPan(f32 pan, f32 distance, f32 third, f32 fourth, f32 fifth) override;
    void ApplyControlSwitch(bool on) override;
    void ApplyControlLevel(f32 level) override;
    void ApplyMainSendLevel(f32 level) override;
    i32 ApplySendBus(i32 index, u8 bus) override;
    void ApplySendLevel(i32 index, f32 level) override;
    i32 PlayOutput(f32 startOffset) override;
    void StopOutput() override;
    void PauseOutput() override;
    void ResumeOutput() override;
    // Slot 0 or 1 only.
    i32 SetParameterSlot(i32 slot, f32 value) override;
    i32 SetGameParameterDefault(f32 value) override;
    i32 SetDistance(f32 value) override;
    i32 SetDistanceRate(f32 value) override;
    i32 SetDistanceExtra(f32 value) override;

    Handle GetOutputHandle() const { return output; }

private:
    PlainSoundObject* Child() const;
    Handle output = kNullHandle;
};

class MaterialTrack final : public TrackOutput {
public:
    explicit MaterialTrack(LoadedBanks& banks) : banks(banks) {}
    i32 GetType() const override { return 1; }
    // -1 (the track stopped) for a bank id that is not loaded or a streamed bank with no free
    // slot for the material; the material player's failure (the track stopped) otherwise.
    i32 InitOutput(TrackEventPlayer* track, f32 startOffset) override;
    i32 SetEffectParameter(i32 index, i32 id, f32 value, f32 fadeTime) override;
    bool IsOutputAlive() override { return Player() != nullptr; }
    void ApplyVolume(f32 volume) override;
    void ApplyPitch(f32 pitch) override;
    void ApplyPan(f32 pan, f32 distance, f32 third, f32 fourth, f32 fifth) override;
    void ApplyControlSwitch(bool on) override;
    void ApplyControlLevel(f32 level) override;
    void ApplyMainSendLevel(f32 level) override;
    // A material player keeps the routing it was made with: -1 while it plays.
    i32 ApplySendBus(i32 index, u8 bus) override;
    void ApplySendLevel(i32 index, f32 level) override;
    i32 PlayOutput(f32 startOffset) override;
    void StopOutput() override;
    void PauseOutput() override;
    void ResumeOutput() override;

    Handle GetOutputHandle() const { return output; }

private:
    MaterialPlayer* Player() const;
    LoadedBanks& banks;
    Handle output = kNullHandle;
};

// Makes the sound and material tracks (types 2 and 1) in engine memory.
class TrackOutputs final : public TrackOutputFactory {
public:
    explicit TrackOutputs(LoadedBanks& banks) : banks(banks) {}
    TrackOutput* CreateOutput(i32 type, TrackEventPlayer* track) override;
    void DestroyOutput(TrackOutput* output) override;

private:
    LoadedBanks& banks;
};

// The factory the track player manager starts with, over the engine's banks.
TrackOutputFactory& StandardTrackOutputs();

} // namespace sonk
