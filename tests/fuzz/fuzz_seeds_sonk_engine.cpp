// Writes the seeds of the engine's own readers: <dir>/sonk_opus (Opus materials with their
// packets behind the record), <dir>/sonk_event (event records with action lists) and
// <dir>/sonk_macro (macro command lists).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/OpusMaterialWriter.h"
#include "writers/SoundConfigWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

namespace {

using kivo::fuzzseed::put;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sonk_engine DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    for (int channels : {1, 2}) {
        std::vector<i16> pcm(static_cast<std::size_t>(4800 * channels));
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = i16(8000.0 * std::sin(0.05 * double(i)));
        OpusMaterialSpec spec;
        spec.channels = channels;
        spec.loopStart = channels == 2 ? 960 : 0;
        spec.loopEnd = channels == 2 ? 3000 : 0;
        OpusMaterial m;
        if (!BuildOpusMaterial(pcm, spec, &m)) return 1;
        Bytes b = m.record;
        appendBytes(b, m.packets);
        put(root / "sonk_opus", "tone" + std::to_string(channels), b);
    }
    SoundConfigWriter w;
    w.parseText("eventset Play2xSpeed BattleSpeed 2\n");
    Bytes list = SoundConfigWriter::eventAction(2, {100, 0, 0, 0});
    appendBytes(list, SoundConfigWriter::eventAction(0x300, {1, 0, 0, 0, 0, 0, 0, 0}));
    appendBytes(list, SoundConfigWriter::eventAction(1));
    w.addEventWithActions("Rain", 2, list, SoundConfigWriter::eventAction(1));
    int n = 0;
    for (const Bytes& record : w.chunk("evt ").records)
        put(root / "sonk_event", "event" + std::to_string(n++), record);

    SoundConfigWriter macros;
    macros.parseText("macro 18 0 1 0 0 0 | 160 3 2 1 0 0.05 | 1\n"
                     "macro 17 0 0 0 0 1 | 23 4 1 0 0 0.0 | 160 3 1 2 0 0.1 | 2 1 | 161\n"
                     "macro 24 0 1 0 0 0.1 0.5 | 26 2 | 16 | 27 4 1 0 0 0 | 163 3 0 0 0 0.5 0.2\n"
                     "macro 165 3 1 0 0 0.5 0.2 | 166 1 | 162 3 0 1 0 0.5 | 167 3 0 1 | 168 3 0 1 | 169 3 0 1 | "
                     "170 3 0 0 | 171 3 0 0 | 172 3 0 1 1 0.5 0.1 | 25 | 19 | 20 | 21 | 22 2 0 0 0 1.0\n");
    n = 0;
    for (const Bytes& record : macros.chunk("mcr ").records)
        if (record.size() > 8)
            put(root / "sonk_macro", "macro" + std::to_string(n++), Bytes(record.begin() + 8, record.end()));
    return 0;
}
