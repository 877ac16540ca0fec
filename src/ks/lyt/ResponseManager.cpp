#include "ks/lyt/ResponseManager.h"

#include "ks/memory/Allocation.h"

namespace ks::lyt {

void ResponseManager::operator delete(void* p) {
    ks::memory::free(p);
}

void GlobalManager::operator delete(void* p) {
    ks::memory::free(p);
}

} // namespace ks::lyt
