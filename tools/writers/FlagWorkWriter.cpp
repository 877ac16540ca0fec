#include "writers/FlagWorkWriter.h"

namespace kivo::tools {

namespace {

void Put(Bytes& out, const u8* p, size_t n) {
    out.insert(out.end(), p, p + n);
}

void PutLE(Bytes& out, u64 v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

} // namespace

Bytes WriteFlagBlock(const std::array<u8, 1264>& store, u32 version) {
    Bytes out;
    const bool shortAreas = version <= 0x81000044;
    Put(out, store.data(), shortAreas ? 227 : 512);
    Put(out, store.data() + 512, shortAreas ? 384 : 512);
    Put(out, store.data() + 1024, 128);
    out.push_back(0);
    Put(out, store.data() + 1152, 112);
    return out;
}

Bytes WriteFlagWork(const FlagWorkValues& v, u32 version) {
    Bytes out = WriteFlagBlock(v.store, version);
    Put(out, v.state.data(), v.state.size());
    if (version >= 0x81000065) PutLE(out, v.long1, 4);
    // Older streams keep the two bytes without a meaning.
    PutLE(out, version >= 0x81000070 ? v.word10 : 0, 2);
    for (const FlagWorkSlotValues& s : v.slots) {
        Put(out, s.head.data(), s.head.size());
        const Bytes block = WriteFlagBlock(s.store, version);
        out.insert(out.end(), block.begin(), block.end());
        PutLE(out, 0, 2);
        Put(out, s.date.data(), s.date.size());
    }
    if (version >= 0x81000073) PutLE(out, v.quad1, 8);
    if (version >= 0x81000091) out.push_back(v.byte20);
    if (version > 0x81000091) {
        PutLE(out, v.long2, 4);
        out.push_back(v.byte21);
    }
    return out;
}

} // namespace kivo::tools
