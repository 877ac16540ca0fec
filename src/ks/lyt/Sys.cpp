#include "ks/lyt/Sys.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void ShaderObject::operator delete(void* p) {
    ks::memory::free(p);
}

Sys::Sys() {
    for (f32& s : layerSpeeds)
        s = 1.0f;
}

Sys::~Sys() {
    releaseShaders();
}

bool Sys::setup(u32 instanceCapacity_, u32 paneCapacity_, ks::memory::MemoryPool* pool_) {
    releaseShaders();
    pool = pool_;
    factory.setPool(pool_);
    instanceCapacity = instanceCapacity_;
    paneCapacity = paneCapacity_;
    panesInUse = 0;
    if (pool == nullptr) return false;
    for (u32 i = 0; i < ShaderCount; ++i) {
        shaders[i] = new (pool, 16u) ShaderObject(i);
        if (shaders[i] == nullptr) {
            releaseShaders();
            return false;
        }
        shaders[i]->addReference();
    }
    return true;
}

void Sys::releaseShaders() {
    for (ShaderObject*& s : shaders) {
        if (s != nullptr) s->releaseReference();
        s = nullptr;
    }
}

bool Sys::reservePanes(u32 count) {
    if (count > paneCapacity - panesInUse) return false;
    panesInUse += count;
    return true;
}

void Sys::returnPanes(u32 count) {
    panesInUse = count > panesInUse ? 0 : panesInUse - count;
}

} // namespace ks::lyt
