#pragma once
// The console codec over libjpeg. Encode retries at falling qualities until the image fits;
// both operations take their working memory from the caller's memory area.
#include "ov/jpeg/Codec.h"

namespace Ov::Jpeg::Kesto {

class KestoCodec final : public Codec {
public:
    KestoCodec() = default;
    ~KestoCodec() override = default;

    int Encode(const JpegEncodeParams& params) override;
    int Decode(const JpegDecodeParams& params, JpegImageInfo* info) override;
};

} // namespace Ov::Jpeg::Kesto
