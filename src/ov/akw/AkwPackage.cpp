#include "ov/akw/AkwPackage.h"

#include "ks/util/LittleEndian.h"
#include "ov/akw/KestoAKWManager.h"

namespace Ov::AKW {

namespace {

constexpr std::size_t HeaderSize = 8;
constexpr int MaxEntries = Kesto::KestoAKWManager::BlockCount;

} // namespace

AkwPackageResult RegisterAkwPackage(AKWManager& checker, char* data, std::size_t size) {
    AkwPackageResult result;
    const auto* bytes = reinterpret_cast<const u8*>(data);
    if (data == nullptr || size < HeaderSize || bytes[0] != 'p' || bytes[1] != 'a' || bytes[2] != 'k') return result;
    result.recognised = true;
    const u64 count = ks::util::loadLE32(bytes + 4);
    // The offset table itself must lie inside the file.
    const u64 slots = (size - HeaderSize) / 4;
    if (slots == 0 || count > slots - 1) {
        checker.Build();
        return result;
    }
    const std::size_t tableEnd = HeaderSize + 4 * (std::size_t(count) + 1);
    // The checker reads its blocks in place: an entry that overlaps the table or an earlier
    // entry would be read as two things, so it is left out.
    std::size_t usedEnd = tableEnd;
    for (u64 i = 0; i < count; ++i) {
        const u32 start = ks::util::loadLE32(bytes + HeaderSize + 4 * i);
        const u32 end = ks::util::loadLE32(bytes + HeaderSize + 4 * (i + 1));
        if (start == end && end <= size) continue; // a language without words
        if (i >= u64(MaxEntries) || start > end || end > size || start < usedEnd) {
            ++result.skipped;
            continue;
        }
        checker.RegisterBlock(data + start, end - start, int(i));
        usedEnd = end;
        ++result.registered;
    }
    checker.Build();
    return result;
}

} // namespace Ov::AKW
