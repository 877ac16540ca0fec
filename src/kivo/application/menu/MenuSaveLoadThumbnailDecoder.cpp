#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"

#include <cstring>

#include "common/WorkInFlight.h"
#include "kivo/framework/ThreadManager.h"
#include "ks/util/LittleEndian.h"
#include "ov/jpeg/Codec.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Application::MenuSaveLoad {

namespace {

constexpr const char* DecoderTag = "Kivo/Application/Menu/SaveLoad/MenuSaveLoadThumbnailDecoder";

void WriteGuard(u8* guard) {
    for (u32 i = 0; i < MenuSaveLoadThumbnailDecoder::GuardBytes; i += 4)
        ks::util::storeLE32(guard + i, MenuSaveLoadThumbnailDecoder::GuardWord);
}

bool GuardHolds(const u8* guard) {
    if (guard == nullptr) return false;
    for (u32 i = 0; i < MenuSaveLoadThumbnailDecoder::GuardBytes; i += 4)
        if (ks::util::loadLE32(guard + i) != MenuSaveLoadThumbnailDecoder::GuardWord) return false;
    return true;
}

} // namespace

MenuSaveLoadThumbnailDecoder::MenuSaveLoadThumbnailDecoder() {
    outputBlock = static_cast<u8*>(Ov::Memory::Allocate(u64(RecordCount) * ThumbnailPixelBytes + GuardBytes, 16,
                                                        Ov::Memory::MS_SAVELOAD, DecoderTag, 62));
    inputBlock = static_cast<u8*>(Ov::Memory::Allocate(u64(RecordCount) * ThumbnailJpegBytes + GuardBytes, 16,
                                                       Ov::Memory::MS_SAVELOAD, DecoderTag, 75));
    if (outputBlock == nullptr || inputBlock == nullptr) return;
    outputGuard = outputBlock + u64(RecordCount) * ThumbnailPixelBytes;
    inputGuard = inputBlock + u64(RecordCount) * ThumbnailJpegBytes;
    WriteGuard(outputGuard);
    WriteGuard(inputGuard);
    for (int i = 0; i < RecordCount; ++i) {
        records[i].pixels = outputBlock + u64(i) * ThumbnailPixelBytes;
        nodes[i].input = inputBlock + u64(i) * ThumbnailJpegBytes;
    }
    bool started = true;
    for (int i = 0; i < WorkerCount; ++i) {
        workers[i].thread =
            Kivo::Framework::ThreadManager::CreateThread("MenuSaveLoadThumbnailDecoder", WorkerEntry, 33, 0x8000);
        const WorkerArg arg{this, i};
        started = started && workers[i].thread != nullptr &&
                  Kivo::Framework::ThreadManager::StartThread(workers[i].thread, sizeof arg, &arg);
    }
    // Requests need both workers: a queue nobody takes would never finish.
    accepting = started ? 1 : 0;
}

MenuSaveLoadThumbnailDecoder::~MenuSaveLoadThumbnailDecoder() {
    {
        std::lock_guard lock(mutex);
        stop.store(1, std::memory_order_release);
        accepting = 0;
    }
    wake.notify_all();
    for (Worker& w : workers)
        if (w.thread != nullptr && w.thread->IsStarted()) w.thread->Join();
    Ov::Memory::Free(outputBlock);
    Ov::Memory::Free(inputBlock);
}

int MenuSaveLoadThumbnailDecoder::WorkerEntry(unsigned size, const void* argument) {
    if (argument == nullptr || size != sizeof(WorkerArg)) return 0;
    WorkerArg arg;
    std::memcpy(&arg, argument, sizeof arg);
    arg.decoder->Run(arg.index);
    return 0;
}

void MenuSaveLoadThumbnailDecoder::FreeNode(Node& node) {
    if (node.inFlight.exchange(0, std::memory_order_acq_rel) != 0) common::EndWorkInFlight();
    node.cancel = 0;
    node.length = 0;
    node.output = nullptr;
    node.free.store(1, std::memory_order_release);
}

void MenuSaveLoadThumbnailDecoder::Run(int index) {
    Worker& self = workers[index];
    for (;;) {
        self.busy.store(nullptr, std::memory_order_release);
        Node* node = nullptr;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop.load(std::memory_order_acquire) != 0 || self.head != nullptr; });
            if (stop.load(std::memory_order_acquire) != 0) return;
            node = self.head;
            self.head = node->next;
            if (self.head != nullptr)
                self.head->prev = nullptr;
            else
                self.tail = nullptr;
            node->next = node->prev = nullptr;
            --self.length;
            self.busy.store(node, std::memory_order_release);
        }
        Ov::Jpeg::Codec* codec = Ov::Jpeg::Codec::GetInstance();
        int result = -1;
        if (codec != nullptr) {
            Ov::Jpeg::JpegDecodeParams p;
            p.data = node->input;
            p.dataSize = u32(node->length);
            p.pixels = node->output->pixels;
            p.pixelsCapacity = ThumbnailPixelBytes;
            p.memorySpace = Ov::Memory::MS_SAVELOAD;
            result = codec->Decode(p, nullptr);
        }
        node->output->state.store(result >= 0 ? Decoded : Free, std::memory_order_release);
        FreeNode(*node);
    }
}

