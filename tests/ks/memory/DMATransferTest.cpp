#include "ks/memory/DMATransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ks::memory::DMARequest;
using ks::memory::DMATransfer;

constexpr u32 kRequestsPerBuffer = DMATransfer::BufferSize / sizeof(DMARequest); // 26,214

TEST(DMATransfer, PublishesItselfAndQueuesConsecutiveRecords) {
    EXPECT_EQ(DMATransfer::getInstance(), nullptr);
    auto dma = std::make_unique<DMATransfer>();
    EXPECT_EQ(DMATransfer::getInstance(), dma.get());
    EXPECT_STREQ(dma->name, "dma_transfer");
    EXPECT_TRUE(dma->requests.empty());

    u8 source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 destination[8] = {};
    DMARequest* first = dma->request(destination, source, 8);
    DMARequest* second = dma->request(destination + 4, source, 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<void*>(first), dma->buffer.getBuffer());
    EXPECT_EQ(reinterpret_cast<u8*>(second) - reinterpret_cast<u8*>(first), 40);
    EXPECT_EQ(first->size, 8u);
    EXPECT_EQ(first->source, source);
    EXPECT_EQ(first->destination, destination);
    EXPECT_EQ(dma->requests.size(), 2u);
    EXPECT_EQ(dma->requests.front(), first);
    EXPECT_EQ(dma->requests.back(), second);
    EXPECT_EQ(first->getNext(), second);

    dma.reset();
    EXPECT_EQ(DMATransfer::getInstance(), nullptr);
}

TEST(DMATransfer, FullBufferRefusesAndLeavesTheListAlone) {
    auto dma = std::make_unique<DMATransfer>();
    static u8 byte = 0;
    for (u32 i = 0; i < kRequestsPerBuffer; ++i)
        ASSERT_NE(dma->request(&byte, &byte, 1), nullptr) << i;
    ASSERT_EQ(kRequestsPerBuffer, 26214u);
    DMARequest* tail = dma->requests.back();

    EXPECT_EQ(dma->request(&byte, &byte, 1), nullptr); // the 26,215th
    EXPECT_EQ(dma->requests.size(), kRequestsPerBuffer);
    EXPECT_EQ(dma->requests.back(), tail);
    EXPECT_EQ(tail->getNext(), nullptr);

    // The consumer's reset makes room again from the start of the buffer.
    dma->reset();
    EXPECT_TRUE(dma->requests.empty());
    EXPECT_EQ(static_cast<void*>(dma->request(&byte, &byte, 1)), dma->buffer.getBuffer());
}

TEST(DMATransfer, ConsumerPerformsCopiesInQueueOrder) {
    auto dma = std::make_unique<DMATransfer>();
    u8 a[4] = {'a', 'b', 'c', 'd'};
    u8 b[4] = {};
    u8 c[4] = {};
    // The second copy reads what the first wrote, so order matters.
    dma->request(b, a, 4);
    dma->request(c, b, 4);
    dma->request(c + 3, a, 1);
    EXPECT_EQ(dma->performAll(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "abcd");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 4), "abca");
    EXPECT_TRUE(dma->requests.empty());
    EXPECT_EQ(dma->performAll(), 0u);
    EXPECT_EQ(static_cast<void*>(dma->request(b, a, 1)), dma->buffer.getBuffer());
}

TEST(DMATransfer, RequestsFromSeveralThreadsAllArrive) {
    auto dma = std::make_unique<DMATransfer>();
    constexpr u32 kPerThread = 4000;
    std::vector<u32> tags(2 * kPerThread);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < kPerThread; ++i) {
                u32* tag = &tags[t * kPerThread + i];
                ASSERT_NE(dma->request(tag, tag, t * kPerThread + i), nullptr);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();

    ASSERT_EQ(dma->requests.size(), 2u * kPerThread);
    std::set<u64> sizes;
    u64 walked = 0;
    for (const DMARequest& r : dma->requests) {
        sizes.insert(r.size);
        ++walked;
    }
    EXPECT_EQ(walked, 2u * kPerThread);
    EXPECT_EQ(sizes.size(), 2u * kPerThread);
}

} // namespace
