// Animation resources ("BMA" and "BMAR") through the resource check and the loader's chunk walk,
// then every animator applied (and the node poses sampled) at frames before, inside and past the
// keys, and restored.
#include <cstddef>
#include <cstdint>

#include "ks/gfx/model/Model.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::test::RegisteredPool pool(4u << 20, "fuzz-model-anim");
    static ks::gfx::Model* model = [] {
        static const kivo::tools::Bytes fixture = [] {
            // The banner's node and material names, so its tracks bind.
            kivo::tools::ModelSpec s;
            s.name = "fixture";
            for (const char* name : {"root", "pole", "cloth0", "cloth1", "cloth2"}) {
                kivo::tools::ModelNodeSpec n;
                n.name = name;
                n.parent = s.nodes.empty() ? -1 : 0;
                s.nodes.push_back(n);
            }
            kivo::tools::ModelMaterialSpec m;
            m.name = "cloth";
            s.materials.push_back(m);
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
        ks::gfx::ModelAnim::NodePose poses[5];
        u8 animated[5];
        for (f32 frame : {0.0f, 2.5f, 61.0f, 1e9f, -3.0f, 7.0f}) {
            a->position = frame;
            a->applyTo(*model);
            // Whole poses, as the framework's skeleton bakes them.
            a->sampleNodePoses(*model, frame, poses, animated);
        }
        a->update(2.5f);
        a->restoreAll(*model);
        a->releaseReference();
    }
    return 0;
}
