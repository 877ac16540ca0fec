// The movie's sound bank against the sound-bank writers, and the stream-0 hand-off without a
// sound manager.
#include <gtest/gtest.h>

#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/MovieSound.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/TrackRecordWriter.h"

namespace {

using Kivo::Framework::MovieSoundTrack;

// The bank the content tools write for a streamed PCM16 sound of one track on a mix row.
std::vector<u8> WrittenBank(const MovieSoundTrack& track, u32 ms) {
    namespace t = kivo::tools;
    t::SoundBankWriter bank(t::SoundBankWriter::Kind::Sound, Kivo::Framework::MovieSoundBankId);
    t::MaterialSpec material;
    material.channels = static_cast<u8>(track.channels);
    material.sampleRate = static_cast<u32>(track.rate);
    for (i16 v : track.samples) {
        material.data.push_back(static_cast<u8>(v));
        material.data.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
    }
    bank.addRawRecord("mtrl", t::materialRecord(material));
    t::TrackRecordSpec trk;
    trk.type = 1;
    trk.bankId = static_cast<i16>(Kivo::Framework::MovieSoundBankId);
    t::TrackEvent wait;
    wait.opcode = 2;
    wait.value = static_cast<float>(ms);
    t::TrackEvent end;
    end.opcode = 1;
    trk.events = {wait, end};
    bank.addTrack(trk);
    t::SequenceRecordSpec seq;
    seq.events = {t::seqevent::note(0), t::seqevent::wait(ms + 100), t::seqevent::end()};
    bank.addRawRecord("seq ", t::sequenceRecord(seq));
    t::SoundRecordSpec sound;
    sound.id = 1;
    sound.category = 1;
    sound.name = "Movie";
    sound.byteB = Kivo::Framework::MovieSoundBus;
    sound.channelCode = 1;
    sound.sequences = {0};
    bank.addSound(sound);
    return bank.build();
}

TEST(MovieSoundBank, MatchesTheWrittenStreamBankForMonoAndStereo) {
    struct Case {
        i32 channels;
        i32 rate;
        size_t frames;
        u32 ms;
    };
    // 4,800 frames at 48 kHz are 100 ms; 441 stereo frames at 44.1 kHz 10 ms; 3 frames odd-sized.
    for (const Case& c : {Case{1, 48000, 4800, 100}, Case{2, 44100, 441, 10}, Case{1, 1000, 3, 3}}) {
        MovieSoundTrack track;
        track.channels = c.channels;
        track.rate = c.rate;
        for (size_t i = 0; i < c.frames * static_cast<size_t>(c.channels); ++i)
            track.samples.push_back(static_cast<i16>(i * 37 - 20000));
        const std::vector<u8> bank = Kivo::Framework::BuildMovieSoundBank(track);
        EXPECT_EQ(bank, WrittenBank(track, c.ms)) << c.channels << " " << c.rate;
    }
}

TEST(MovieSoundBank, TrackWithoutSamplesGivesNoBank) {
    MovieSoundTrack none;
    EXPECT_TRUE(Kivo::Framework::BuildMovieSoundBank(none).empty());
    MovieSoundTrack noRate;
    noRate.channels = 1;
    noRate.samples = {1, 2, 3};
    EXPECT_TRUE(Kivo::Framework::BuildMovieSoundBank(noRate).empty());
}

// Without a sound manager there is no stream 0: the hand-off starts nothing, reads no position
// and is never held.
TEST(MovieSoundStream0, WithoutASoundManagerNothingPlays) {
    Kivo::Framework::MovieSoundStream* s = Kivo::Framework::MovieSoundOnStream0();
    const u8 bank[16] = {};
    s->Start(bank, sizeof bank);
    s->Hold();
    EXPECT_FALSE(s->IsHeld());
    EXPECT_EQ(s->GetPositionMs(), 0.0f);
    EXPECT_EQ(s->GetState(), 0u);
    s->Stop(false);
    s->Release();
}

} // namespace
