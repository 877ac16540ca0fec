#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <cmath>
#include <cstring>

#include "MaterialFixture.h"
#include "writers/HcaHeaderWriter.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/OpusMaterialWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::MaterialSpec;
using sonk::MaterialPlayer;

std::vector<i16> Tone(u32 frames, u32 rate, double hz = 440.0, double level = 12000.0) {
    std::vector<i16> pcm(frames);
    for (u32 f = 0; f < frames; ++f)
        pcm[f] = i16(level * std::sin(2.0 * 3.14159265358979 * hz * f / rate));
    return pcm;
}

Bytes Pcm(const std::vector<i16>& pcm, u32 rate, u32 loopStart = 0, u32 loopEnd = 0) {
    MaterialSpec m;
    m.sampleRate = rate;
    m.loopStart = loopStart;
    m.loopEnd = loopEnd;
    m.data.resize(pcm.size() * 2);
    std::memcpy(m.data.data(), pcm.data(), m.data.size());
    return kivo::tools::materialRecord(m);
}

f64 Rms(const std::vector<f32>& v, std::size_t from = 0) {
    f64 s = 0;
    for (std::size_t i = from; i < v.size(); ++i)
        s += f64(v[i]) * v[i];
    return std::sqrt(s / f64(v.size() - from));
}

using sonk_test::MemoryReader;

class MaterialPlayerTest : public sonk_test::MaterialFixture {
protected:
    // Plays material index of the loaded bank for `frames` mixer frames, centre-panned.
    std::vector<f32> PlayFor(sonk::Handle track, sonk::DataRecord material, int frames, f32 start = 0.0f,
                             sonk::StreamBank* streamed = nullptr) {
        MaterialPlayer* p = Create(track, material, start, true, nullptr, streamed);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return {};
        EXPECT_EQ(p->SetPan(0, 1, 0, 0, 0), 0);
        EXPECT_EQ(p->Play(), 0);
        std::vector<f32> out = Render(frames, streamed);
        p->Stop();
        sonk::UpdateMaterialPlayers(0.0f);
        return out;
    }
};

TEST_F(MaterialPlayerTest, APcmToneInMemoryAndTheSameToneStreamedMixTheSame) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addRawRecord("mtrl", Pcm(Tone(24000, 48000), 48000));
    Load(w);
    const sonk::Handle track = StartTrack();
    ASSERT_NE(track, 0u);
    const std::vector<f32> memory = PlayFor(track, Material(0), 60);
    // Centre pan over two lanes: the tone at 12000/32768 x 0.7071 on each, through the main bus
    // and the record's send of 0.25 to the aux bus.
    EXPECT_NEAR(Rms(memory), 1.25 * 12000.0 / 32768.0 * 0.70710678 / std::sqrt(2.0), 2e-3);

    MemoryReader reader(image);
    std::vector<u8> buffer(256 * 1024);
    sonk::StreamBank streamed;
    sonk::StreamSlot* slot = LoadStreamedBank(streamed, reader, buffer, 0x5500000001ull);
    ASSERT_NE(slot, nullptr);
    for (int i = 0; i < 50 && (!slot->IsStreaming() || slot->GetFillRatio() < 0.5f); ++i)
        streamed.Update();
    ASSERT_TRUE(slot->IsStreaming());
    const std::vector<f32> stream = PlayFor(track, slot->GetMaterialView(), 60, 0.0f, &streamed);
    ASSERT_EQ(stream.size(), memory.size());
    for (std::size_t i = 0; i < memory.size(); ++i)
        ASSERT_FLOAT_EQ(stream[i], memory[i]) << "sample " << i;
}

TEST_F(MaterialPlayerTest, AnAdpcmMaterialPlaysTheEncodersReferenceVector) {
    const std::vector<i16> pcm = Tone(20000, 48000, 523.0);
    kivo::tools::AdpcmEncoding enc;
    ASSERT_TRUE(kivo::tools::encodeMsAdpcm(pcm, 1, 512, &enc));
    MaterialSpec m;
    m.codec = 2;
    m.sampleRate = 48000;
    m.extension = kivo::tools::adpcmExtension(512, 0, 0);
    m.data = enc.blocks;
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    w.addRawRecord("mtrl", Pcm(enc.decoded, 48000));
    Load(w);
    const sonk::Handle track = StartTrack();
    const std::vector<f32> adpcm = PlayFor(track, Material(0), 70);
    const std::vector<f32> reference = PlayFor(track, Material(1), 70);
    ASSERT_EQ(adpcm.size(), reference.size());
    for (std::size_t i = 0; i < adpcm.size(); ++i)
        ASSERT_FLOAT_EQ(adpcm[i], reference[i]) << "sample " << i;
    EXPECT_GT(Rms(adpcm, 0), 0.1);
}

