#pragma once
#include "support/RegisteredPool.h"
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include "common/Types.h"
#include "ks/memory/MemoryPool.h"

namespace ks::thread::test {

// A registered, thread-safe pool over a block of its own, as the memory areas are, so that
// releases by address find it.
class TestPool : public kivo::test::RegisteredPool {
public:
    explicit TestPool(u64 size) : RegisteredPool(size, "thread-test") {}
};

// Runs `fn` and ends the process with a message when it has not returned in time: a hang must
// fail the suite rather than stall it.
inline void expectReturnsWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread runner([&] {
        fn();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    runner.join();
}

} // namespace ks::thread::test
