#pragma once
// Reading a recorded command list back, record by record.
#include <vector>

#include "ov/graphics/Texture.h"
#include "support/CommandRecords.h"

namespace draw_test {

using Record = kivo::test::CommandRecord;

inline std::vector<Record> ReadRecords(const u8* first) { return kivo::test::ReadCommandRecords(first); }

// A distinct texture per N; only its address travels through the list.
template <int N>
Ov::Graphics::Texture* FakeTexture() {
    static Ov::Graphics::Texture texture;
    return &texture;
}

} // namespace draw_test
