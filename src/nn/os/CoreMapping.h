#pragma once
#include "common/Types.h"

namespace nn::os::host {

// How console threads land on this machine, in one place:
// - Cores: the console gives the application cores 0-2. Console core c runs on host CPU
//   (c mod N) where N is the number of CPUs the process may use, so masks 6 and 2 still run
//   on a 2-CPU machine. A mask that maps to no CPU (0) leaves the affinity open.
// - Priorities: 0 is highest, 31 lowest, 16 the default. Linux gives ordinary threads no
//   real-time classes, so the priority is kept for the program's own use and mapped to a
//   nice value: 0..16 keep nice 0 (raising above the process is not allowed unprivileged),
//   17..31 become nice 1..15, so background threads yield the CPU to the frame loop.
//   Raising a thread back above its current nice needs privileges; when that is refused the
//   thread keeps its nice (the priority number itself is always kept).
// - Stacks: the C library keeps each thread's TLS at the top of its stack and refuses stacks
//   below 16 KiB, and host library calls need far more stack than the console's code does.
//   A thread or fiber whose given stack is smaller than HostMinimumStackSize() runs on a host
//   stack of that size (with a guard page) instead; larger given stacks are used as given.
int HostCpuCount();
std::size_t HostMinimumStackSize();
bool MapCoreMaskToCpuSet(u64 consoleMask, void* cpuSet /* cpu_set_t* */);
int PriorityToNice(int priority);

} // namespace nn::os::host
