#include "ks/system/Systems.h"

#include <atomic>

#include "ks/fio/FileIOSys.h"
#include "ks/gfx/Video.h"
#include "ks/math/MathSys.h"
#include "ks/memory/MemorySys.h"
#include "ks/system/System.h"
#include "ks/system/TimeSys.h"

namespace ks::system {

namespace {

std::atomic<SystemCallObserver> g_observer{nullptr};

void report(const char* name, const char* operation) {
    if (SystemCallObserver o = g_observer.load(std::memory_order_acquire)) o(name, operation);
}

} // namespace

void setSystemCallObserver(SystemCallObserver observer) {
    g_observer.store(observer, std::memory_order_release);
}

void updateSystems() {
    report("MathSys", "update");
    ks::math::MathSys::getInstance().update();
    report("Video", "update");
    ks::gfx::Video::getInstance().update();
    report("MemorySys", "update");
    ks::memory::MemorySys::getInstance().update();
    report("System", "update");
    System::getInstance().update();
    report("TimeSys", "update");
    TimeSys::getInstance().update();
    report("FileIOSys", "update");
    ks::fio::FileIOSys::getInstance().update();
}

} // namespace ks::system

void InitializeSystems(const ks::system::SystemInitParam& param) {
    using ks::system::report;
    report("MathSys", "initialize");
    ks::math::MathSys::getInstance().initialize(param);
    report("MemorySys", "initialize");
    ks::memory::MemorySys::getInstance().initialize(param);
    report("System", "initialize");
    ks::system::System::getInstance().initialize(param);
    report("Video", "initialize");
    ks::gfx::Video::getInstance().initialize(param);
    report("TimeSys", "initialize");
    ks::system::TimeSys::getInstance().initialize(param);
    report("FileIOSys", "initialize");
    ks::fio::FileIOSys::getInstance().initialize(param);
}

void FinalizeSystems() {
    using ks::system::report;
    report("MathSys", "finalize");
    ks::math::MathSys::getInstance().finalize();
    report("Video", "finalize");
    ks::gfx::Video::getInstance().finalize();
    report("TimeSys", "finalize");
    ks::system::TimeSys::getInstance().finalize();
    report("FileIOSys", "finalize");
    ks::fio::FileIOSys::getInstance().finalize();
    report("MemorySys", "finalize");
    ks::memory::MemorySys::getInstance().finalize();
    report("System", "finalize");
    ks::system::System::getInstance().finalize();
}
