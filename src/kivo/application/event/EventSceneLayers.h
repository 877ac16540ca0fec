#pragma once
// The event scene's screen and sound helpers: a fade slot's layer completed at once, and the
// sounds of chosen categories faded out over the bank controllers and the stream players.
#include "common/Types.h"

namespace Kivo::Application {

// The sound layer as the fade-out uses it; the defaults are the bank controllers' voice lists
// and the two stream players.
struct SceneSoundServices {
    // Every voice of bank controller `index` fades out over `seconds`.
    void (*stopController)(int index, f32 seconds) = nullptr;
    // Stream player `player`'s music stops over `milliseconds`.
    void (*stopStream)(int player, u32 milliseconds) = nullptr;
    // Entry `entry` (0-63) of the sound layer's category table: the bank controller it names
    // and its category mask; false for a free entry. The default is the loaded-bank table.
    bool (*categoryEntry)(int entry, i32* controller, u32* mask) = nullptr;
};
// Installs services; an absent entry takes its default.
void SetSceneSoundServices(const SceneSoundServices& services);

// Fade slot `index` (layers 4, 2, 1, 2): 1 when its layer has finished; otherwise, unless the
// layer's level is above 128, the layer stands at its target colour at once; 0.
int StartSceneFade(int index);
// The sounds of the selected categories fade out over `milliseconds`: bits 1-4 the voices of
// bank controllers 1, 2, 3 and 6, then every controller of a category table entry whose mask
// shares a bit with `categories`, bits 7 and 8 the two stream players' music.
void FadeOutSounds(u32 categories, u32 milliseconds);
// The close of an event scene: the sounds of categories 2-6 stop at once, and when the scene's
// sound is to be restored its music plays again (forced: only over a stopped stream).
void CloseEventScene(bool restoreSound);

} // namespace Kivo::Application
