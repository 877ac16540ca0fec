// Writes the seeds of the engine's own readers: <dir>/sonk_opus (Opus materials with their
// packets behind the record) and <dir>/sonk_event (event records with action lists).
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
    return 0;
}