// Codec-7 materials load with their bank but do not play: each is named once when the bank
// loads, a damaged stream header as damaged, and the bank's other materials play.
TEST_F(MaterialPlayerTest, ACodec7MaterialIsNamedAndTheRestOfTheBankPlays) {
    MaterialSpec sound, damaged;
    sound.codec = damaged.codec = 7;
    sound.channels = damaged.channels = 2;
    sound.data = kivo::tools::hcaHeader({});
    damaged.data = sound.data;
    damaged.data[5] = 0x01; // version 0x0201
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.setName("Mixed");
    w.addRawRecord("mtrl", kivo::tools::materialRecord(sound));
    w.addRawRecord("mtrl", Pcm(Tone(24000, 48000), 48000));
    w.addRawRecord("mtrl", kivo::tools::materialRecord(damaged));
    testing::internal::CaptureStderr();
    Load(w);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("sonk: bank \"Mixed\" (bank id 9): material 0 does not play: codec-7 decoding is not built\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("sonk: bank \"Mixed\" (bank id 9): material 2 does not play: its codec-7 stream header is "
                       "damaged\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("material 1"), std::string::npos) << log;
    const sonk::Handle track = StartTrack();
    ASSERT_NE(track, 0u);
    // Refused at start; the update releases the players.
    i32 rc = 0;
    Create(track, Material(0), 0.0f, true, &rc);
    EXPECT_EQ(rc, -1);
    rc = 0;
    Create(track, Material(2), 0.0f, true, &rc);
    EXPECT_EQ(rc, -1);
    sonk::UpdateMaterialPlayers(0.0f);
    EXPECT_GT(Rms(PlayFor(track, Material(1), 20)), 0.05);

    // Streamed, the material's slot is left idle instead of filling its ring.
    MemoryReader reader(image);
    std::vector<u8> buffer(256 * 1024);
    sonk::StreamBank streamed;
    testing::internal::CaptureStderr();
    sonk_test::LoadStreamedBank(streamed, reader, buffer, 0x5500000001ull);
    for (int i = 0; i < 20; ++i)
        streamed.Update();
    const std::string streamLog = testing::internal::GetCapturedStderr();
    sonk::StreamSlot* slot = streamed.GetSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->IsStreaming());
    EXPECT_NE(streamLog.find("streamed bank 0000005500000001: slot left idle for material 0: it is codec-7 data, and "
                             "codec-7 decoding is not built"),
              std::string::npos)
        << streamLog;
}

TEST_F(MaterialPlayerTest, AnOpusMaterialDecodesThroughTheDecoderPool) {
    std::vector<i16> stereo;
    for (i16 s : Tone(48000, 48000))
        stereo.push_back(s), stereo.push_back(s);
    kivo::tools::OpusMaterialSpec spec;
    kivo::tools::OpusMaterial opus;
    ASSERT_TRUE(kivo::tools::BuildOpusMaterial(stereo, spec, &opus));
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addOpusMaterial(opus);
    kivo::tools::OpusMaterialSpec looped = spec;
    looped.loopStart = 4800;
    looped.loopEnd = 19199;
    kivo::tools::OpusMaterial loopedOpus;
    ASSERT_TRUE(
        kivo::tools::BuildOpusMaterial(std::vector<i16>(stereo.begin(), stereo.begin() + 48000), looped, &loopedOpus));
    w.addOpusMaterial(loopedOpus);
    Load(w);
    const sonk::Handle track = StartTrack();
    MaterialPlayer* p = Create(track, Material(0), 0.0f, false);
    ASSERT_NE(p, nullptr);
    p->SetPan(0, 1, 0, 0, 0);
    ASSERT_EQ(p->Play(), 0);
    // The decode thread runs ahead on its own; give it time between frames.
    std::vector<f32> out;
    for (int f = 0; f < 150; ++f) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const std::vector<f32> frame = Render(1);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    f64 best = 0;
    for (std::size_t at = 0; at + 4800 <= out.size(); at += 4800)
        best = std::max(best, Rms(std::vector<f32>(out.begin() + long(at), out.begin() + long(at + 4800))));
    // Each stereo channel lands on both lanes through the spread pan.
    EXPECT_GT(best, 0.1);
    EXPECT_LT(best, 0.6);
    // It plays out and the update releases it.
    for (int f = 0; f < 400 && sonk::GetMaterialPlayerCount() > 0; ++f) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Render(1);
    }
    EXPECT_EQ(sonk::GetMaterialPlayerCount(), 0);
    // A looping material with its loop switched off also plays out.
    MaterialPlayer* once = Create(track, Material(1), 0.0f, false);
    ASSERT_NE(once, nullptr);
    ASSERT_EQ(once->Play(), 0);
    for (int f = 0; f < 400 && sonk::GetMaterialPlayerCount() > 0; ++f) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Render(1);
    }
    EXPECT_EQ(sonk::GetMaterialPlayerCount(), 0);
}

