// Animation resources ("BMA" and "BMAR") through the resource check and the loader's chunk walk.
#include <cstddef>
#include <cstdint>

#include "ks/gfx/model/Model.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::test::RegisteredPool pool(4u << 20, "fuzz-model-anim");
    static ks::gfx::Model* model = [] {
        static const kivo::tools::Bytes fixture = [] {
            kivo::tools::ModelSpec s;
            s.name = "fixture";
            kivo::tools::ModelNodeSpec n;
            n.name = "root";
            s.nodes.push_back(n);
            return kivo::tools::modelBlock(s);
        }();
        ks::gfx::ModelCreateDesc d;
        d.resource = fixture.data();
        d.resourceSize = fixture.size();
        d.pool = pool.get();
        return ks::gfx::Model::createAndSetup(d, -1);
    }();
    if (model == nullptr) __builtin_trap();
    const bool resource = ks::gfx::ModelAnim::isAnimResource(data, size);
    ks::gfx::ModelAnim* a = ks::gfx::loadModelAnim(*model, data, size, pool.get());
    if (a != nullptr && !resource) __builtin_trap();
    if (a != nullptr) {
        a->addReference();
        a->speed = 1.0f;
        a->advance(2.5f);
        a->releaseReference();
    }
    return 0;
}
