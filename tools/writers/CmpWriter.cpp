#include "writers/CmpWriter.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace kivo::tools {

Bytes cmpBlock(std::string_view tag, u32 decompressedSize, std::span<const u8> stream) {
    Bytes out(16 + stream.size(), 0);
    out[0] = 'c';
    out[1] = 'm';
    out[2] = 'p';
    putU32(out, 4, fourCC(tag));
    putU32(out, 12, decompressedSize);
    std::copy(stream.begin(), stream.end(), out.begin() + 16);
    return out;
}

Bytes deflateStream(std::span<const u8> data, int windowBits, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(produced);
    return out;
}

Bytes cmpZlib(std::span<const u8> data, int level) {
    return cmpBlock("zlib", static_cast<u32>(data.size()), deflateStream(data, 15, level));
}

Bytes cmpGzip(std::span<const u8> data, int level) {
    return cmpBlock("zlib", static_cast<u32>(data.size()), deflateStream(data, 31, level));
}

Bytes lzmaStream(std::span<const u8> data, u32 dictionarySize, u32 preset) {
    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, preset)) throw std::runtime_error("bad LZMA preset");
    // lc + lp must stay within 4 for the raw LZMA1 decoder.
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.dict_size = dictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    Bytes out(5, 0);
    if (lzma_properties_encode(filters, out.data()) != LZMA_OK) throw std::runtime_error("LZMA properties");

    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma_raw_encoder failed");
    out.resize(5 + data.size() + data.size() / 2 + 4096);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data() + 5;
    s.avail_out = out.size() - 5;
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK) {
        if (s.avail_out == 0) {
            const std::size_t used = out.size();
            out.resize(used * 2);
            s.next_out = out.data() + used;
            s.avail_out = out.size() - used;
        }
        r = lzma_code(&s, LZMA_FINISH);
    }
    const u64 produced = s.total_out;
    lzma_end(&s);
    if (r != LZMA_STREAM_END) throw std::runtime_error("LZMA encoding failed");
    out.resize(5 + produced);
    return out;
}

Bytes cmpLzma(std::span<const u8> data, u32 dictionarySize, u32 preset) {
    return cmpBlock("lzma", static_cast<u32>(data.size()), lzmaStream(data, dictionarySize, preset));
}

} // namespace kivo::tools