bool MenuSaveLoadThumbnailDecoder::Request(i32 slot, const void* data, u64 length) {
    if (accepting != 1 || data == nullptr || length == 0) return true;
    if (length > ThumbnailJpegBytes) return false;
    OutputRecord* out = nullptr;
    for (OutputRecord& r : records)
        if (r.state.load(std::memory_order_acquire) == Free) {
            out = &r;
            break;
        }
    if (out == nullptr)
        for (OutputRecord& r : records)
            if (r.state.load(std::memory_order_acquire) == Shown && (out == nullptr || r.age < out->age)) out = &r;
    if (out == nullptr) return false;
    Node* node = nullptr;
    {
        std::lock_guard lock(mutex);
        for (Node& n : nodes)
            if (n.free.load(std::memory_order_acquire) != 0) {
                node = &n;
                n.free.store(0, std::memory_order_release);
                break;
            }
    }
    if (node == nullptr) return false;
    out->state.store(Free, std::memory_order_release);
    out->slot = slot;
    out->holdFrames = 0;
    out->state.store(Decoding, std::memory_order_release);
    node->cancel = 0;
    node->length = 0;
    node->output = out;
    std::memcpy(node->input, data, length);
    node->length = length;
    // A stepped run's next step waits for the decode, so the list fills on the same frame on
    // any machine.
    if (node->inFlight.exchange(1, std::memory_order_acq_rel) == 0) common::BeginWorkInFlight();
    {
        std::lock_guard lock(mutex);
        Worker& w = workers[nextWorker];
        node->prev = w.tail;
        node->next = nullptr;
        if (w.tail != nullptr)
            w.tail->next = node;
        else
            w.head = node;
        w.tail = node;
        ++w.length;
        nextWorker = 1 - nextWorker;
    }
    wake.notify_all();
    return true;
}

MenuSaveLoadThumbnailDecoder::OutputRecord* MenuSaveLoadThumbnailDecoder::FindDecodeJob(bool& found, i32 slot) {
    found = false;
    if (accepting != 1) return nullptr;
    for (OutputRecord& r : records) {
        if (r.slot != slot) continue;
        const i32 state = r.state.load(std::memory_order_acquire);
        if (state < Decoding || state > Shown) return nullptr;
        r.holdFrames = 2;
        r.age = frameCount;
        if (state == Shown) r.state.store(Decoded, std::memory_order_release);
        found = true;
        return &r;
    }
    return nullptr;
}

bool MenuSaveLoadThumbnailDecoder::IsIdle() {
    std::lock_guard lock(mutex);
    for (Worker& w : workers)
        if (w.busy.load(std::memory_order_acquire) != nullptr || w.head != nullptr) return false;
    return true;
}

void MenuSaveLoadThumbnailDecoder::StopRequests() {
    if (accepting != 1) return;
    {
        std::lock_guard lock(mutex);
        for (Worker& w : workers) {
            while (Node* n = w.head) {
                w.head = n->next;
                n->next = n->prev = nullptr;
                if (n->output != nullptr) n->output->state.store(Free, std::memory_order_release);
                FreeNode(*n);
            }
            w.tail = nullptr;
            w.length = 0;
        }
        accepting = 0;
    }
    wake.notify_all();
}

void MenuSaveLoadThumbnailDecoder::Reset() {
    if (!IsIdle()) {
        StopRequests();
        while (!IsIdle())
            Kivo::Framework::ThreadManager::Sleep(10);
    }
    for (Node& n : nodes)
        FreeNode(n);
    for (OutputRecord& r : records) {
        r.state.store(Free, std::memory_order_release);
        r.holdFrames = 0;
    }
    const bool ready =
        outputBlock != nullptr && inputBlock != nullptr && workers[0].thread != nullptr && workers[1].thread != nullptr;
    accepting = ready ? 1 : 0;
    frameCount = 0;
}

void MenuSaveLoadThumbnailDecoder::Tick() {
    if (accepting != 1) return;
    ++frameCount;
    for (OutputRecord& r : records) {
        if (r.state.load(std::memory_order_acquire) != Decoded) continue;
        if (r.holdFrames > 0)
            --r.holdFrames;
        else
            r.state.store(Shown, std::memory_order_release);
    }
}

bool MenuSaveLoadThumbnailDecoder::GuardsIntact() const {
    return GuardHolds(outputGuard) && GuardHolds(inputGuard);
}

} // namespace Kivo::Application::MenuSaveLoad
