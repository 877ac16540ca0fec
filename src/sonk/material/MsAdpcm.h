#pragma once
// Microsoft ADPCM blocks: per channel a predictor index, a delta and two history samples, then
// 4-bit codes, high nibble first, channels interleaved.
#include "common/Types.h"

namespace sonk {

// 2 x blockAlign / channels - 12; 0 or less for a layout no block can hold (channels 0 gives -12).
i32 MsAdpcmSamplesPerBlock(i32 blockAlign, i32 channels);

// Decodes whole blocks from source into interleaved 16-bit samples while both the source and
// the destination have room for one more block, and stops at a block whose predictor index is
// not one of the seven. Returns the bytes written; consumed receives the source bytes used.
i32 DecodeMsAdpcm(const u8* source, i32 sourceBytes, i16* destination, i32 destinationBytes, i32 blockAlign,
                  i32 channels, i32* consumed = nullptr);

} // namespace sonk
