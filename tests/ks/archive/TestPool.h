#pragma once
// A real dlmalloc-style pool over a heap block, entered in the pool registry so blocks from
// it can be released by address.
#include "support/RegisteredPool.h"

namespace kivo::test {

class TestPool : public RegisteredPool {
public:
    explicit TestPool(u64 size = 8u << 20) : RegisteredPool(size, "archive-test", ks::memory::PoolAttrRegistered) {}
};

} // namespace kivo::test
