// Opening a movie file from memory and presenting it over a few seconds of game frames; and
// the same bytes through the multimedia library's extractor and decoder, fed to the end.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/framework/MovieStreamReader.h"
#include "nn/movie/Movie.h"
#include "nn/os/Event.h"
#include "support/MovieFeed.h"

namespace {

// The fuzz input as the one file a reader serves.
class MemoryReader final : public movie::ClientStreamReader {
public:
    MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Open(const char*, void** out) override {
        *out = this;
        return true;
    }
    u64 Read(void* handle, i64 offset, void* buffer, u64 length) override {
        if (handle != this || offset < 0 || static_cast<u64>(offset) >= size_) return 0;
        const u64 n = std::min<u64>(length, size_ - static_cast<u64>(offset));
        std::memcpy(buffer, data_ + offset, n);
        return n;
    }
    bool Close(void* handle) override { return handle == this; }
    void GetSize(void* handle, i64* out) override {
        if (handle == this) *out = static_cast<i64>(size_);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

void DecodeThroughTheLibrary(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    Kivo::Framework::SystemMemoryAllocator allocator(Ov::Memory::MS_movie);
    MemoryReader reader(data, size);
    movie::Extractor extractor(movie::ContainerType_WebM);
    if (extractor.SetDataSource(&reader, "fuzz.webm") != movie::Status_Success) return;
    i32 tracks = 0;
    extractor.GetTrackCount(&tracks);
    i32 video = -1;
    i32 type = 0;
    movie::MediaData format;
    for (i32 i = 0; i < tracks && video < 0; ++i) {
        std::string mime;
        if (extractor.GetTrackConfiguration(i, &format) != movie::Status_Success) continue;
        format.FindString("mime", &mime);
        type = Kivo::Framework::MovieVideoTypeOf(mime);
        if (type != 0) video = i;
    }
    if (video < 0 || extractor.SelectTrack(video) != movie::Status_Success) return;
    nn::os::EventType output;
    nn::os::InitializeEvent(&output, false, nn::os::EventClearMode_AutoClear);
    {
        movie::Decoder decoder(type, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, 16);
        decoder.RegisterClientEvents(nullptr, &output, nullptr, nullptr);
        if (decoder.Configure(format) == movie::Status_Success && decoder.Start() == movie::Status_Success) {
            std::vector<u8> frame(1u << 20);
            bool fedEnd = false;
            for (int step = 0; step < 4000; ++step) {
                support::FeedDecoderInput(extractor, decoder, fedEnd);
                i32 out = -1, left = 0;
                i64 time = 0;
                u32 flags = 0;
                if (decoder.AcquireOutputBufferIndex(&out, &time, &flags, &left) != movie::Status_Success) {
                    nn::os::TimedWaitEvent(&output, nn::TimeSpan::FromMilliSeconds(2));
                    continue;
                }
                movie::MediaData f;
                decoder.GetOutputBufferFormat(out, &f);
                movie::Buffer into;
                into.SetDataAndCapacity(frame.data(), frame.size());
                const movie::Status copied = decoder.GetOutputBuffer(out, &into);
                i32 stride = 0, uv = 0, h = 0;
                f.FindInt32("nv12-y-stride", &stride);
                f.FindInt32("nv12-uv-offset", &uv);
                f.FindInt32("height", &h);
                if (copied == movie::Status_Success && flags == 0 &&
                    into.Size() < static_cast<u64>(uv) + static_cast<u64>(stride) * static_cast<u64>(h / 2))
                    std::abort();
                decoder.ReleaseOutputBufferIndex(out);
                if (flags & movie::BufferFlag_EndOfStream) break;
            }
        }
    }
    nn::os::FinalizeEvent(&output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeThroughTheLibrary(data, size);
    return 0;
}
