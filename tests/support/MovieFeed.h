#pragma once

#include "nn/movie/Movie.h"

namespace support {

// Hands the decoder every input buffer it has free, each filled with the extractor's next sample;
// the buffer after the last sample goes in empty with the end mark, and `fedEnd` then stays set.
inline void FeedDecoderInput(movie::Extractor& extractor, movie::Decoder& decoder, bool& fedEnd) {
    i32 in = -1, left = 0;
    while (!fedEnd && decoder.AcquireInputBufferIndex(&in, &left) == movie::Status_Success) {
        movie::Buffer buffer;
        decoder.GetInputBuffer(in, &buffer);
        i64 t = 0;
        u32 flags = 0;
        if (extractor.Read(&buffer) != movie::Status_Success || buffer.Size() == 0) {
            flags = movie::BufferFlag_EndOfStream;
            fedEnd = true;
        }
        extractor.GetSampleTime(&t);
        decoder.SendInputBufferForDecode(in, buffer.Offset(), buffer.Size(), t, flags);
        extractor.Advance();
    }
}

} // namespace support
