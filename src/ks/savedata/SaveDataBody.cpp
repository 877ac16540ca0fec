#include "ks/savedata/SaveDataBody.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Abort.h"
#include "nn/time/Time.h"
#include "ks/util/LittleEndian.h"

namespace ks::savedata {

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::storeLE16;
using ks::util::storeLE32;

struct Crc16Table {
    u16 entries[256];
    Crc16Table() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            entries[i] = static_cast<u16>(c);
        }
    }
};

} // namespace

u16 computeCrc16(const void* data, u64 size) {
    static const Crc16Table table;
    const u8* p = static_cast<const u8*>(data);
    u16 crc = 0;
    for (u64 i = 0; i < size; ++i)
        crc = static_cast<u16>((crc >> 8) ^ table.entries[(crc ^ p[i]) & 0xFF]);
    return crc;
}

void SaveDataBody::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

SaveDataBody::SaveDataBody(const SaveDataFileDesc& file, void* block, u64 size)
    : image(block), imageSize(size), ownedBlock(block) {
    for (int i = 0; i < 4; ++i)
        expectedFormatId[i] = file.formatId[i];
}

SaveDataBody::~SaveDataBody() {
    ks::memory::free(ownedBlock);
}

SaveDataBody* SaveDataBody::create(const SaveDataFileDesc& file, u64 imageSize, ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return nullptr;
    void* record = pool->allocate(sizeof(SaveDataBody), 16);
    if (record == nullptr) return nullptr;
    // An empty image still gets a block so that the body always owns one.
    void* block = pool->allocate(imageSize != 0 ? imageSize : 1, 64);
    if (block == nullptr) {
        pool->free(record);
        return nullptr;
    }
    auto* body = ::new (record) SaveDataBody(file, block, imageSize);
    body->addReference();
    return body;
}

SaveDataBody* SaveDataBody::createForWrite(const SaveDataFileDesc& file, const SaveDataSource& source,
                                           ks::memory::MemoryPool* pool) {
    if (source.size > 0xFFFFFFFFull - SaveDataHeaderSize) return nullptr;
    SaveDataBody* body = create(file, SaveDataHeaderSize + source.size, pool);
    if (body == nullptr) return nullptr;

    u8* h = static_cast<u8*>(body->image);
    std::memset(h, 0, SaveDataHeaderSize);
    std::memcpy(h, SaveDataMagic, 4);
    std::memcpy(h + 4, file.formatId, 4);
    storeLE32(h + 8, static_cast<u32>(source.size));

    nn::time::PosixTime now{};
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::time::StandardUserSystemClock::GetCurrentTime(&now));
    nn::time::CalendarTime cal{};
    nn::time::CalendarAdditionalInfo info{};
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::time::ToCalendarTime(&cal, &info, now));
    storeLE16(h + 16, static_cast<u16>(cal.year));
    h[18] = static_cast<u8>(cal.month);
    h[19] = static_cast<u8>(cal.day);
    h[20] = static_cast<u8>(cal.hour);
    h[21] = static_cast<u8>(cal.minute);
    h[22] = static_cast<u8>(cal.second);
    h[23] = static_cast<u8>(nn::time::GetDayOfWeek(cal.year, cal.month, cal.day));
    storeLE16(h + 24, static_cast<u16>(cal.second * 1000));

    if (source.data != nullptr) {
        if (source.size != 0) std::memcpy(h + SaveDataHeaderSize, source.data, source.size);
        storeLE32(h + 12, computeCrc16(h + SaveDataHeaderSize, source.size));
    }
    return body;
}

SaveDataBody* SaveDataBody::createForRead(const SaveDataFileDesc& file, u64 imageSize, ks::memory::MemoryPool* pool) {
    return create(file, imageSize, pool);
}

bool SaveDataBody::readHeader(SaveDataHeader* out) const {
    if (out == nullptr || imageSize < SaveDataHeaderSize) return false;
    const u8* h = static_cast<const u8*>(image);
    std::memcpy(out->magic, h, 4);
    std::memcpy(out->formatId, h + 4, 4);
    out->payloadSize = loadLE32(h + 8);
    out->crc = loadLE32(h + 12);
    out->year = loadLE16(h + 16);
    out->month = h[18];
    out->day = h[19];
    out->hour = h[20];
    out->minute = h[21];
    out->second = h[22];
    out->dayOfWeek = h[23];
    out->milliseconds = loadLE16(h + 24);
    return true;
}

u32 SaveDataBody::getPayloadSize() const {
    return imageSize < SaveDataHeaderSize ? 0 : loadLE32(static_cast<const u8*>(image) + 8);
}

u32 SaveDataBody::validate() const {
    SaveDataHeader header;
    // A file too short for its header, or one that claims more payload than it holds, is as
    // damaged as one of another kind.
    if (!readHeader(&header)) return ValidateBadMagic;
    if (std::memcmp(header.magic, SaveDataMagic, 4) != 0) return ValidateBadMagic;
    if (header.payloadSize > imageSize - SaveDataHeaderSize) return ValidateBadMagic;
    if (header.crc != 0 && header.crc != computeCrc16(getPayload(), header.payloadSize)) return ValidateBadCrc;
    if (std::memcmp(header.formatId, expectedFormatId, 4) != 0) return ValidateOtherFormat;
    return ValidateOk;
}

} // namespace ks::savedata
