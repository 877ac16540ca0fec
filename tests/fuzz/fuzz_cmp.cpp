// "cmp" blocks of any content: decompressed into a real pool, and the decoders alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ks/archive/CompressibleData.h"
#include "ks/archive/TestPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::test::TestPool pool(8u << 20);
    const u32 before = pool->getAllocationCount();
    {
        ks::archive::CompressibleData d({data, size}, true, pool.get());
        const auto* out = static_cast<const u8*>(d.getData());
        u32 sum = 0;
        for (u64 i = 0; i < d.getDataSize(); ++i)
            sum += out[i];
        if (d.isDecompressed() && !pool->contains(out)) __builtin_trap();
        (void)sum;
    }
    if (pool->getAllocationCount() != before) __builtin_trap();

    std::vector<u8> small(size % 4096 + 1);
    const ks::archive::WorkAllocator work{nullptr};
    u64 produced = 0;
    if (ks::archive::CompressorZlib::decompress({data, size}, &produced, small.data(), small.size(), work) &&
        produced > small.size())
        __builtin_trap();
    if (ks::archive::CompressorLzma::decompress({data, size}, &produced, small.data(), small.size(), work) &&
        produced > small.size())
        __builtin_trap();
    return 0;
}
