#include "writers/Lz4Writer.h"

#include <lz4.h>

#include <climits>
#include <stdexcept>

namespace kivo::tools {

Bytes lz4Block(std::span<const u8> data) {
    if (data.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) throw std::length_error("LZ4 input too large");
    const int n = static_cast<int>(data.size());
    Bytes out(static_cast<std::size_t>(LZ4_compressBound(n)));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                             reinterpret_cast<char*>(out.data()), n, static_cast<int>(out.size()));
    if (written <= 0 && n > 0) throw std::runtime_error("LZ4 compression failed");
    out.resize(static_cast<std::size_t>(written < 0 ? 0 : written));
    return out;
}

Bytes lz4Entry(std::span<const u8> data, u32 firstWord) {
    Bytes out;
    appendU32(out, firstWord);
    appendU32(out, static_cast<u32>(data.size()));
    appendBytes(out, lz4Block(data));
    return out;
}

} // namespace kivo::tools
