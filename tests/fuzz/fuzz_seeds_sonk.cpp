// Writes the seed corpus of the sound-engine fuzz targets: <dir>/sonk_config, <dir>/sonk_bank
// and <dir>/sonk_hca.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "writers/HcaHeaderWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/TrackRecordWriter.h"
#include "writers/SoundConfigWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

namespace {

using kivo::fuzzseed::put;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sonk DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    put(root / "sonk_config", "boot", SoundConfigWriter::minimalBootConfig());
    SoundConfigWriter full;
    full.parseText("category 3 1 24 0 SE\ncategory 2 2 0 1 Sub\nlayer 0 Master\nbus 2 0 -1 1 Main\n"
                   "curve level 0 0 0 1 1 4\nparameter Distance 2 4\nswitch Ground Grass Stone\nevent Hit 1\n"
                   "gains 0.5 0.75 1\nmachine 3 4096 1\nspeakers 330 30\n");
    full.addBus(1, 1, 0, 0.5f, {{0, 0.25f}}, {3, 12});
    full.addPresets(2, 1, 32, 2);
    full.addSnapshot(4, "Loud", {{1, 8, 0, 0, 2, 6}}, {});
    full.addSnapshot(2, "", {{0, 8, 0, 1, 3, 0}}, {{0, 1, 0.5f}});
    full.addDrivenCurve("Distance", 0, 100, 0, 0, 1, 2, 0, 1, {{0, 1, 0}, {1, 0, 1}});
    full.addMacro({1, 8, 2, 0, 0, 0, 0, 0});
    put(root / "sonk_config", "full", full.build());

    SoundBankWriter sound(SoundBankWriter::Kind::Sound, 3);
    sound.setName("Seed");
    sound.setFlags(1);
    for (u8 version : {1, 2, 5, 9, 10, 12, 19}) {
        SoundRecordSpec s;
        s.version = version;
        s.id = version;
        s.name = "snd" + std::to_string(version);
        s.effectTypes = {2, 7};
        sound.addSound(s);
    }
    sound.addEmptySoundSlot();
    sound.addRawRecord("seq ", Bytes{3, 0, 16, 0, 2, 2, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 32, 0, 0, 0});
    put(root / "sonk_bank", "sound", sound.build());
    // One sound of every type over weighted, grouped and ranged sequences; the last switch
    // sound's extra block lies outside its record.
    SoundBankWriter types(SoundBankWriter::Kind::Sound, 6);
    for (u8 v : {1, 2, 3}) {
        SequenceRecordSpec q;
        q.version = v;
        q.weight = static_cast<u8>(30 * v);
        q.group = v;
        q.hasRange = v >= 2;
        q.rangeStart = 0.5f * (v - 1);
        q.rangeEnd = 0.5f * v;
        q.events = {seqevent::note(0), seqevent::end()};
        types.addRawRecord("seq ", sequenceRecord(q));
    }
    for (u8 type = 1; type <= 6; ++type) {
        SoundRecordSpec s;
        s.version = type == 6 ? 12 : 19;
        s.id = type;
        s.type = type == 6 ? 5 : type;
        s.sequences = {0, 1, 2};
        s.intervalMinMs = 500;
        s.intervalMaxMs = 100; // written backwards
        s.maxGroups = 2;
        s.name = "t";
        s.switchParameter = type == 5 ? "distance" : "BattleSpeed";
        s.switchNameByOffset = type == 6;
        types.addSound(s);
    }
    Bytes typed = types.build();
    // The last record's switch name is placed through its extra block's offset (32 bytes into
    // the block); pointing that offset far past the record and the file.
    const std::string wanted = "BattleSpeed";
    const auto last = std::find_end(typed.begin(), typed.end(), wanted.begin(), wanted.end());
    if (last != typed.end() && last - typed.begin() >= 32) *(last - 32 + 3) = 0x7F;
    put(root / "sonk_bank", "types", typed);
    // Sound 0 plays a material track, sound 1 nests sound 0 and sound 2 nests itself.
    SoundBankWriter tracks(SoundBankWriter::Kind::Sound, 5);
    MaterialSpec material;
    material.data = pcm16Tone(64, 1, 440.0f, 48000);
    tracks.addRawRecord("mtrl", materialRecord(material));
    for (u16 i = 0; i < 3; ++i) {
        SoundRecordSpec s;
        s.id = static_cast<u16>(i + 1);
        s.sequences = {i};
        tracks.addSound(s);
        SequenceRecordSpec seq;
        seq.events = {seqevent::note(i), seqevent::end()};
        tracks.addRawRecord("seq ", sequenceRecord(seq));
        TrackRecordSpec t;
        t.type = i == 0 ? 1 : 2;
        static constexpr u16 kPlays[3] = {0, 0, 2}; // the material, then sounds 0 and 2
        t.index = kPlays[i];
        t.bankId = 5;
        t.effects = {biquadEntry(1, 1000.0f, 0.7f, 0.0f)};
        tracks.addTrack(t);
    }
    put(root / "sonk_bank", "tracks", tracks.build());
    SoundBankWriter music(SoundBankWriter::Kind::Music, 4);
    MusicRecordSpec m;
    m.name = "Theme";
    m.groups[0] = {Bytes(16, 1)};
    m.groups[5] = {Bytes(16, 5)};
    music.addMusic(m);
    InstrumentRecordSpec k;
    k.name = "Strings";
    music.addInstrument(k);
    put(root / "sonk_bank", "music", music.build());

    // Codec-7 streams: a header with every optional chunk and two blocks, the "dec" form, and
    // garbage ahead of a header. The first byte picks the channel count and the cut, the second
    // where the ring's pieces part.
    HcaHeaderSpec all;
    all.ath = all.loop = all.cipher = all.volume = true;
    all.loopEnd = 1;
    all.comment = "seed";
    HcaHeaderSpec dec;
    dec.decForm = true;
    dec.decStereo = true;
    dec.baseBands = 64;
    for (const auto& [name, spec, lead, cut] :
         {std::tuple{"all", all, Bytes{}, 0x01}, std::tuple{"dec", dec, Bytes{}, 0x21},
          std::tuple{"garbage", HcaHeaderSpec{}, Bytes{0x78, 0x78, 0xC8, 0x48}, 0x11}}) {
        Bytes seed = {u8(cut), 20};
        seed.insert(seed.end(), lead.begin(), lead.end());
        const Bytes header = hcaHeader(spec);
        seed.insert(seed.end(), header.begin(), header.end());
        for (int i = 0; i < 2; ++i) {
            const Bytes block = hcaBlock(spec.blockSize, u8(i));
            seed.insert(seed.end(), block.begin(), block.end());
        }
        put(root / "sonk_hca", name, seed);
    }
    // A bank whose one material is codec 7: its stream header is checked when the bank loads.
    SoundBankWriter hcaBank(SoundBankWriter::Kind::Sound, 7);
    hcaBank.setName("Codec7");
    MaterialSpec codec7;
    codec7.codec = 7;
    codec7.channels = 2;
    codec7.data = hcaHeader(all);
    hcaBank.addRawRecord("mtrl", materialRecord(codec7));
    put(root / "sonk_bank", "codec7", hcaBank.build());
    return 0;
}
