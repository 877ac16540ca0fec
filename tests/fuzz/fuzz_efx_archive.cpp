// Effect archives of any content registered with the effect runtime, their effects played for a
// few hundred frames, then unregistered; and any bytes loaded as one effect payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "ks/efx/EffectLoader.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Sys.h"
#include "support/RegisteredPool.h"

namespace {

struct Runtime {
    kivo::test::RegisteredPool pool{32u << 20, "efx-fuzz", ks::memory::PoolAttrRegistered};
    ks::efx::Sys sys;
    ks::efx::ResourceManager* resources;
    ks::efx::InstanceManager* instances;

    Runtime() {
        sys.initialize(ks::efx::SysInitParam{16, 256, 64}, pool.get());
        resources = new (pool.get(), 16u) ks::efx::ResourceManager(pool.get());
        instances = new (pool.get(), 16u) ks::efx::InstanceManager(16, pool.get(), 0, nullptr);
    }
};

Runtime& runtime() {
    static Runtime* r = new Runtime();
    return *r;
}

// The buffers are used in place and written to; an aligned copy, as a file load gives.
struct Copy {
    explicit Copy(const uint8_t* data, size_t size) : bytes(size + 64) {
        const auto at = reinterpret_cast<uintptr_t>(bytes.data());
        begin = bytes.data() + ((64 - at % 64) % 64);
        if (size != 0) std::memcpy(begin, data, size);
        length = size;
    }
    std::vector<uint8_t> bytes;
    uint8_t* begin;
    size_t length;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Runtime& r = runtime();
    {
        Copy payload(data, size);
        (void)ks::efx::loadEffectPayload(payload.begin, payload.length, nullptr);
    }
    Copy archive(data, size);
    const ks::fnd::DataBuf<void*> buffer{archive.begin, archive.length};
    r.resources->addInstanceResources(buffer);
    r.resources->addAssetCaches(buffer);
    struct Collect {
        std::vector<const void*> payloads;
    } found;
    ks::efx::walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char*, const u8*, u8* payload, u32) {
            if (tag == ks::efx::ResourceManager::TagEfx) static_cast<Collect*>(user)->payloads.push_back(payload);
        },
        &found);
    for (const void* p : found.payloads) {
        ks::efx::Instance* in = r.instances->find(r.instances->createInstance(p));
        if (in != nullptr) in->play();
    }
    // Long enough for emitters to cycle and pause and for particles to live and die.
    for (int frame = 0; frame < 240; ++frame) {
        ++r.sys.frameCounter;
        for (u32 g = 0; g < ks::efx::InstanceManager::BucketCount; ++g)
            r.instances->enforceGroupLimit(r.instances->getBucket(g));
        r.instances->destroyFinished();
        r.instances->runAll(frame % 7 == 0 ? 3.0f : 1.0f);
    }
    r.resources->removeInstanceResources(buffer);
    r.resources->removeAssetCaches(buffer);
    r.instances->destroyAll();
    return 0;
}
