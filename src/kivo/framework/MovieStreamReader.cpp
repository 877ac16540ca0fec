#include "kivo/framework/MovieStreamReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "nn/fs/File.h"

namespace Kivo::Framework {

struct StreamReader::Handle {
    nn::fs::FileHandle file{};
};

StreamReader::~StreamReader() {
    // The library closes what it opens; a reader dropped with its file open still lets it go.
    if (handle_ != nullptr) Close(handle_);
}

bool StreamReader::Open(const char* path, void** outHandle) {
    if (path == nullptr || outHandle == nullptr) return false;
    if (handle_ != nullptr) Close(handle_);
    auto* h = new Handle();
    if (nn::fs::OpenFile(&h->file, path, nn::fs::OpenMode_Read).IsFailure()) {
        delete h;
        return false;
    }
    handle_ = h;
    *outHandle = h;
    i64 size = 0;
    if (nn::fs::GetFileSize(&size, h->file).IsFailure()) size = 0;
    size_ = size;
    return true;
}

u64 StreamReader::Read(void* handle, i64 offset, void* buffer, u64 length) {
    if (handle == nullptr || offset < 0 || buffer == nullptr || length == 0 || handle != handle_) return 0;
    std::size_t read = 0;
    if (nn::fs::ReadFile(&read, handle_->file, offset, buffer, static_cast<std::size_t>(length)).IsFailure()) return 0;
    return read;
}

bool StreamReader::Close(void* handle) {
    if (handle == nullptr || handle != handle_) return false;
    nn::fs::CloseFile(handle_->file);
    delete handle_;
    handle_ = nullptr;
    size_ = 0;
    return true;
}

void StreamReader::GetSize(void* handle, i64* outSize) {
    if (handle == nullptr || outSize == nullptr || handle != handle_) return;
    *outSize = size_;
}

namespace {

std::atomic<Allocator*> g_allocator{nullptr};

void* AllocateCallback(std::size_t size, std::size_t alignment, void* user) {
    return static_cast<Allocator*>(user)->Allocate(size, alignment);
}

void FreeCallback(void* block, void* user) {
    static_cast<Allocator*>(user)->Free(block);
}

void* ReallocateCallback(void* block, std::size_t size, void* user) {
    return static_cast<Allocator*>(user)->Reallocate(block, size);
}

} // namespace

Allocator::Allocator() {
    g_allocator.store(this);
    movie::SetAllocator(AllocateCallback, FreeCallback, ReallocateCallback, this);
}

Allocator::~Allocator() {
    g_allocator.store(nullptr);
    movie::SetAllocator(nullptr, nullptr, nullptr, nullptr);
}

Allocator* Allocator::GetInstance() {
    return g_allocator.load();
}

SystemMemoryAllocator::~SystemMemoryAllocator() {
    // Unregister first so no library thread reaches the size table while it goes.
    movie::SetAllocator(nullptr, nullptr, nullptr, nullptr);
}

void* SystemMemoryAllocator::Allocate(u64 size, u64 alignment) {
    void* block = Ov::Memory::Allocate(size, std::max<u64>(alignment, 1), area,
                                       "Framework/Common/Decoder/MovieVideoSwitchDecoder", 73);
    if (block != nullptr) {
        std::lock_guard<std::mutex> hold(sizesLock_);
        sizes_[block] = size;
    }
    return block;
}

void SystemMemoryAllocator::Free(void* block) {
    if (block == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(sizesLock_);
        sizes_.erase(block);
    }
    Ov::Memory::Free(block);
}

void* SystemMemoryAllocator::Reallocate(void* block, u64 size) {
    void* fresh = Allocate(size, 8192);
    if (fresh == nullptr) return nullptr;
    if (block != nullptr) {
        u64 old = 0;
        {
            std::lock_guard<std::mutex> hold(sizesLock_);
            const auto it = sizes_.find(block);
            if (it != sizes_.end()) old = it->second;
        }
        std::memcpy(fresh, block, static_cast<std::size_t>(std::min(old, size)));
        Free(block);
    }
    return fresh;
}

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

i32 MovieVideoTypeOf(const std::string& mime) {
    if (!StartsWithNoCase(mime, "video/")) return 0;
    if (StartsWithNoCase(mime, "video/avc")) return 1;
    if (StartsWithNoCase(mime, "video/x-vnd.on2.vp8")) return 2;
    if (StartsWithNoCase(mime, "video/x-vnd.on2.vp9")) return 3;
    return 0;
}

movie::Status FindMovieVideoTrack(const char* path, MovieVideoTrack* out) {
    if (path == nullptr || out == nullptr) return movie::Status_NullArgument;
    *out = MovieVideoTrack{};
    StreamReader reader;
    movie::Extractor extractor(movie::ContainerTypeOf(path));
    const movie::Status opened = extractor.SetDataSource(&reader, path);
    if (opened != movie::Status_Success) return opened;
    extractor.GetTrackCount(&out->trackCount);
    if (out->trackCount < 1) return movie::Status_TrackOutOfRange;
    for (i32 i = 0; i < out->trackCount; ++i) {
        movie::MediaData format;
        if (extractor.GetTrackConfiguration(i, &format) != movie::Status_Success) continue;
        std::string mime;
        format.FindString("mime", &mime);
        format.FindInt64("durationUs", &out->durationUs);
        const i32 type = MovieVideoTypeOf(mime);
        if (type == 0 || out->track >= 0) continue;
        out->track = i;
        out->videoType = type;
        out->mime = mime;
        format.FindInt32("width", &out->width);
        format.FindInt32("height", &out->height);
        format.FindInt32("frame-rate", &out->frameRate);
    }
    return out->track >= 0 ? movie::Status_Success : movie::Status_Unsupported;
}

} // namespace Kivo::Framework
