// The codec-7 container over arbitrary bytes: the first byte chooses the channel count, the
// form of the work area and where the bytes are cut into the two pieces of a ring; the rest is
// submitted as a header, then as blocks for as long as the decoder takes them, with a decode
// call after each block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sonk/decode/HcaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (sonk::RegisterHcaLibrary(), true);
    (void)registered;
    if (size < 2) return 0;
    const i32 channels = 1 + (data[0] & 0x0F);
    const bool compact = (data[0] & 0x10) != 0;
    const size_t cut = data[1];
    data += 2;
    size -= 2;
    std::vector<u64> work(size_t(sonk::HcaWorkAreaSize(channels, compact)) / 8 + 1);
    sonk::HcaDecoder* d = nullptr;
    if (sonk::CreateHcaDecoder(channels, compact, work.data(), i32(work.size() * 8), &d) != sonk::kHcaOk) __builtin_trap();
    // Each piece in its own block, so reads past either end are seen.
    auto submit = [&](auto fn, size_t at, i32* consumed) {
        const size_t rest = size - at;
        const size_t first = cut < rest ? cut : rest;
        std::vector<u8> a(data + at, data + at + first), b(data + at + first, data + size);
        return fn(d, a.empty() ? nullptr : a.data(), i32(a.size()), b.empty() ? nullptr : b.data(), i32(b.size()),
                  consumed);
    };
    size_t at = 0;
    i32 consumed = 0;
    i32 rc = sonk::kHcaNotHere;
    for (int tries = 0; rc == sonk::kHcaNotHere && at < size && tries < 64; ++tries) {
        rc = submit(sonk::SubmitHcaHeader, at, &consumed);
        if (consumed < 0 || size_t(consumed) > size - at) __builtin_trap();
        at += size_t(consumed);
    }
    if (rc != sonk::kHcaOk) return 0;
    sonk::HcaStreamInfo info;
    if (sonk::GetHcaStreamInfo(d, &info) != sonk::kHcaOk || info.channels > channels) __builtin_trap();
    sonk::SetHcaWindow(d, data[0] & 0x20 ? 100 : 0, 1 << 20);
    std::vector<f32> out(static_cast<size_t>(channels) * 128);
    std::vector<f32*> outs(static_cast<size_t>(channels), nullptr);
    for (i32 c = 0; c < channels; ++c)
        outs[size_t(c)] = out.data() + 128 * c;
    bool taken = false;
    for (int blocks = 0; at < size && blocks < 256; ++blocks) {
        rc = submit(sonk::SubmitHcaBlock, at, &consumed);
        if (rc == sonk::kHcaNeedData) break;
        if ((rc != sonk::kHcaOk && rc != sonk::kHcaNotHere) || consumed <= 0 || size_t(consumed) > size - at)
            __builtin_trap();
        at += size_t(consumed);
        taken = taken || rc == sonk::kHcaOk;
        // Bytes skipped before any block leave nothing to decode. The block decoding is not
        // built: once a block is taken, it is refused and nothing is written.
        i32 written = -1;
        const i32 decoded = sonk::DecodeHca(d, outs.data(), channels, 128, &written);
        if (written != 0) __builtin_trap();
        if (taken ? decoded != sonk::kHcaUnsupported || sonk::HcaDecodeState(d) != 1
                  : decoded != sonk::kHcaOk || sonk::HcaDecodeState(d) != 0)
            __builtin_trap();
    }
    sonk::CloseHcaDecoder(d);
    return 0;
}
