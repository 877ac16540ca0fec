#pragma once
// Result stage services for the result tests: every call answers at once and records nothing;
// a test replaces the calls it watches.
#include "kivo/application/result/BattleResultManager.h"

namespace result_test {

inline Kivo::Application::BattleResultStageServices QuietStageServices() {
    Kivo::Application::BattleResultStageServices s;
    s.stream0Stopped = [] { return true; };
    s.stopMusic = [] {};
    s.playResultMusic = [](int) {};
    s.effectCreate = [](u32, u32) { return 0x2000'0001u; };
    s.effectLoadState = [](u32) { return 2; };
    s.effectStart = [](u32) {};
    s.effectEntry = [](u32, i32) {};
    s.fade = [](int, u32, u32, u32) {};
    s.fadeCut = [](int, u32, u32, u32) {};
    s.fadesFinished = [] { return true; };
    s.timingRow = [](int) { return 0; };
    s.report = [](const char*) {};
    s.effectOnEvent = [](u32, void (*)(u32, int)) {};
    return s;
}

} // namespace result_test
