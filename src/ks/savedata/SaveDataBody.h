#pragma once
// The engine's save-file image: a 48-byte header followed by the payload.
//
//   0  "KSSV"          16 year (u16)      22 second
//   4  format id       18 month           23 day of the week
//   8  payload size    19 day             24 second x 1000 (u16)
//  12  CRC-16 (low 16 bits; 0: none)     20 hour, 21 minute, 26..47 reserved (zero)
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/savedata/SaveDataTypes.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::savedata {

constexpr u32 SaveDataHeaderSize = 48;
constexpr u8 SaveDataMagic[4] = {'K', 'S', 'S', 'V'};

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR.
u16 computeCrc16(const void* data, u64 size);

// The caller's payload for a body made for writing; a null pointer leaves the payload unfilled.
struct SaveDataSource {
    const void* data = nullptr;
    u64 size = 0;
};

// The header fields as stored.
struct SaveDataHeader {
    u8 magic[4];
    u8 formatId[4];
    u32 payloadSize;
    u32 crc;
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u8 dayOfWeek;
    u16 milliseconds; // the second x 1000
};

class SaveDataBody : public ks::fnd::IntrusiveRefCounter {
public:
    enum ValidateResult : u32 {
        ValidateOk = 0,
        ValidateBadMagic = 1, // also: the image is shorter than its header says
        ValidateBadCrc = 2,
        ValidateOtherFormat = 3,
    };

    // A body holding one reference, with header and payload written (CRC only when `source`
    // has data); null when the pool has no room or the payload does not fit a u32 size.
    static SaveDataBody* createForWrite(const SaveDataFileDesc& file, const SaveDataSource& source,
                                        ks::memory::MemoryPool* pool);
    // A body holding one reference over an unwritten image of `imageSize` bytes; null when out of memory.
    static SaveDataBody* createForRead(const SaveDataFileDesc& file, u64 imageSize, ks::memory::MemoryPool* pool);

    ~SaveDataBody() override;

    // Magic, then the payload size against the image, then CRC, then format id.
    u32 validate() const;

    // False when the image is shorter than the header.
    bool readHeader(SaveDataHeader* out) const;

    void* getImage() const { return image; }
    u64 getImageSize() const { return imageSize; }
    // The payload behind the header; its size as the header states it (0 for a short image).
    u8* getPayload() const { return static_cast<u8*>(image) + SaveDataHeaderSize; }
    u32 getPayloadSize() const;
    const u8* getExpectedFormatId() const { return expectedFormatId; }

    // Bodies live in pools; a delete hands the block back to the pool that holds it.
    static void operator delete(void* ptr);

private:
    SaveDataBody(const SaveDataFileDesc& file, void* block, u64 size);
    static SaveDataBody* create(const SaveDataFileDesc& file, u64 imageSize, ks::memory::MemoryPool* pool);

    u8 expectedFormatId[4];
    void* image;
    u64 imageSize;
    void* ownedBlock;
};

} // namespace ks::savedata
