#pragma once
// The menu block bits (bits 0-7 of 18 words). Filled in with the menu framework.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr int MenuBlockFlagWords = 18;
inline u32 MenuBlockFlags[MenuBlockFlagWords] = {};

} // namespace Kivo::Application
