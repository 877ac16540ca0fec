// Sequence records of any content: the event walker and the bindings run for a few hundred
// updates with moving parameter slots, a key-off half way, and track players that start every
// note. The bank bytes the program writes back stay inside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sonk/sequence/SequencePlayer.h"
#include "sonk/sequence/TrackLink.h"

namespace {

struct NullTrack : sonk::TrackPlayer {
    i32 Start(f32) override { return 0; }
    void Stop() override { live = false; }
    i32 Pause() override { return 0; }
    i32 Resume() override { return 0; }
    void SetVolumeScale(f32) override {}
    void SetPitchScale(f32) override {}
    void SetPanOffsets(f32, f32, f32) override {}
    void SetControlSwitch(bool) override {}
    void SetControlLevel(f32) override {}
    void SetMainSendLevel(f32) override {}
    void SetSendBus(i32, u8) override {}
    void SetSendLevel(i32, f32) override {}
    void SetEffectParameter(i32, i32, f32) override {}
    void SetRate(f32) override {}
    bool live = false;
};

struct NullTracks : sonk::TrackPlayerFactory {
    i32 Create(sonk::Handle* out, sonk::Handle, sonk::BankObject*, u32 index) override {
        if (index % 7 == 5) return 5; // no room yet: retried
        track.live = true;
        *out = 0x10004;
        return 0;
    }
    sonk::TrackPlayer* Find(sonk::Handle) override { return track.live ? &track : nullptr; }
    NullTrack track;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static NullTracks tracks;
    sonk::SetTrackPlayerFactory(&tracks);
    tracks.track.live = false;
    std::vector<u8> record(data + 1, data + size); // writable, as loaded banks are
    sonk::SequencePlayer player;
    player.Bind(0x10003, 0, sonk::DataRecord(record.data(), static_cast<u32>(record.size())));
    player.Start(static_cast<f32>(data[0] % 16) * 0.25f, 0.0f);
    for (int step = 0; step < 300 && player.GetState() != sonk::SequencePlayer::kFinished; ++step) {
        player.SetParameterSlot(step & 1, static_cast<f32>(step % 23) / 11.0f - 0.5f);
        if (step == 150) player.KeyOff();
        if (step % 40 == 39) tracks.track.live = false;
        player.Update(0.05f);
    }
    player.Stop();
    sonk::SetTrackPlayerFactory(nullptr);
    return 0;
}
