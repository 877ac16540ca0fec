#include "sonk/stream/StreamBank.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "ks/util/LittleEndian.h"
#include "sonk/core/Memory.h"
#include "nn/diag/Log.h"

namespace sonk {
namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

constexpr u32 kMaterialHeaderMin = 32;
constexpr i64 kMaxOffset = 0x7FFFFFFF;

class Locked {
public:
    explicit Locked(nn::os::MutexType& m) : m_(m) { nn::os::LockMutex(&m_); }
    ~Locked() { nn::os::UnlockMutex(&m_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    nn::os::MutexType& m_;
};

i32 RoundUp(i32 v, i32 block) {
    return (v + block - 1) / block * block;
}

} // namespace

// ---- StreamSlot ----

StreamSlot::StreamSlot() {
    nn::os::InitializeMutex(&mutex, true, 0);
}

StreamSlot::~StreamSlot() {
    nn::os::FinalizeMutex(&mutex);
}

void StreamSlot::EmptyRing() {
    readPos = 0;
    endPos = -1;
    loopPos = -1;
    writePos = 0;
    queued = 0;
    wrapGap = 0;
    queuedAtWrap = 0;
}

void StreamSlot::Idle(const char* why) {
    nn::diag::LogVerbose(0, "sonk: streamed bank %016" PRIx64 ": slot left idle for material %d: %s",
                         bank != nullptr ? bank->handle : 0, material, why);
    Locked lock(mutex);
    state = kIdle;
    material = -1;
}

i32 StreamSlot::ReadAt(u8* destination, i32 count, i32 fileOffset, i32 urgency) {
    if (count < 1 || bank == nullptr || bank->reader == nullptr) return 0;
    StreamReadRequest request;
    request.destination = destination;
    request.count = count;
    request.fileOffset = fileOffset;
    request.urgency = urgency;
    request.ringSize = ringSize;
    request.context = bank->context;
    const i32 n = bank->reader->Read(request);
    if (n <= 0) return 0;
    return n < count ? n : count;
}

i32 StreamSlot::RequestStart(i32 index, f64 seconds) {
    Locked lock(mutex);
    if (bank == nullptr || index < 0 || index >= bank->MaterialCount()) return -1;
    if (material == index && state == kParked) {
        if (seconds > 0.0) Seek(false, seconds);
        state = kStreaming;
        return 0;
    }
    if (bank->GetLoadState() != StreamBank::kLoaded) return -1;
    state = kStartRequested;
    material = index;
    startTime = seconds;
    seekDone = 0;
    return 0;
}

i32 StreamSlot::Seek(bool force, f64 seconds) {
    Locked lock(mutex);
    if (state < kStreaming || state > kParked) return -1;
    if (seekDone != 0 && !force) return -1;
    const DataRecord h = GetMaterialView();
    const u32 headerSize = h.U16(2);
    const u8 channels = h.U8(4);
    const f64 target = static_cast<f64>(h.U32(8)) * seconds;
    if (!(target >= 0.0) || target > 4294967295.0) return -1;
    u32 sample = static_cast<u32>(target);
    if (Loops() && sample >= loopEndSample + 1u) {
        const u32 length = loopEndSample + 1u - loopStartSample;
        sample = loopStartSample + (sample - loopStartSample) % length;
    }
    i64 offset = 0;
    u32 skip = 0;
    switch (h.U8(5)) {
    case 7:
        offset = static_cast<i64>((static_cast<u64>(sample) + h.U16(headerSize + 10)) >> 10) * blockSize;
        break;
    case 2: {
        const i32 perBlock = 2 * blockSize / channels - 12;
        const u32 index = sample / static_cast<u32>(perBlock);
        offset = static_cast<i64>(index) * blockSize;
        skip = sample - index * static_cast<u32>(perBlock);
        break;
    }
    case 1:
        offset = static_cast<i64>(sample) * channels * 2;
        break;
    case 8: {
        // One packet ahead of the one holding the sample: the decoder warms up on it.
        const i64 frame = h.U32(8) / 50;
        if (frame <= 0) return -1;
        const i64 at = static_cast<i64>(sample) + h.I16(headerSize + 28);
        const i64 k = at / frame > 1 ? at / frame : 1;
        offset = (k - 1) * blockSize;
        skip = static_cast<u32>(at - (k - 1) * frame);
        break;
    }
    default:
        break;
    }
    // A place past the data would stream nothing and never reach the end.
    if (offset < 0 || offset > static_cast<i64>(dataEnd) - dataStart) return -1;
    EmptyRing();
    filePos = dataStart + static_cast<i32>(offset);
    // Opus packets carry the encoder's delay: the decoder places the start itself.
    startSample = h.U8(5) == 8 ? sample : sample - skip;
    skipSamples = skip;
    seekDone = 1;
    state = kStreaming;
    return 0;
}

void StreamSlot::Reset() {
    Locked lock(mutex);
    if (state == kNoRegion) return;
    material = -1;
    state = kIdle;
    owner = nullptr;
}

bool StreamSlot::IsStreaming() {
    Locked lock(mutex);
    return state > kStopRequested;
}

f32 StreamSlot::GetFillRatio() {
    Locked lock(mutex);
    if ((state != kPrefetched && state != kParked) || ringSize <= 0) return 0.0f;
    if (Loops() || filePos < dataEnd) return static_cast<f32>(writePos - readPos + queued) / static_cast<f32>(ringSize);
    return 1.0f;
}

bool StreamSlot::IsEndReached() {
    Locked lock(mutex);
    return endPos >= 0 && readPos >= endPos;
}

bool StreamSlot::IsLoopReached() {
    Locked lock(mutex);
    return loopPos >= 0 && readPos >= loopPos;
}

DataRecord StreamSlot::GetMaterialView() {
    // Only the header bytes stored ahead of the ring are part of the view.
    const i32 stored = ringBase != nullptr ? static_cast<i32>(ringBase - regionBase) : writePos;
    return DataRecord(regionBase, static_cast<u32>(stored > 0 ? stored : 0));
}

const u8* StreamSlot::GetReadPointer() {
    Locked lock(mutex);
    if (ringSize <= 0) return nullptr;
    return ringBase + readPos % ringSize;
}

i32 StreamSlot::GetReadableBytes() {
    Locked lock(mutex);
    if (ringSize <= 0 || state < kStreaming) return 0;
    i32 limit = writePos;
    if (endPos >= 0 && endPos < limit) limit = endPos;
    if (loopPos >= 0 && loopPos < limit) limit = loopPos;
    i32 n = limit - readPos;
    const i32 toEnd = ringSize - readPos % ringSize;
    if (n > toEnd) n = toEnd;
    return n > 0 ? n : 0;
}

void StreamSlot::Consume(i32 n) {
    Locked lock(mutex);
    const i32 readable = GetReadableBytes();
    if (n > readable) n = readable;
    if (n <= 0) return;
    readPos += n;
    queued += n;
}

void StreamSlot::Release(i32 n) {
    Locked lock(mutex);
    if (n <= 0) return;
    queued = queued > n ? queued - n : 0;
    if (wrapGap > 0) {
        queuedAtWrap -= n;
        if (queuedAtWrap < 1) {
            queued = queued > wrapGap ? queued - wrapGap : 0;
            wrapGap = 0;
            queuedAtWrap = 0;
        }
    }
}

void StreamSlot::AcknowledgeLoop() {
    Locked lock(mutex);
    if (loopSwitch == 0 || loopPos < 0 || readPos < loopPos || !Loops() || blockSize <= 0) return;
    endPos = -1;
    loopPos = -1;
    if (readPos % blockSize != 0) {
        const i32 next = RoundUp(readPos, blockSize);
        wrapGap = next - readPos;
        readPos = next;
        queuedAtWrap = queued;
        queued += wrapGap;
    }
}

i32 StreamSlot::SetLoopEnabled(bool on) {
    Locked lock(mutex);
    if (loopPos >= 0) return -1;
    loopSwitch = on ? 1 : 0;
    return 0;
}

i32 StreamSlot::Attach(void* player) {
    Locked lock(mutex);
    if (owner != nullptr) return -1;
    owner = player;
    if (state == kParked) state = kStreaming;
    return 0;
}

i32 StreamSlot::Detach(void* player) {
    Locked lock(mutex);
    if (owner != player || player == nullptr || state < kStreaming) return -1;
    owner = nullptr;
    state = kStopRequested;
    return 0;
}

i32 StreamSlot::Parse() {
    const DataRecord h(regionBase, static_cast<u32>(writePos));
    const u32 headerSize = h.U16(2);
    const u8 channels = h.U8(4);
    const u32 rate = h.U32(8);
    loopStartSample = h.U32(12);
    loopEndSample = h.U32(16);
    const i32 offset = bank->MaterialOffset(material);
    const i64 start = static_cast<i64>(offset) + headerSize + h.U32(20);
    const i64 end = start + h.U32(24);
    if (offset < 0 || end > kMaxOffset) return -1;
    dataStart = static_cast<i32>(start);
    dataEnd = static_cast<i32>(end);
    i64 block = 0, from = 0, to = 0;
    switch (h.U8(5)) {
    case 1:
        block = static_cast<i64>(channels) * 2;
        from = start + static_cast<i64>(loopStartSample) * block;
        to = start + (static_cast<i64>(loopEndSample) + 1) * block;
        break;
    case 2: {
        block = h.U16(headerSize + 4);
        // A block that holds no samples cannot be positioned in or decoded.
        if (channels == 0 || block == 0) return -1;
        const i64 perBlock = 2 * block / channels - 12;
        if (perBlock <= 0) return -1;
        from = start + h.U32(headerSize + 8) / perBlock * block;
        to = start + (static_cast<i64>(h.U32(headerSize + 12)) + 1) / perBlock * block;
        break;
    }
    case 7:
        // Streaming it would fill the ring for a player that cannot decode it.
        Idle("it is codec-7 data, and codec-7 decoding is not built");
        return 1;
    case 8: {
        // A packet size of 0 or less holds no packet to decode.
        if (h.I16(headerSize + 10) <= 0) return -1;
        block = static_cast<i64>(h.I16(headerSize + 10)) + 8;
        const i64 frame = rate / 50; // samples of 20 ms
        if (frame <= 0) return -1;
        const i64 frames = (static_cast<i64>(loopStartSample) + h.I16(headerSize + 28)) / frame;
        from = start + block * ((frames > 1 ? frames : 1) - 1);
        to = end;
        break;
    }
    default:
        return -1;
    }
    if (block <= 0) return -1;
    if (to > end) to = end;
    if (from > to) from = to;
    if (from < start) from = start;
    blockSize = static_cast<i32>(block);
    loopStart = static_cast<i32>(from);
    loopEnd = static_cast<i32>(to);
    const uintptr_t first = reinterpret_cast<uintptr_t>(regionBase) + static_cast<uintptr_t>(writePos);
    const uintptr_t aligned =
        (first + static_cast<uintptr_t>(block) - 1) / static_cast<uintptr_t>(block) * static_cast<uintptr_t>(block);
    const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(regionBase) + static_cast<uintptr_t>(regionSize);
    i64 size = aligned < regionEnd ? static_cast<i64>(regionEnd - aligned) / block * block : 0;
    if (Loops()) {
        const i64 looped = (end - from) / block * block;
        if (looped < size) size = looped;
    }
    if (size < block) {
        Idle("its region holds less than one block");
        return 1;
    }
    {
        Locked lock(mutex);
        ringBase = regionBase + (aligned - reinterpret_cast<uintptr_t>(regionBase));
        ringSize = static_cast<i32>(size);
        EmptyRing();
        state = kStreaming;
        if (!(startTime > 0.0) || Seek(false, startTime) != 0) filePos = dataStart;
    }
    if (bank->reader != nullptr) bank->reader->Wake(bank->context);
    return 0;
}

void StreamSlot::Stream() {
    u8* destination = nullptr;
    i32 count = 0, from = 0, urgency = 0;
    {
        Locked lock(mutex);
        if (ringSize <= 0) return;
        const i32 free = ringSize - (writePos - readPos + queued);
        if (free <= 0 || (!Loops() && filePos >= dataEnd)) {
            if (state == kStreaming) state = kPrefetched;
            return;
        }
        const i32 at = writePos % ringSize;
        count = free < ringSize - at ? free : ringSize - at;
        if (Loops() && loopSwitch != 0 && loopEnd - filePos < count) count = loopEnd - filePos;
        if (dataEnd - filePos < count) count = dataEnd - filePos;
        if (count < 1) return;
        destination = ringBase + at;
        from = filePos;
        urgency = state == kStreaming ? 0 : writePos - readPos;
    }
    const i32 n = ReadAt(destination, count, from, urgency);
    if (n <= 0) return;
    Locked lock(mutex);
    // A seek, stop or reset meanwhile has moved the stream; the bytes are not its own.
    if (filePos != from || state < kStreaming) return;
    writePos += n;
    filePos += n;
    if (Loops() && loopSwitch != 0 && filePos >= loopEnd) {
        filePos = loopStart;
        loopPos = writePos;
        writePos = RoundUp(writePos, blockSize);
    } else if (filePos >= dataEnd) {
        endPos = writePos;
    }
    if (writePos >= ringSize && readPos >= ringSize) {
        writePos -= ringSize;
        readPos -= ringSize;
        if (endPos >= 0) endPos -= ringSize;
        if (loopPos >= 0) loopPos -= ringSize;
    }
}

void StreamSlot::Update() {
    i32 current = kNoRegion;
    {
        Locked lock(mutex);
        current = state;
    }
    switch (current) {
    case kStartRequested: {
        Locked lock(mutex);
        EmptyRing();
        ringBase = nullptr;
        ringSize = 0;
        loopSwitch = 1;
        filePos = bank->MaterialOffset(material);
        state = kReadingHeader;
        if (filePos < 0) {
            Idle("its material lies outside the file");
            return;
        }
        break;
    }
    case kReadingHeader: {
        if (regionSize < static_cast<i32>(kMaterialHeaderMin)) {
            Idle("its region cannot hold a material header");
            break;
        }
        for (;;) {
            i64 needed = kMaterialHeaderMin;
            if (writePos >= static_cast<i32>(kMaterialHeaderMin)) {
                const u32 headerSize = loadLE16(regionBase + 2);
                needed = static_cast<i64>(headerSize) + loadLE32(regionBase + 20);
                if (regionBase[5] == 3 && headerSize + 20u <= static_cast<u32>(writePos) &&
                    regionBase[headerSize] >= 2) {
                    const i32 extra = static_cast<i32>(loadLE32(regionBase + headerSize + 16));
                    needed = extra < 0 ? kMaxOffset : needed + extra;
                }
                if (needed < kMaterialHeaderMin || needed > regionSize) {
                    Idle("its material header does not fit the slot's region");
                    return;
                }
            }
            if (writePos >= needed) {
                Locked lock(mutex);
                state = kParsing;
                break;
            }
            const i32 n = ReadAt(regionBase + writePos, static_cast<i32>(needed) - writePos, filePos + writePos, 0);
            if (n <= 0) break;
            Locked lock(mutex);
            writePos += n;
        }
        break;
    }
    case kParsing:
        Parse();
        break;
    case kStopRequested: {
        Locked lock(mutex);
        EmptyRing();
        filePos = dataStart;
        startTime = 0.0;
        state = kParked;
        break;
    }
    case kStreaming:
    case kPrefetched:
    case kParked:
        Stream();
        break;
    default:
        break;
    }
}

// ---- StreamBank ----

StreamBank::~StreamBank() {
    for (StreamSlot*& s : slots) {
        Delete(s);
        s = nullptr;
    }
    if (mutexReady) nn::os::FinalizeMutex(&mutex);
}

i32 StreamBank::Init(const LoadRequest& r) {
    if (r.reader == nullptr || r.slotCount < 1 || r.slotCount > kMaxSlots || r.buffer == nullptr) return -1;
    if (!mutexReady) nn::os::InitializeMutex(&mutex, true, 0);
    mutexReady = true;
    buffer = static_cast<u8*>(r.buffer);
    bufferSize = r.size > static_cast<u32>(kMaxOffset) ? static_cast<i32>(kMaxOffset) : static_cast<i32>(r.size);
    slotCount = r.slotCount;
    for (i32 i = 0; i < slotCount; ++i) {
        slots[i] = New<StreamSlot>(kMemTagCore);
        if (slots[i] == nullptr) return -1;
        slots[i]->bank = this;
    }
    handle = r.handle;
    reader = r.reader;
    context = r.context;
    kind = r.kind;
    referenceCount.store(0);
    unloadRequested.store(0);
    stored = 0;
    fileOffset = 0;
    loadState.store(kReadingHead, std::memory_order_release);
    return 0;
}

void StreamBank::Fail(const char* why, u32 needed) {
    nn::diag::LogVerbose(0, "sonk: streamed bank %016" PRIx64 " failed to load: %s (%u bytes, buffer %d)", handle, why,
                         needed, bufferSize);
    Locked lock(mutex);
    loadState.store(kFailed, std::memory_order_release);
}

bool StreamBank::ReadHead(u32 upTo) {
    if (static_cast<i64>(upTo) > bufferSize) {
        Fail("its head does not fit the buffer", upTo);
        return false;
    }
    if (stored >= static_cast<i32>(upTo)) return true;
    StreamReadRequest request;
    request.destination = buffer + stored;
    request.count = static_cast<i32>(upTo) - stored;
    request.fileOffset = fileOffset;
    request.ringSize = bufferSize;
    request.context = context;
    i32 n = reader->Read(request);
    if (n <= 0) return false;
    if (n > request.count) n = request.count;
    Locked lock(mutex);
    stored += n;
    fileOffset += n;
    return stored >= static_cast<i32>(upTo);
}

i32 StreamBank::MaterialCount() const {
    if (GetLoadState() != kLoaded) return 0;
    return loadLE16(buffer + mtrlOffset + 4);
}

i32 StreamBank::MaterialOffset(i32 material) const {
    if (material < 0 || material >= MaterialCount()) return -1;
    const u64 entry = static_cast<u64>(mtrlOffset) + loadLE16(buffer + mtrlOffset + 2) + 4u * static_cast<u32>(material);
    if (entry + 4 > static_cast<u64>(stored)) return -1;
    const u64 offset = static_cast<u64>(mtrlOffset) + loadLE32(buffer + entry);
    return offset > static_cast<u64>(kMaxOffset) ? -1 : static_cast<i32>(offset);
}

void StreamBank::Loaded() {
    // The stored head ends the bank's views: what lies beyond is only in the file.
    const u32 total = static_cast<u32>(stored);
    ks::util::storeLE32(buffer + 12, total);
    uintptr_t start = reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(stored);
    if ((reinterpret_cast<uintptr_t>(buffer) & 15u) != 0) start = (start & ~uintptr_t{15}) + 16;
    const uintptr_t end = reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(bufferSize);
    const i64 region = start < end ? static_cast<i64>((end - start) / static_cast<uintptr_t>(slotCount)) & ~i64{15} : 0;
    {
        Locked lock(mutex);
        loadState.store(kLoaded, std::memory_order_release);
    }
    for (i32 i = 0; i < slotCount; ++i) {
        StreamSlot* s = slots[i];
        Locked lock(s->mutex);
        s->regionBase = buffer + (start - reinterpret_cast<uintptr_t>(buffer)) + static_cast<uintptr_t>(region * i);
        s->regionSize = static_cast<i32>(region);
        s->state = StreamSlot::kIdle;
    }
    // A sound bank plays its first material first: its slot starts at once.
    if (kind == 1 && MaterialCount() > 0) {
        StreamSlot* s = slots[0];
        if (s->state == StreamSlot::kParked && s->material == 0)
            s->state = StreamSlot::kStreaming;
        else
            s->RequestStart(0, 0.0);
    }
}

void StreamBank::Update() {
    switch (GetLoadState()) {
    case kReadingHead:
        if (bufferSize < 16) {
            Fail("its buffer cannot hold a bank header", 16);
            return;
        }
        if (!ReadHead(16)) return;
        {
            const bool fits = kind == 1 ? IsSoundBankImage(buffer) : kind == 2 ? IsMusicBankImage(buffer) : false;
            if (!fits) {
                Fail("not a bank of the requested kind", 16);
                return;
            }
            Locked lock(mutex);
            loadState.store(kReadingChunkTable, std::memory_order_release);
        }
        [[fallthrough]];
    case kReadingChunkTable: {
        u32 end = 16u * buffer[8] + loadLE16(buffer + 6);
        if (buffer[4] >= 2) end += (buffer[9] + 16u) & 0xF0u;
        if (!ReadHead(end)) return;
        Locked lock(mutex);
        loadState.store(kReadingMaterialTable, std::memory_order_release);
        return;
    }
    case kReadingMaterialTable: {
        const u32 table = loadLE16(buffer + 6) + (buffer[4] >= 2 ? ((buffer[9] + 16u) & 0xF0u) : 0u);
        bool found = false;
        for (u32 i = 0; i < buffer[8]; ++i) {
            if (std::memcmp(buffer + table + 16 * i, "mtrl", 4) != 0) continue;
            mtrlOffset = loadLE32(buffer + table + 16 * i + 8);
            found = true;
            break;
        }
        if (!found) {
            Fail("it has no material table", 0);
            return;
        }
        if (static_cast<u64>(mtrlOffset) + 16 > static_cast<u64>(bufferSize)) {
            Fail("its material table lies past the buffer", mtrlOffset + 16u);
            return;
        }
        if (!ReadHead(mtrlOffset + 16)) return;
        const u64 target = static_cast<u64>(mtrlOffset) + loadLE16(buffer + mtrlOffset + 2) +
                           ((4u * static_cast<u64>(loadLE16(buffer + mtrlOffset + 4)) + 15u) & ~u64{15});
        if (target > static_cast<u64>(bufferSize)) {
            Fail("its material table does not fit the buffer",
                 static_cast<u32>(target > 0xFFFFFFFFu ? 0xFFFFFFFFu : target));
            return;
        }
        if (!ReadHead(static_cast<u32>(target))) return;
        Loaded();
        return;
    }
    case kLoaded:
        for (i32 i = 0; i < slotCount; ++i)
            slots[i]->Update();
        return;
    default:
        return;
    }
}

void StreamBank::Tick(f32 dt) {
    BankObject::Tick(dt);
    // A bank on its way out posts no more steps, so its last one can end.
    if (unloadRequested.load() != 0 || IsDelegateJobPending(ticket)) return;
    if (PostDelegateJob(this, &ticket) != kResultSuccess) {
        ticket = 0;
        Update();
    }
}

bool StreamBank::CanBeDestroyed() const {
    return BankObject::CanBeDestroyed() && !IsDelegateJobPending(ticket);
}

bool StreamBank::IsSoundBankReady() const {
    if (GetLoadState() != kLoaded || slots[0] == nullptr) return false;
    Locked lock(slots[0]->mutex);
    return slots[0]->state > StreamSlot::kStopRequested;
}

bool StreamBank::IsMusicBankReady() const {
    return GetLoadState() == kLoaded;
}

bool StreamBank::IsReady() const {
    return kind == 2 ? IsMusicBankReady() : IsSoundBankReady();
}

i32 StreamBank::StopAllSlots() {
    if (GetLoadState() == kFailed) return -1;
    for (i32 i = 0; i < slotCount; ++i) {
        Locked lock(slots[i]->mutex);
        slots[i]->material = -1;
        slots[i]->state = StreamSlot::kIdle;
        slots[i]->owner = nullptr;
    }
    return 0;
}

f32 StreamBank::GetPrefetchRatio() {
    return slots[0] != nullptr ? slots[0]->GetFillRatio() : 0.0f;
}

i32 StreamBank::SetExclusiveUser(const void* object) {
    Locked lock(mutex);
    if (exclusiveUser != nullptr && exclusiveUser != object) return -1;
    exclusiveUser = object;
    return 0;
}

bool StreamBank::HeldByOther(const void* object) {
    Locked lock(mutex);
    return exclusiveUser != nullptr && exclusiveUser != object;
}

i32 StreamBank::ReleaseExclusiveUser(const void* object) {
    Locked lock(mutex);
    if (object == nullptr || exclusiveUser != object) return -1;
    exclusiveUser = nullptr;
    if (GetLoadState() != kLoaded) return 0;
    for (i32 i = 0; i < slotCount; ++i) {
        Locked slot(slots[i]->mutex);
        if (slots[i]->owner != nullptr && slots[i]->state > StreamSlot::kStopRequested) {
            slots[i]->owner = nullptr;
            slots[i]->state = StreamSlot::kStopRequested;
        }
    }
    return 0;
}

StreamSlot* StreamBank::FindSlotOfOwner(const void* object) {
    for (i32 i = 0; i < slotCount; ++i)
        if (slots[i]->owner == object) return slots[i];
    return nullptr;
}

StreamSlot* StreamBank::FindFreeSlotForMaterial(i32 material) {
    if (GetLoadState() == kLoaded && kind == 1 && (buffer[5] & 1u) != 0) material = 0;
    for (i32 i = 0; i < slotCount; ++i)
        if (slots[i]->material == material && slots[i]->owner == nullptr) return slots[i];
    return nullptr;
}

StreamSlot* StreamBank::FindIdleSlot() {
    for (i32 i = 0; i < slotCount; ++i)
        if (slots[i]->material < 0) return slots[i];
    for (i32 i = 0; i < slotCount; ++i)
        if (slots[i]->state == StreamSlot::kParked) return slots[i];
    return nullptr;
}

} // namespace sonk
