// Streamed banks of any content: the head load and the slot set-up over a reader that serves
// the input as the bank file in random short reads (and nothing at times), then the slot
// operations a material player makes. The first four bytes choose the buffer size, the slot
// count and the reads' pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sonk/core/Memory.h"
#include "sonk/stream/StreamBank.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}

void Release(void* p) {
    std::free(p);
}

struct ShortReader : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        state = state * 1103515245u + 12345u;
        const u32 pick = state >> 16;
        if (pick % 5 == 0 || r.fileOffset < 0 || static_cast<std::size_t>(r.fileOffset) >= size) return 0;
        i32 n = static_cast<i32>(1 + pick % 97);
        if (n > r.count) n = r.count;
        if (static_cast<std::size_t>(n) > size - static_cast<std::size_t>(r.fileOffset))
            n = static_cast<i32>(size - static_cast<std::size_t>(r.fileOffset));
        std::memcpy(r.destination, data + r.fileOffset, static_cast<std::size_t>(n));
        return n;
    }
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    u32 state = 1;
};

// The bank is gone before the memory hooks are.
void Run(ShortReader& reader, std::vector<u8>& buffer, u8 choice) {
    sonk::StreamBank bank;
    sonk::StreamBank::LoadRequest request;
    request.handle = 0x10001;
    request.reader = &reader;
    request.buffer = buffer.data();
    request.size = static_cast<u32>(buffer.size());
    request.slotCount = static_cast<u8>(1 + choice % 16);
    request.kind = (choice & 0x80) != 0 ? 2 : 1;
    if (bank.Init(request) == 0) {
        for (int step = 0; step < 400; ++step)
            bank.Update();
        int player = 0;
        for (i32 i = 0; i < bank.GetSlotCount(); ++i) {
            sonk::StreamSlot* s = bank.GetSlot(i);
            s->RequestStart(i, 0.5 * i);
            for (int step = 0; step < 40; ++step) {
                bank.Update();
                const i32 n = s->GetReadableBytes();
                if (n > 0 && s->GetReadPointer() != nullptr) {
                    volatile u8 sink = s->GetReadPointer()[n - 1];
                    (void)sink;
                }
                s->Consume(n / 2 + 1);
                s->AcknowledgeLoop();
                s->Release(n / 3 + 1);
                s->GetFillRatio();
                s->IsEndReached();
            }
            s->Seek(true, 1.25);
            s->Attach(&player);
            s->Detach(&player);
            bank.Update();
        }
        bank.GetPrefetchRatio();
        bank.FindFreeSlotForMaterial(0);
        bank.FindIdleSlot();
        bank.StopAllSlots();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    sonk::InstallMemoryHooks(&Allocate, &Release);
    ShortReader reader;
    reader.data = data + 4;
    reader.size = size - 4;
    reader.state = data[2] | (u32{data[3]} << 8);
    std::vector<u8> buffer(64u + 256u * data[0]);
    Run(reader, buffer, data[1]);
    sonk::RemoveMemoryHooks();
    return 0;
}
