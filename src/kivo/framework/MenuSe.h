#pragma once
// The menus' sound effects by sound id, through one replaceable call: the lists, the context
// menus and their derived menus all play through it.
#include "common/Types.h"
#include "kivo/framework/SoundEffects.h"

namespace Kivo::Framework {

using MenuSePlayer = i32 (*)(i32 soundId, f32 volume);
inline i32 DefaultMenuSe(i32 soundId, f32 volume) {
    return PlaySeVolume(soundId, 0, volume);
}
inline MenuSePlayer g_menuSePlayer = DefaultMenuSe;
inline i32 PlayMenuSe(i32 soundId, f32 volume = 1.0f) {
    return g_menuSePlayer != nullptr ? g_menuSePlayer(soundId, volume) : -1;
}

namespace MenuSe {
enum : i32 { Decide = 2, Cancel = 3, Error = 4, OpenMenu = 26, OpenMenuAlt = 27, Hover = 101 };
}

} // namespace Kivo::Framework
