#include "kivo/framework/SaveDataBase.h"

#include <cstdlib>
#include <cstring>

#include "kivo/application/save/SaveStream.h"
#include "ks/util/LittleEndian.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

using ks::util::loadLE32;
using ks::util::storeLE32;

SaveDataBase* g_systemSaveImage = nullptr;

namespace SaveImage {

namespace {
u32 g_guardSum = 0;

// Walks from the first block to `id` or the end record. Returns the header offset of the block
// found (or of the end record when `id` is EndId), or -1 with *damaged set on an overrun.
i64 Walk(const u8* image, u64 size, u32 id, bool* damaged) {
    if (image == nullptr || size < HeaderSize) {
        *damaged = true;
        return -1;
    }
    u64 at = HeaderSize;
    while (at + BlockHeaderSize <= size) {
        const u32 blockId = loadLE32(image + at);
        if (blockId == EndId) return id == EndId ? i64(at) : -1;
        const u64 length = loadLE32(image + at + 4);
        if (at + BlockHeaderSize + length > size) break;
        if (blockId == id) return i64(at);
        at = Align4(at + BlockHeaderSize + length);
    }
    *damaged = true;
    return -1;
}
} // namespace

Block Find(const u8* image, u64 size, u32 id, bool* damaged) {
    bool broken = false;
    Block b;
    const i64 at = Walk(image, size, id, &broken);
    if (damaged != nullptr) *damaged = broken;
    if (at < 0 || id == EndId) return b;
    b.payload = image + at + BlockHeaderSize;
    b.length = loadLE32(image + at + 4);
    b.guard = loadLE32(image + at + 8);
    return b;
}

i64 EndRecordOffset(const u8* image, u64 size) {
    bool broken = false;
    const i64 at = Walk(image, size, EndId, &broken);
    return at >= 0 && u64(at) + EndRecordSize <= size ? at : -1;
}

u32 NextGuard() {
    g_guardSum += u32(std::rand());
    return g_guardSum;
}

} // namespace SaveImage

bool SaveDataBase::Setup(const char* name, int mainArea, u32 size, int area, u32 spare) {
    Release();
    if (area != 20 && spare != 0) {
        spareBuffer = Ov::Memory::Allocate(spare, 16, Ov::Memory::MemorySpaces(area), name, 0);
        if (spareBuffer == nullptr) return false;
        spareArea = u32(area);
        spareSize = spare;
    }
    mainBuffer = Ov::Memory::Allocate(size, 16, Ov::Memory::MemorySpaces(mainArea), name, 0);
    if (mainBuffer == nullptr || size < SaveImage::HeaderSize + SaveImage::EndRecordSize) {
        Release();
        return false;
    }
    std::memset(mainBuffer, 0, size);
    capacity = size;
    image = static_cast<u8*>(mainBuffer);
    storeLE32(image, formatVersion);
    writePosition = image + SaveImage::HeaderSize;
    return true;
}

Kivo::Application::SaveWriteStream SaveDataBase::OpenStream() {
    if (image == nullptr) return {};
    return Kivo::Application::SaveWriteStream(writePosition, capacity - u64(writePosition - image));
}

void SaveDataBase::BeginChunk(u32 id, Kivo::Application::SaveWriteStream& stream) {
    if (image == nullptr) return;
    stream.Zero(SaveImage::Align4(u64(stream.cursor - image)) - u64(stream.cursor - image));
    u8* header = stream.cursor;
    u8 bytes[SaveImage::BlockHeaderSize] = {};
    storeLE32(bytes, id);
    storeLE32(bytes + 8, SaveImage::NextGuard());
    stream.Write(bytes, sizeof bytes);
    if (stream.failed) return;
    openBlockHeader = header;
    openBlockStart = Kivo::Application::GetSaveStreamSize(stream);
}

void SaveDataBase::EndChunk(Kivo::Application::SaveWriteStream& stream) {
    if (openBlockHeader == nullptr) return;
    stream.Write(openBlockHeader + 8, 4);
    storeLE32(openBlockHeader + 4, u32(Kivo::Application::GetSaveStreamSize(stream) - openBlockStart));
    openBlockHeader = nullptr;
    writePosition = stream.cursor;
}

void SaveDataBase::WriteEndMark() {
    if (image == nullptr) return;
    const u64 at = SaveImage::Align4(u64(writePosition - image));
    if (at + SaveImage::EndRecordSize > capacity) return;
    std::memset(writePosition, 0, at - u64(writePosition - image));
    u8* end = image + at;
    storeLE32(end, SaveImage::EndId);
    storeLE32(end + 4, 0);
    storeLE32(end + 8, SaveImage::EndMark);
    storeLE32(end + 12, 0);
    writePosition = end + SaveImage::EndRecordSize;
}

const u8* SaveDataBase::FindChunk(u32 id, u32* length, u32* guard) const {
    const SaveImage::Block b = SaveImage::Find(image, capacity, id);
    if (length != nullptr) *length = b.length;
    if (guard != nullptr) *guard = b.guard;
    return b.payload;
}

u32 SaveDataBase::GetUsedSize() const {
    const i64 end = SaveImage::EndRecordOffset(image, capacity);
    return end < 0 ? 0 : u32(end + 32);
}

void SaveDataBase::Release() {
    Ov::Memory::Free(mainBuffer);
    Ov::Memory::Free(spareBuffer);
    capacity = 0;
    image = writePosition = openBlockHeader = nullptr;
    openBlockStart = 0;
    mainBuffer = spareBuffer = nullptr;
    spareArea = spareSize = 0;
}

void SaveDataBase::Adopt(void* buffer, u64 size) {
    Release();
    if (buffer == nullptr) return;
    mainBuffer = buffer;
    image = static_cast<u8*>(buffer);
    capacity = size;
    writePosition = image + size;
}

u32 SaveDataBase::ImageVersion() const {
    return image != nullptr && capacity >= 4 ? loadLE32(image) : 0;
}

} // namespace Kivo::Framework
