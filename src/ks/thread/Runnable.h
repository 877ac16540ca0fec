#pragma once

namespace ks::thread {

// The body of a thread or of one job step.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

} // namespace ks::thread
