#pragma once
// The 16 one-byte request flags that menu screens raise for the game's other parts; a
// full-screen menu keeps them aside while it is shown and puts them back when it goes.
#include "common/Types.h"

namespace Kivo::Framework {

inline constexpr int GlobalRequestFlagCount = 16;
inline u8 g_globalRequestFlags[GlobalRequestFlagCount] = {};

// Set while the screen over the game wants no menu of its own shown: the battle then keeps its
// system button closed. No screen raises it yet.
inline u8 g_menuSuppress = 0;

} // namespace Kivo::Framework
