// Writes the seeds of the sound objects' readers: <dir>/sonk_stream (streamed sound banks, led
// by the target's four choice bytes) and <dir>/sonk_sequence (sequence records, led by a start
// offset byte).
#include <cstdio>
#include <filesystem>
#include <string>

#include "SeedFile.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"

using namespace kivo::tools;

namespace {

using kivo::fuzzseed::put;
namespace ev = seqevent;

Bytes Stream(u8 bufferChoice, u8 slots, const std::vector<MaterialSpec>& materials) {
    SoundBankWriter w(SoundBankWriter::Kind::Sound, 9);
    SoundRecordSpec s;
    s.sequences = {0};
    w.addSound(s);
    for (const MaterialSpec& m : materials)
        w.addRawRecord("mtrl", materialRecord(m));
    Bytes out{bufferChoice, slots, 0x34, 0x12};
    appendBytes(out, w.build());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sonk_objects DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    MaterialSpec pcm;
    pcm.channels = 2;
    pcm.sampleRate = 8000;
    pcm.loopStart = 100;
    pcm.loopEnd = 1999;
    pcm.data = pcm16Tone(2000, 2, 300.0f, 8000);
    MaterialSpec adpcm;
    adpcm.codec = 2;
    adpcm.extension = Bytes(32, 0);
    putU16(adpcm.extension, 4, 36);
    adpcm.data.assign(36 * 40, 3);
    MaterialSpec opus;
    opus.codec = 8;
    opus.loopStart = 0;
    opus.loopEnd = 4800;
    opus.extension = Bytes(32, 0);
    putU16(opus.extension, 10, 40);
    opus.data.assign(48 * 30 + 5, 7);
    put(root / "sonk_stream", "pcm", Stream(16, 1, {pcm}));
    put(root / "sonk_stream", "three", Stream(40, 3, {pcm, adpcm, opus}));
    put(root / "sonk_stream", "tight", Stream(2, 2, {adpcm, pcm}));
    // Real Opus materials in slots: a looping stereo one, and one whose packet size is 0.
    {
        std::vector<i16> stereo(2 * 9600);
        for (std::size_t i = 0; i < stereo.size(); ++i)
            stereo[i] = static_cast<i16>((i * 37) % 2000 - 1000);
        OpusMaterialSpec spec;
        spec.loopStart = 960;
        spec.loopEnd = 8000;
        OpusMaterial opusMaterial;
        if (BuildOpusMaterial(stereo, spec, &opusMaterial)) {
            for (bool broken : {false, true}) {
                SoundBankWriter w(SoundBankWriter::Kind::Sound, 9);
                SoundRecordSpec sound;
                sound.sequences = {0};
                w.addSound(sound);
                OpusMaterial m = opusMaterial;
                if (broken) {
                    const u16 codec = static_cast<u16>(m.record[2] | m.record[3] << 8);
                    m.record[codec + 10] = m.record[codec + 11] = 0;
                }
                w.addOpusMaterial(m);
                Bytes out{24, 1, 0x34, 0x12};
                appendBytes(out, w.build());
                put(root / "sonk_stream", broken ? "opus-packet-size-0" : "opus-looping", out);
            }
        }
    }

    SequenceRecordSpec loop;
    loop.events = {ev::marker(1, "go"),
                   ev::loopStart(3, 1),
                   ev::note(1),
                   ev::randomWait(200, 50),
                   ev::loopEnd(),
                   ev::noteOff(),
                   ev::waitParameter("zeroone_slot1", 3, 0.2f),
                   ev::note(5),
                   ev::wait(300),
                   ev::end()};
    BindingSpec volume;
    volume.name = "zeroone_slot0";
    volume.silence = true;
    volume.points = {{0.0f, 0.0f, 0}, {0.5f, 1.0f, 2}, {1.0f, 0.5f, 1}};
    BindingSpec send = volume;
    send.target = 6;
    send.targetIndex = 3;
    BindingSpec old = volume;
    old.version = 1;
    old.slot = 1;
    old.target = 2;
    loop.bindings = {volume, send, old};
    Bytes seed{8};
    appendBytes(seed, sequenceRecord(loop));
    put(root / "sonk_sequence", "loop", seed);
    SequenceRecordSpec plain;
    plain.version = 1;
    plain.events = {ev::wait(100), ev::note(2), ev::wait(100), ev::end()};
    seed = Bytes{0};
    appendBytes(seed, sequenceRecord(plain));
    put(root / "sonk_sequence", "plain", seed);
    return 0;
}
