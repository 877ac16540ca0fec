// The program's two entry points, called in turn by the platform's start-up code.
#include <memory>
#include <new>

#include "ks/fw/Module.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ks/system/Systems.h"
#include "ks/thread/ThreadPool.h"
#include "nn/diag/Abort.h"
#include "nn/mem/StandardAllocator.h"
#include "nn/os/Memory.h"
#include "nn/os/Thread.h"
#include "ov/framework/KestoFramework.h"
#include "ov/framework/ProgramApplication.h"
#include "ov/framework/ProgramStartup.h"

namespace {

alignas(nn::mem::StandardAllocator) unsigned char g_cHeapStorage[sizeof(nn::mem::StandardAllocator)];
nn::mem::StandardAllocator* g_cHeapAllocator = nullptr;
uintptr_t g_cHeapAddress = 0;
std::size_t g_cHeapSize = 0;

} // namespace

extern "C" void nninitStartup() {
    nn::os::MemoryInfo info{};
    nn::os::QueryMemoryInfo(&info);
    const u64 heapSize = Ov::ProgramHeapSize(info.totalAvailableMemorySize, info.totalUsedMemorySize);
    nn::Result result = nn::os::SetMemoryHeapSize(static_cast<std::size_t>(heapSize));
    if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);

    uintptr_t address = 0;
    // Without its block the C heap would be laid over nothing.
    result = nn::os::AllocateMemoryBlock(&address, Ov::CHeapBlockSize);
    if (result.IsFailure() || address == 0) nn::diag::detail::AbortImpl("", "", "", 0, result);

    g_cHeapAllocator = ::new (static_cast<void*>(g_cHeapStorage)) nn::mem::StandardAllocator();
    g_cHeapAllocator->Initialize(reinterpret_cast<void*>(address), Ov::CHeapBlockSize, false);
    ks::memory::cheap::Install(g_cHeapAllocator);
    g_cHeapAddress = address;
    g_cHeapSize = Ov::CHeapBlockSize;
}

extern "C" void nnMain() {
    // The program takes no arguments.
    (void)nn::os::GetHostArgc();
    (void)nn::os::GetHostArgv();

    nn::os::ChangeThreadPriority(nn::os::GetCurrentThread(), 0);
    Ov::PrepareProgramApplication();
    InitializeSystems({60, 60});
    SetupMemoryAreas();
    {
        std::unique_ptr<Ov::Kesto::KestoFramework> framework = Ov::CreateProgramApplication();
        framework->Run();
    }
    // Reached only if Run returned.
    ks::fw::teardownModules();
    ks::thread::ThreadPool::getInstance().finalize();
    ks::memory::MemorySys::getInstance().resetAreaSelection();
    FinalizeSystems();
}
