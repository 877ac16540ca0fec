#pragma once
// The game's movie decoder; it publishes itself. Filled in with movie playback.
#include "common/Types.h"

namespace Kivo::Framework {

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    void Close() { ++closeCount; }

    VideoDecoder* decoder = nullptr;
    u32 closeCount = 0;
    static MovieDecoder* GetInstance() { return s_instance; }

private:
    static MovieDecoder* s_instance;
};

} // namespace Kivo::Framework
