// ADPCM decoding of one minute of 48 kHz stereo through the engine's block decoder against a
// plain reference loop over the same blocks; and one material player's render per mixer frame
// (a 16-bit stereo tone from memory, through its filter, one bus and the master) against the
// frame's real-time budget of 256 / 48000 s. Then one minute of a looping 10 s stereo Opus
// material decoded through the engine's decode pool, fed as a material player feeds it: from a
// stream slot of a streamed bank (packets handed over as the slot streams them from the bank
// file, the loop restart marked) against from memory (the whole data, then the looped stretch
// again at each loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <vector>

#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/material/MsAdpcm.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/output/AudioOutput.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/track/TrackOutput.h"
#include "support/SilentTrackOutput.h"
#include "sonk/track/TrackPlayerManager.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"
#include "writers/TrackRecordWriter.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

constexpr int kBlockAlign = 2048;

std::vector<i16> StereoTone(std::size_t frames) {
    std::vector<i16> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        pcm[2 * i] = i16(9000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
        pcm[2 * i + 1] = i16(9000.0 * std::sin(2.0 * M_PI * 554.0 * double(i) / 48000.0));
    }
    return pcm;
}

const kivo::tools::AdpcmEncoding& Minute() {
    static const kivo::tools::AdpcmEncoding e = [] {
        kivo::tools::AdpcmEncoding out;
        kivo::tools::encodeMsAdpcm(StereoTone(48000 * 60), 2, kBlockAlign, &out);
        return out;
    }();
    return e;
}

// The textbook decode: one nibble at a time, every channel's state looked up by index.
void ReferenceDecode(const u8* src, std::size_t bytes, i16* out, int blockAlign, int channels) {
    static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    static const int c1[7] = {256, 512, 0, 192, 240, 460, 392};
    static const int c2[7] = {0, -256, 0, 64, 0, -208, -232};
    const int per = 2 * blockAlign / channels - 12;
    for (std::size_t at = 0; at + std::size_t(blockAlign) <= bytes; at += std::size_t(blockAlign)) {
        const u8* b = src + at;
        int coef1[8], coef2[8], delta[8], s1[8], s2[8];
        for (int c = 0; c < channels; ++c) {
            coef1[c] = c1[b[c]];
            coef2[c] = c2[b[c]];
            delta[c] = i16(b[channels + 2 * c] | b[channels + 2 * c + 1] << 8);
            s1[c] = i16(b[3 * channels + 2 * c] | b[3 * channels + 2 * c + 1] << 8);
            s2[c] = i16(b[5 * channels + 2 * c] | b[5 * channels + 2 * c + 1] << 8);
            *out++ = i16(s2[c]);
        }
        for (int c = 0; c < channels; ++c)
            *out++ = i16(s1[c]);
        for (int n = 0; n < (per - 2) * channels; ++n) {
            const int c = n % channels;
            const u8 byte = b[7 * channels + n / 2];
            const int code = n % 2 == 0 ? byte >> 4 : byte & 15;
            int p = (s1[c] * coef1[c] + s2[c] * coef2[c]) / 256 + (code >= 8 ? code - 16 : code) * delta[c];
            p = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
            s2[c] = s1[c];
            s1[c] = p;
            delta[c] = adapt[code] * delta[c] / 256;
            if (delta[c] < 16) delta[c] = 16;
            *out++ = i16(p);
        }
    }
}

void BM_AdpcmEngine(benchmark::State& state) {
    const auto& e = Minute();
    std::vector<i16> out(e.decoded.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(sonk::DecodeMsAdpcm(e.blocks.data(), i32(e.blocks.size()), out.data(),
                                                     i32(out.size() * 2), kBlockAlign, 2));
        benchmark::ClobberMemory();
    }
    if (out != e.decoded) state.SkipWithError("the engine's decode differs from the encoder's");
}
BENCHMARK(BM_AdpcmEngine)->Unit(benchmark::kMillisecond);

void BM_AdpcmReference(benchmark::State& state) {
    const auto& e = Minute();
    std::vector<i16> out(e.decoded.size());
    for (auto _ : state) {
        ReferenceDecode(e.blocks.data(), e.blocks.size(), out.data(), kBlockAlign, 2);
        benchmark::ClobberMemory();
    }
    if (out != e.decoded) state.SkipWithError("the reference decode differs from the encoder's");
}
BENCHMARK(BM_AdpcmReference)->Unit(benchmark::kMillisecond);

