#pragma once
// The save thumbnails' decoder: the JPEGs of the listed saves are decoded on two worker
// threads into six 384x216 RGBA records, reused least recently shown first. All memory is
// allocated once; requests never allocate.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/Types.h"

namespace Ov::Threading {
class Thread;
}

namespace Kivo::Application::MenuSaveLoad {

constexpr u32 ThumbnailWidth = 384, ThumbnailHeight = 216;
constexpr u32 ThumbnailPixelBytes = ThumbnailWidth * ThumbnailHeight * 4;
constexpr u32 ThumbnailJpegBytes = 102400;

class MenuSaveLoadThumbnailDecoder {
public:
    static constexpr int RecordCount = 6;
    static constexpr int WorkerCount = 2;
    static constexpr u32 GuardWord = 0xDEADBEEF;
    static constexpr u32 GuardBytes = 32;

    enum : i32 { Free = 0, Decoding = 1, Decoded = 2, Shown = 3 };

    struct OutputRecord {
        std::atomic<i32> state{Free};
        u8* pixels = nullptr;
        u64 age = 0;
        i32 slot = -1;
        u8 holdFrames = 0;
    };

    // Allocates both blocks (area 18) with their guards and starts the two workers; without
    // its memory or its threads the decoder takes no requests.
    MenuSaveLoadThumbnailDecoder();
    // Stops and joins the workers, then frees the blocks.
    ~MenuSaveLoadThumbnailDecoder();
    MenuSaveLoadThumbnailDecoder(const MenuSaveLoadThumbnailDecoder&) = delete;
    MenuSaveLoadThumbnailDecoder& operator=(const MenuSaveLoadThumbnailDecoder&) = delete;

    // Queues a decode of `length` JPEG bytes for `slot`. While not taking requests, or without
    // data, it reports success and does nothing; false when every record or node is in use or
    // the data exceeds a node's 102,400 bytes.
    bool Request(i32 slot, const void* data, u64 length);
    // The record of `slot` (states 1-3), kept for two more ticks and made the most recent; a
    // shown one becomes decoded again. Null while not taking requests.
    OutputRecord* FindDecodeJob(bool& found, i32 slot);
    bool IsIdle();
    // Drops the queued jobs and takes no more requests; running decodes finish.
    void StopRequests();
    // Waits for the running decodes, then frees every node and record and takes requests again.
    void Reset();
    // Once per frame: counts the frame; decoded records past their hold become shown.
    void Tick();
    bool Accepting() const { return accepting == 1; }
    const OutputRecord& Record(int i) const { return records[i]; }
    // Both blocks' guards still hold their words.
    bool GuardsIntact() const;

private:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        std::atomic<u8> free{1};
        std::atomic<u8> inFlight{0}; // queued or decoding: counted as work the frame loop waits for
        u8 cancel = 0;
        OutputRecord* output = nullptr;
        u8* input = nullptr;
        u64 length = 0;
    };
    struct Worker {
        std::shared_ptr<Ov::Threading::Thread> thread;
        Node* head = nullptr;
        Node* tail = nullptr;
        i32 length = 0;
        std::atomic<Node*> busy{nullptr};
    };
    struct WorkerArg {
        MenuSaveLoadThumbnailDecoder* decoder;
        int index;
    };

    static int WorkerEntry(unsigned size, const void* argument);
    void Run(int index);
    static void FreeNode(Node& node);

    std::atomic<u32> stop{0};
    std::mutex mutex;
    std::condition_variable wake;
    i32 accepting = 0;
    OutputRecord records[RecordCount];
    u8* outputBlock = nullptr;
    u8* outputGuard = nullptr;
    Node nodes[RecordCount];
    Worker workers[WorkerCount];
    u8* inputBlock = nullptr;
    u8* inputGuard = nullptr;
    u64 frameCount = 0;
    i32 nextWorker = 0;
};

} // namespace Kivo::Application::MenuSaveLoad
