#include "nn/os/CoreMapping.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace nn::os::host {

namespace {

// The CPUs the process may use, taken once at first use.
struct HostCpus {
    int count = 0;
    int cpus[CPU_SETSIZE];

    HostCpus() {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            for (int c = 0; c < CPU_SETSIZE; ++c) {
                if (CPU_ISSET(c, &set)) cpus[count++] = c;
            }
        }
        if (count == 0) {
            long n = sysconf(_SC_NPROCESSORS_ONLN);
            if (n < 1) n = 1;
            if (n > CPU_SETSIZE) n = CPU_SETSIZE;
            for (int c = 0; c < n; ++c)
                cpus[count++] = c;
        }
    }
};

const HostCpus& Cpus() {
    static const HostCpus cpus;
    return cpus;
}

} // namespace

int HostCpuCount() {
    return Cpus().count;
}

bool MapCoreMaskToCpuSet(u64 consoleMask, void* cpuSet) {
    if (cpuSet == nullptr) return false;
    cpu_set_t* set = static_cast<cpu_set_t*>(cpuSet);
    CPU_ZERO(set);
    const HostCpus& cpus = Cpus();
    bool any = false;
    // Only the three application cores exist on the console.
    for (int core = 0; core < 3; ++core) {
        if ((consoleMask & (u64{1} << core)) == 0) continue;
        CPU_SET(cpus.cpus[core % cpus.count], set);
        any = true;
    }
    return any;
}

int PriorityToNice(int priority) {
    priority = std::clamp(priority, 0, 31);
    return priority <= 16 ? 0 : priority - 16;
}

// The address and thread sanitizers keep large frames and their own per-thread state on the
// stack; 256 KiB is not enough for them.
std::size_t HostMinimumStackSize() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 1024 * 1024;
#else
    return 256 * 1024;
#endif
#else
    return 256 * 1024;
#endif
}

} // namespace nn::os::host