void BM_MaterialPlayerFrame(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    kivo::tools::SoundConfigWriter cw;
    cw.addCategory(3, 4, 8, 0, "sfx");
    cw.addBus(2, 0, -1, 1.0f, {}, {}, "master");
    cw.addBus(2, 1, 0, 1.0f, {}, {}, "sfx");
    const kivo::tools::Bytes config = cw.build();
    const sonk::ConfigView view(config.data(), u32(config.size()));
    sonk::BusList::Create(view);
    sonk::CreateBusManager();
    sonk::BusInitRecord init;
    init.voiceCount = 8;
    if (sonk::GetBusManager()->Setup(view, init) != 0) {
        state.SkipWithError("no mixer");
        return;
    }
    sonk::AudioOutput::StopThread();
    sonk::CreateBankManager(4, 1);
    sonk::InstallStandardObjectServices();
    i32 sounds = 4, players = 4;
    sonk::SoundObjectManager::Initialize(&sounds);
    sonk::SequencePlayerManager::Initialize(&players);
    sonk::TrackPlayerManager::Create(4, 4);
    test_support::SilentTrackOutputs outputs;
    sonk::GetTrackPlayerManager()->SetOutputFactory(&outputs);
    sonk::CreateMaterialPlayerManager(4);

    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 3);
    kivo::tools::SoundRecordSpec s;
    s.category = 4;
    s.byteB = 1;
    s.channelCode = 1;
    s.sequences = {0};
    w.addSound(s);
    kivo::tools::SequenceRecordSpec seq;
    seq.events = {kivo::tools::seqevent::note(0), kivo::tools::seqevent::wait(1000000)};
    w.addRawRecord("seq ", kivo::tools::sequenceRecord(seq));
    kivo::tools::TrackRecordSpec trk;
    kivo::tools::TrackEvent wait;
    wait.opcode = 2;
    wait.value = 1000000;
    trk.events = {wait};
    w.addRawRecord("trk ", kivo::tools::trackRecord(trk));
    kivo::tools::MaterialSpec m;
    m.channels = 2;
    m.loopStart = 0;
    m.loopEnd = 47999;
    m.data = kivo::tools::pcm16Tone(48000, 2, 440.0f, 48000);
    w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    const kivo::tools::Bytes image = w.build();
    sonk::Handle bank = 0, sound = 0, material = 0;
    sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0);
    sonk::SoundRequest r;
    r.bank = bank;
    sonk::GetSoundObjectManager()->CreateSound(&sound, r);
    sonk::FindSoundObject(sound)->Play(0, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        sonk::GetSoundObjectManager()->UpdateAll(0.01f);
        sonk::GetSequencePlayerManager()->UpdateAll(0.01f);
    }
    sonk::PlainSoundObject* object = sonk::FindSoundObject(sound);
    sonk::MaterialStartRequest request;
    request.owner = sonk::FindSequencePlayer(object->sequenceHandles[0])->GetTrackHandle();
    request.bank = bank;
    request.material = sonk::GetBankManager()->FindByHandle(bank)->SoundBank().materials.Record(0);
    sonk::CreateMaterialPlayer(&material, request);
    sonk::MaterialPlayer* player = sonk::FindMaterialPlayer(material);
    if (player == nullptr || player->SetPan(0.1f, 0.5f, 0, 0, 0) != 0 || player->Play() != 0) {
        state.SkipWithError("the material player does not start");
    } else {
        player->SetFilterEnabled(true);
        player->SetFilterAmount(0.8f);
        for (auto _ : state)
            sonk::Mixer::RenderFrame();
        // How many times the frame fits its real-time budget.
        state.counters["budget_x"] = benchmark::Counter(256.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    }
    sonk::DestroyMaterialPlayerManager();
    sonk::TrackPlayerManager::Destroy();
    sonk::SequencePlayerManager::Finalize();
    sonk::SoundObjectManager::Finalize();
    sonk::RemoveStandardObjectServices();
    sonk::ReleaseBankManager();
    sonk::GetBusManager()->Teardown();
    sonk::ReleaseBusManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_MaterialPlayerFrame)->Unit(benchmark::kMicrosecond);

// A 10 s stereo tone looping over its whole length, and a sound bank holding it.
struct LoopingOpus {
    kivo::tools::OpusMaterial material;
    kivo::tools::Bytes bank;
    std::vector<u8> record; // the material record with its packets, as in memory
};

const LoopingOpus& Looping() {
    static const LoopingOpus l = [] {
        LoopingOpus out;
        kivo::tools::OpusMaterialSpec spec;
        spec.loopEnd = 48000 * 10 - 1;
        kivo::tools::BuildOpusMaterial(StereoTone(48000 * 10), spec, &out.material);
        kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 3);
        kivo::tools::SoundRecordSpec s;
        w.addSound(s);
        w.addOpusMaterial(out.material);
        out.bank = w.build();
        out.record = out.material.record;
        out.record.insert(out.record.end(), out.material.packets.begin(), out.material.packets.end());
        return out;
    }();
    return l;
}

constexpr i64 kMinuteBytes = i64(48000) * 60 * 2 * 2;

// Bytes of decoded sound read; a read that finds nothing decoded yet answers a stretch of
// silence, which does not count.
i64 ReadDecoded(sonk::OpusDecoderSlot* d, std::vector<i16>& out, bool* ended) {
    const i32 n = sonk::ReadOpusPcm(d, out.data(), i32(out.size() * 2), ended);
    for (i32 i = 0; i < n / 2; ++i)
        if (out[std::size_t(i)] != 0) return n;
    return 0;
}

