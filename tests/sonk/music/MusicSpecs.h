#pragma once
// Sections the music tests build their pieces from.
#include <vector>

#include "sonk/bus/BusManager.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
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

// One mixer frame after the players' updates: the material players step, the frame renders and
// lane 0 of the master output is appended to `out`.
inline void RenderMasterFrame(std::vector<f32>& out) {
    sonk::UpdateMaterialPlayers(0.005f);
    sonk::Mixer::RenderFrame();
    const f32* b = sonk::GetBusManager()->GetOutputNode(2)->GetBuffer();
    for (int i = 0; i < 256; ++i)
        out.push_back(b[i * 8]);
}

} // namespace sonk_test