TEST_F(MaterialPlayerTest, StartOffsetsWrapIntoTheLoopOrAreRefusedPastTheEnd) {
    // A loop from 0.5 s to 2.5 s at 8 kHz.
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addRawRecord("mtrl", Pcm(Tone(24000, 8000, 300.0), 8000, 4000, 19999));
    w.addRawRecord("mtrl", Pcm(Tone(8000, 8000), 8000));
    Load(w);
    const sonk::Handle track = StartTrack();
    i32 result = -1;
    MaterialPlayer* late = Create(track, Material(0), 10.0f, true, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(late->GetPlayPosition(), 16000);
    late->Stop();
    sonk::UpdateMaterialPlayers(0.0f);
    EXPECT_EQ(PlayFor(track, Material(0), 30, 10.0f), PlayFor(track, Material(0), 30, 2.0f));

    // 2 s into a 1 s material without a loop.
    MaterialPlayer* past = Create(track, Material(1), 2.0f, true, &result);
    EXPECT_EQ(result, sonk::kResultStartPastEnd);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->GetStatus(), 3);
    EXPECT_EQ(past->Play(), -1);
    sonk::UpdateMaterialPlayers(0.0f);
    EXPECT_EQ(sonk::GetMaterialPlayerCount(), 0);
    // The looped material with its loop switched off plays out once.
    Create(track, Material(0), 2.9f, false, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(MaterialPlayerTest, RoutingFlagsChooseTheOutputs) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addRawRecord("mtrl", Pcm(Tone(4800, 48000), 48000));
    Load(w, /*channelCode*/ 1, /*mainBus*/ 1);
    sonk::SharedRef<sonk::BusManager> buses = sonk::GetBusManager();
    struct Case {
        i32 creatorInt;
        std::vector<sonk::MixStage*> targets;
        std::vector<f32> levels;
    };
    // The record's routing mode 1: the main bus and the record's send; flags
    // without bit 0 are taken as they stand.
    const Case cases[] = {
        {1, {buses->GetBusNode(1), buses->GetBusNode(2)}, {1.0f, 0.25f}},
        {4, {buses->GetOutputNode(4)}, {1.0f}},
        {6, {buses->GetBusNode(1), buses->GetBusNode(2), buses->GetOutputNode(4)}, {1.0f, 0.25f, 1.0f}},
        {8, {}, {}}, // the output switch is off
    };
    for (const Case& c : cases) {
        const sonk::Handle track = StartTrack(c.creatorInt);
        MaterialPlayer* p = Create(track, Material(0));
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetVoice(), nullptr);
        ASSERT_EQ(p->GetVoice()->GetOutputCount(), i32(c.targets.size())) << c.creatorInt;
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            sonk::MixOutput o{};
            ASSERT_EQ(p->GetVoice()->GetOutput(&o, i32(i)), 0);
            EXPECT_EQ(o.target, c.targets[i]) << c.creatorInt << " output " << i;
            EXPECT_FLOAT_EQ(o.gain, c.levels[i]);
        }
        ASSERT_NE(c.targets.empty() ? buses->GetOutputNode(4) : c.targets[0], nullptr);
        p->Stop();
        sonk::UpdateMaterialPlayers(0.0f);
    }
    // An owner that is no track player is refused.
    i32 result = 0;
    EXPECT_EQ(Create(0x50008, Material(0), 0.0f, true, &result)->GetStatus(), 3);
    EXPECT_EQ(result, -1);
}