struct FromMemory : sonk::OpusDecoderOwner {
    void OnInputConsumed(u64 value) override {
        if (value == 1) sonk::QueueOpusInput(decoder, loop, loopBytes, sonk::kOpusInputLoopRestart, 1);
    }
    sonk::OpusDecoderSlot* decoder = nullptr;
    const u8* loop = nullptr;
    u32 loopBytes = 0;
};

void BM_OpusLoopFromMemory(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::StartDecodeThread(0, -1);
    const LoopingOpus& l = Looping();
    const sonk::DataRecord record(l.record.data(), u32(l.record.size()));
    sonk::OpusMaterial m{};
    sonk::ReadOpusMaterial(record, &m);
    const i64 offset = sonk::GetOpusLoopOffset(m);
    std::vector<i16> out(4096);
    for (auto _ : state) {
        FromMemory feed;
        sonk::AcquireOpusDecoder(&feed.decoder, record, &feed);
        const u8* data = l.material.packets.data();
        const u32 size = u32(l.material.packets.size());
        feed.loop = data + offset;
        feed.loopBytes = size - u32(offset);
        sonk::QueueOpusInput(feed.decoder, data, size, 0, 0);
        sonk::QueueOpusInput(feed.decoder, feed.loop, feed.loopBytes, sonk::kOpusInputLoopRestart, 1);
        bool ended = false;
        i64 total = 0;
        while (total < kMinuteBytes && !ended)
            total += ReadDecoded(feed.decoder, out, &ended);
        sonk::ReleaseOpusDecoder(feed.decoder);
        benchmark::DoNotOptimize(total);
    }
    sonk::StopDecodeThread();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_OpusLoopFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BankFile : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (r.fileOffset < 0 || std::size_t(r.fileOffset) >= file->size()) return 0;
        const i32 n = std::min<i32>(r.count, i32(file->size()) - r.fileOffset);
        std::memcpy(r.destination, file->data() + r.fileOffset, std::size_t(n));
        return n;
    }
    const kivo::tools::Bytes* file = nullptr;
};

// What the material player does with a streamed Opus material: whole packets from the slot,
// the block after a loop marked as the restart, the bytes released as the decoder is done.
struct FromSlot : sonk::OpusDecoderOwner {
    void OnInputConsumed(u64 value) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (value > 0) slot->Release(i32(value));
        Submit();
    }
    void Submit() {
        while (sonk::GetOpusInputRoom(decoder) > 0) {
            i32 take = slot->GetReadableBytes();
            take -= take % slot->blockSize;
            const u8* p = slot->GetReadPointer();
            u32 flags = 0;
            if (take > 0) slot->Consume(take);
            if (mark && take > 0) {
                flags |= sonk::kOpusInputLoopRestart;
                mark = false;
            }
            if (slot->IsLoopReached()) {
                slot->AcknowledgeLoop();
                mark = true;
            }
            if (take <= 0) return;
            sonk::QueueOpusInput(decoder, p, u32(take), flags, u64(take));
        }
    }
    std::mutex mutex;
    sonk::StreamSlot* slot = nullptr;
    sonk::OpusDecoderSlot* decoder = nullptr;
    bool mark = false;
};

void BM_OpusLoopFromStreamSlot(benchmark::State& state) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::StartDecodeThread(0, -1);
    const LoopingOpus& l = Looping();
    BankFile reader;
    reader.file = &l.bank;
    std::vector<u8> buffer(64 * 1024);
    std::vector<i16> out(4096);
    for (auto _ : state) {
        sonk::StreamBank bank;
        sonk::StreamBank::LoadRequest r;
        r.handle = 0x5500000001ull;
        r.reader = &reader;
        r.buffer = buffer.data();
        r.size = u32(buffer.size());
        bank.Init(r);
        for (int i = 0; i < 50 && !bank.IsReady(); ++i)
            bank.Update();
        FromSlot feed;
        feed.slot = bank.GetSlot(0);
        if (feed.slot == nullptr || !feed.slot->IsStreaming()) {
            state.SkipWithError("the slot does not stream");
            break;
        }
        sonk::AcquireOpusDecoder(&feed.decoder, feed.slot->GetMaterialView(), &feed);
        bool ended = false;
        i64 total = 0;
        while (total < kMinuteBytes && !ended) {
            bank.Update();
            {
                std::lock_guard<std::mutex> lock(feed.mutex);
                feed.Submit();
            }
            total += ReadDecoded(feed.decoder, out, &ended);
        }
        sonk::ReleaseOpusDecoder(feed.decoder);
        // The decoder lets go of the slot's bytes on the decode thread.
        while (sonk::GetOpusDecoderState(feed.decoder) != sonk::kOpusFree)
            std::this_thread::yield();
        benchmark::DoNotOptimize(total);
    }
    sonk::StopDecodeThread();
    sonk::RemoveMemoryHooks();
}
BENCHMARK(BM_OpusLoopFromStreamSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
