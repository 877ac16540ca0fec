// Writes the seeds of the music record walk: <dir>/sonk_music (a music bank with every record
// kind at its newest versions, and one at the oldest).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "SeedFile.h"
#include "writers/MusicBankWriter.h"

using namespace kivo::tools;

namespace {

Bytes Bank(u8 musicVersion, u8 sectionVersion, u8 mixVersion) {
    MusicBankWriter w(5);
    w.addPcmStream(std::vector<i16>(256, 100), 1);
    w.addPcmStream(std::vector<i16>(256, -100), 1);
    MusicSpec m;
    m.record.version = musicVersion;
    m.record.id = 1;
    m.record.name = "Seed";
    m.record.flags10 = 0x41;
    for (i8 s = 0; s < 2; ++s) {
        SectionSpec sec;
        sec.version = sectionVersion;
        sec.index = s;
        sec.name = "S";
        sec.length = 256;
        sec.next = static_cast<i8>(1 - s);
        sec.barMap = {{1, -1}};
        sec.tracks = {{2, 1, static_cast<u16>(s), 0, 0, 256, 0}};
        TempoEntrySpec tempoOnly;
        tempoOnly.meter = false;
        tempoOnly.bar = 1;
        tempoOnly.sample = 128;
        sec.tempo = {{}, tempoOnly};
        sec.markerLists = {{{0, MusicTimeWord(0, 1, 0), 3, 9}}};
        sec.automation = {{0, 0.5f, 0.1f, 64}};
        m.sections.push_back(sec);
    }
    MixStateSpec a;
    a.version = mixVersion;
    a.trackLevels = {{1, 1, 1, 1, 1, 1, 1, 1}, {0.5f, 1, 1, 1, 1, 1, 1, 1}};
    MixTransitionSpec bar;
    bar.syncType = 7;
    bar.timeUnit = 3;
    bar.offset = 1.0f;
    bar.morphTime = 0.5f;
    bar.stinger = 0;
    a.transitions = {bar};
    MixStateSpec b = a;
    b.index = 1;
    m.mixStates = {a, b};
    m.actions = {{1, 0.5f}, {2, 0, 0, 0, 1}, {3, 1.0f, 0.5f, 0, 0, 1}};
    m.presets = {{2, 1, 0, 0.1f, 0, 0.2f}, {3, 0, 1, 0, MusicTimeWord(1, 0, 0), 0.0f}};
    m.bindings = {{4, 1, 0, 0, 1, "zeroone_slot0", {{0, 0, 0}, {1, 1, 0}}}};
    // Rules with every opcode: comparisons of the times, the marker value, the mix state and a
    // game parameter (its name after the instruction), then each edit.
    auto f = [](float x) {
        Bytes b(4);
        std::memcpy(b.data(), &x, 4);
        return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& x : parts)
            b.insert(b.end(), x.begin(), x.end());
        return b;
    };
    Bytes named = cat({{3, 0, 5, 0, 0, 0, 0, 0}, f(0.5f)});
    const char name[16] = "Speed";
    m.rules = {{0,
                0,
                1,
                {{16, cat({{3, 0, 0, 0}, {0, 0, 0, 0}})},
                 {18, {0, 0, 0, 0, 0, 0, 0, 0}},
                 {256, {7, 0, 0, 0}},
                 {257, cat({{0, 0, 0, 0}, f(0.8f)})},
                 {258, cat({{1, 2, 0, 0}, f(0.1f), f(0.0f)})},
                 {258, cat({{0, 1, 0, 0}, f(0.2f), f(-0.1f)})},
                 {261, {1, 1, 0, 0}},
                 {1, {}}}},
               {1,
                -1,
                -1,
                {{17, {1, 0, 0, 0, 9, 0, 0, 0}},
                 {260, cat({{0, 0, 1, 0}, f(0.1f), f(0.0f)})},
                 {259, f(0.25f)},
                 {261, {0xFF, 0, 0, 0}}}},
               {0, -1, 1, {{19, named}}}};
    m.rules.back().instructions.back().operands.insert(m.rules.back().instructions.back().operands.end(), name,
                                                       name + 16);
    w.addMusic(m);
    StingerSpec st;
    st.variations = {{1, 0, 0x8000, 1.0f, 256, 48000}, {1, 1, 0, 1.0f, 128, 48000}};
    w.addStinger(st);
    // Every pick mode, and a variation whose length source lies outside the instrument.
    for (u8 mode : {1, 3, 4, 5}) {
        StingerSpec pick;
        pick.pickMode = mode;
        pick.variations = {{60, 0, 0, 0.5f, 4800, 48000}, {40, 1, 9, 1.0f, 2400, 0}};
        w.addStinger(pick);
    }
    return w.build();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sonk_music DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "sonk_music";
    kivo::fuzzseed::put(dir, "newest", Bank(15, 14, 3));
    kivo::fuzzseed::put(dir, "oldest", Bank(0, 0, 0));
    return 0;
}
