#pragma once
// Sections the music tests build their pieces from.
#include "sonk/music/MusicTime.h"
#include "writers/MusicBankWriter.h"

namespace sonk_test {

// Section `index` of `bars` bars at 480 BPM (`barSamples` a bar), on the bar grid, whose one
// track plays stream `index` over the whole section; it loops to itself when `next` is its own
// index (else its loop is empty).
inline kivo::tools::SectionSpec BarSection(i8 index, i32 bars, i8 next, i32 barSamples) {
    kivo::tools::SectionSpec sec;
    sec.index = index;
    sec.length = bars * barSamples;
    sec.loopEnd = next == index ? sec.length : 0;
    sec.next = next;
    sec.syncType = sonk::kSyncBar;
    sec.endTime = kivo::tools::MusicTimeWord(static_cast<i16>(bars), 0, 0);
    kivo::tools::TempoEntrySpec tempo;
    tempo.bpm = 480.0f;
    sec.tempo = {tempo};
    sec.tracks = {{2, 0, static_cast<u16>(index), 0, 0, sec.length}};
    return sec;
}

} // namespace sonk_test
