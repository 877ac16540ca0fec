#pragma once
// A recorded draw-command list read back record by record, with the payload copied out.
#include <cstring>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"

namespace kivo::test {

struct CommandRecord {
    u16 opcode = 0;
    u32 size = 0; // the payload size the header declares
    std::vector<u8> payload;

    template <typename T>
    T At(u32 offset) const {
        T v{};
        std::memcpy(&v, payload.data() + offset, sizeof(T));
        return v;
    }
    i32 I32(u32 offset) const { return At<i32>(offset); }
    u64 U64(u32 offset) const { return At<u64>(offset); }
    const u8* Pointer(u32 offset) const { return reinterpret_cast<const u8*>(static_cast<uintptr_t>(U64(offset))); }
};

inline std::vector<CommandRecord> ReadCommandRecords(const u8* first) {
    std::vector<CommandRecord> out;
    for (const u8* r = first; r != nullptr; r = Ov::Graphics::NextCommand(r)) {
        const u32 size = Ov::Graphics::ReadCommandHeader(r) >> 16;
        const u8* p = Ov::Graphics::CommandPayload(r);
        out.push_back({Ov::Graphics::ReadCommandOpcode(r), size, std::vector<u8>(p, p + size)});
    }
    return out;
}

} // namespace kivo::test