TEST_F(MaterialPlayerTest, ValuesAreClampedAndTheRecordsEffectsFollowTheFilter) {
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
    w.addRawRecord("mtrl", Pcm(Tone(4800, 48000), 48000));
    trackEffects = {kivo::tools::chorusEntry(10.0f, 0.0f, 0.0f, 0.0f, 1.0f)};
    Load(w, 1, 1, {kivo::tools::biquadEntry(2, 500.0f, 0.7f, 1.0f), kivo::tools::biquadEntry(1, 800.0f, 1.0f, 1.0f)});
    const sonk::Handle track = StartTrack();
    MaterialPlayer* p = Create(track, Material(0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetEffectCount(), 4);
    EXPECT_EQ(p->GetEffect(0)->GetTypeId(), 5);
    EXPECT_TRUE(p->GetEffect(0)->IsBypassed());
    f32 v = 0;
    p->GetEffect(0)->GetParameter(&v, 0x401);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_EQ(p->GetEffect(1)->GetTypeId(), 3);
    p->GetEffect(1)->GetParameter(&v, 0x203);
    EXPECT_FLOAT_EQ(v, 2.0f);
    p->GetEffect(1)->GetParameter(&v, 0x200);
    EXPECT_FLOAT_EQ(v, 500.0f);
    EXPECT_EQ(p->GetEffect(3)->GetTypeId(), 6);
    EXPECT_EQ(p->SetEffectParameter(2, 0x504, 0.5f, 0.0f), 0);
    p->GetEffect(3)->GetParameter(&v, 0x504);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(p->SetEffectParameter(3, 0x504, 0.5f, 0.0f), -1);
    EXPECT_EQ(p->SetPitchShiftEnabled(true), -1); // no type-7 effect for a track's material

    EXPECT_EQ(p->SetPitch(0.0001f), 0);
    EXPECT_EQ(p->SetPitch(std::nanf("")), -1);
    EXPECT_EQ(p->SetVolume(-0.5f), 0);
    EXPECT_FLOAT_EQ(p->GetVoice()->GetGain(), 0.0f);
    EXPECT_EQ(p->SetVolume(std::numeric_limits<f32>::infinity()), -1);
    EXPECT_EQ(p->SetFilterEnabled(true), 0);
    EXPECT_FALSE(p->GetEffect(0)->IsBypassed());
    p->GetEffect(0)->GetParameter(&v, 0x400);
    EXPECT_FLOAT_EQ(v, 24000.0f);
    EXPECT_EQ(p->SetFilterAmount(0.0f), 0);
    p->GetEffect(0)->GetParameter(&v, 0x400);
    EXPECT_NEAR(v, 10.0f, 0.01f);
    EXPECT_EQ(p->Stop(), 0);
    EXPECT_EQ(p->SetVolume(0.5f), -1);
    EXPECT_EQ(p->Stop(), -1);
}

} // namespace

