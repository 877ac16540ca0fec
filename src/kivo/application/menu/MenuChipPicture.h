#pragma once
// The menu's chip pictures as engine textures: a chip file is a BTX image, or a picture
// (a "pak" pack or an image record, behind a "btx" mark or not) whose indexed pixels are
// drawn in its first palette.
#include "common/Types.h"

namespace Kivo::Framework {
struct ChipTexture;
}

namespace Kivo::Application {

// Sets the chip's texture and texel size; false for data it cannot read.
bool BuildMenuChipTexture(Kivo::Framework::ChipTexture& chip, const u8* data, u64 size);

} // namespace Kivo::Application
