#pragma once
// Reading a recorded command list back, record by record.
#include <cstring>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace draw_test {

struct Record {
    u16 opcode;
    u32 size;
    std::vector<u8> payload;
    template <typename T>
    T At(u32 offset) const {
        T v{};
        std::memcpy(&v, payload.data() + offset, sizeof(T));
        return v;
    }
};

inline std::vector<Record> ReadRecords(const u8* first) {
    std::vector<Record> out;
    for (const u8* r = first; r != nullptr;
         r = reinterpret_cast<const u8*>(static_cast<uintptr_t>(Ov::Graphics::ReadCommandLink(r)))) {
        const u32 header = Ov::Graphics::ReadCommandHeader(r);
        const u32 size = header >> 16;
        const u8* p = Ov::Graphics::CommandPayload(r);
        out.push_back({static_cast<u16>(header & 0xFFFF), size, std::vector<u8>(p, p + size)});
    }
    return out;
}

// A distinct texture per N; only its address travels through the list.
template <int N>
Ov::Graphics::Texture* FakeTexture() {
    static Ov::Graphics::Texture texture;
    return &texture;
}

} // namespace draw_test