namespace {

// The decode thread runs on its own: a voice that asks before a packet is decoded gets a short
// stretch of silence instead. Those stretches (runs of at least 32 stereo frames of exact
// zeros) are taken out, so what the decoders produced can be compared.
std::vector<f32> WithoutGaps(const std::vector<f32>& v) {
    std::vector<f32> out;
    std::size_t i = 0;
    const std::size_t frames = v.size() / 2;
    while (i < frames) {
        std::size_t j = i;
        while (j < frames && v[2 * j] == 0.0f && v[2 * j + 1] == 0.0f)
            ++j;
        if (j - i >= 32) {
            i = j;
            continue;
        }
        for (std::size_t k = i; k < (j > i ? j : i + 1); ++k)
            out.push_back(v[2 * k]), out.push_back(v[2 * k + 1]);
        i = j > i ? j : i + 1;
    }
    return out;
}

class StreamedOpusTest : public MaterialPlayerTest {
protected:
    // Half a second of a stereo tone (440 Hz left, 660 Hz right), looping from 0.1 s to 0.4 s.
    void LoadOpus(bool damagePacketSize = false) {
        const std::vector<i16> left = Tone(24000, 48000, 440.0), right = Tone(24000, 48000, 660.0);
        std::vector<i16> stereo;
        for (std::size_t i = 0; i < left.size(); ++i)
            stereo.push_back(left[i]), stereo.push_back(right[i]);
        kivo::tools::OpusMaterialSpec spec;
        spec.loopStart = 4800;
        spec.loopEnd = 19199;
        kivo::tools::OpusMaterial opus;
        ASSERT_TRUE(kivo::tools::BuildOpusMaterial(stereo, spec, &opus));
        kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
        w.addOpusMaterial(opus);
        Load(w);
        if (damagePacketSize) {
            u8* record = const_cast<u8*>(Material(0).Data());
            const u16 codec = u16(record[2] | record[3] << 8);
            record[codec + 10] = record[codec + 11] = 0;
        }
        reader = std::make_unique<MemoryReader>(image);
        buffer.assign(256 * 1024, 0);
        slot = sonk_test::LoadStreamedBank(streamed, *reader, buffer, 0x5500000001ull);
        for (int i = 0; slot != nullptr && i < 50 && (!slot->IsStreaming() || slot->GetFillRatio() < 0.5f); ++i)
            streamed.Update();
    }
    // Frames of a player, rendered slowly enough for the decode thread to stay ahead.
    std::vector<f32> Play(sonk::Handle track, sonk::DataRecord material, int frames, f32 start,
                          sonk::StreamBank* from) {
        MaterialPlayer* p = Create(track, material, start, true, nullptr, from);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return {};
        EXPECT_EQ(p->SetPan(0, 1, 0, 0, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(p->Play(), 0);
        std::vector<f32> out;
        for (int f = 0; f < frames; ++f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::vector<f32> frame = Render(1, from);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        p->Stop();
        sonk::UpdateMaterialPlayers(0.0f);
        return out;
    }
    std::unique_ptr<MemoryReader> reader;
    std::vector<u8> buffer;
    sonk::StreamBank streamed;
    sonk::StreamSlot* slot = nullptr;
};

TEST_F(StreamedOpusTest, ALoopingMaterialThroughAStreamSlotPlaysAsFromMemory) {
    LoadOpus();
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->IsStreaming());
    const sonk::Handle track = StartTrack();
    // 200 frames: 1.07 s, past the loop end at 0.4 s twice.
    const std::vector<f32> memory = WithoutGaps(Play(track, Material(0), 200, 0.0f, nullptr));
    const std::vector<f32> stream = WithoutGaps(Play(track, slot->GetMaterialView(), 200, 0.0f, &streamed));
    const std::size_t n = std::min(memory.size(), stream.size());
    ASSERT_GT(n, 2u * 30000) << "past the loop end at frame 19200, and the first wrap";
    EXPECT_GT(Rms(std::vector<f32>(memory.begin() + 2 * 20000, memory.begin() + long(n))), 0.05)
        << "still sounding after the loop wraps";
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_FLOAT_EQ(stream[i], memory[i]) << "frame " << i / 2 << " lane " << i % 2;
}

TEST_F(StreamedOpusTest, ASeekStartsThePacketAheadAndIsHeardFromItsSample) {
    LoadOpus();
    ASSERT_NE(slot, nullptr);
    const sonk::Handle track = StartTrack();
    const std::vector<f32> memory = WithoutGaps(Play(track, Material(0), 80, 0.0f, nullptr));
    // 0.15 s: sample 7200 lies in packet 7 (after the encoder's delay); the slot starts at
    // packet 6 so the decoder warms up on it.
    const std::vector<f32> stream = WithoutGaps(Play(track, slot->GetMaterialView(), 30, 0.15f, &streamed));
    ASSERT_GT(stream.size(), 2u * 3000);
    ASSERT_GT(memory.size(), 2u * (7300 + 3000));
    // Decoding that starts mid-stream only converges on the continuous decode, so the place is
    // found as the best match within 100 frames (the two tones repeat every 218 frames).
    auto error = [&](int offset) {
        f64 diff = 0, level = 0;
        for (std::size_t i = 2 * 1500; i < 2 * 3000; ++i) {
            const f64 d = f64(stream[i]) - memory[i + 2 * std::size_t(offset)];
            diff += d * d;
            level += f64(memory[i + 2 * std::size_t(offset)]) * memory[i + 2 * std::size_t(offset)];
        }
        return std::sqrt(diff / level);
    };
    int best = 0;
    for (int off = 7100; off <= 7300; ++off)
        if (best == 0 || error(off) < error(best)) best = off;
    EXPECT_EQ(best, 7200);
    EXPECT_LT(error(7200), 0.25);
}

TEST_F(StreamedOpusTest, AStreamSlotOfPacketSizeZeroIsRefused) {
    LoadOpus(true);
    if (slot != nullptr) {
        EXPECT_FALSE(slot->IsStreaming()) << "its slot never streams";
    }
    const sonk::Handle track = StartTrack();
    i32 result = 0;
    MaterialPlayer* p = Create(track, Material(0), 0.0f, true, &result, &streamed);
    EXPECT_EQ(result, -1);
    if (p != nullptr) {
        EXPECT_EQ(p->GetStatus(), 3) << "finished, released by the next update";
    }
}

} // namespace
