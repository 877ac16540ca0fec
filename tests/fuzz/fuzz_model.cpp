// Model resources (archives and plain blocks) through the set-up without a device, with the
// creation flags that change what is read; the override block once more over a fixed model.
// Then the per-frame transform pass and the look-ups over whatever was set up.
#include <cstddef>
#include <cstdint>

#include "ks/gfx/model/Model.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

namespace {

kivo::test::RegisteredPool& pool() {
    static kivo::test::RegisteredPool p(16u << 20, "fuzz-model");
    return p;
}

ks::gfx::Model* setUp(const void* data, size_t size, u32 flags) {
    ks::gfx::ModelCreateDesc d;
    d.resource = data;
    d.resourceSize = size;
    d.name = "fuzz";
    d.pool = pool().get();
    d.flags = flags;
    return ks::gfx::Model::createAndSetup(d, -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u32 sum = 0;
    for (u32 flags : {0u, 0x20u | 0x800u, 0x1000000u | 0x10000000u, 0x20000000u | 0x8000000u | 0x40000000u}) {
        ks::gfx::Model* m = setUp(data, size, flags);
        if (m == nullptr) continue;
        const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
        m->setWorldMatrix(world, {true, true});
        for (u32 i = 0; i < m->getNodeCount(); ++i)
            sum += m->isNodeInSubtree(0, static_cast<u16>(i), true) ? 1u : 0u;
        for (u32 i = 0; i < m->getMeshCount(); ++i) {
            const ks::gfx::mdl::Mesh& mesh = *m->getMesh(i);
            for (u32 s = 0; s < mesh.submeshCount; ++s)
                sum += mesh.getSubmesh(s).indexCount;
            for (u32 b = 0; b < mesh.boneCount; ++b)
                sum += mesh.getBoneNode(b);
        }
        for (u32 i = 0; i < m->getDrawUnitCount(); ++i)
            sum += m->getDrawUnit(i)->material != nullptr ? 1u : 0u;
        sum += m->findNode("root") + m->findMaterial("grass");
        if (m->getAnimation() != nullptr) m->getAnimation()->advance(1.0f);
        ks::gfx::releaseModel(m, 0);
    }

    // The bytes as an override block over the same small model each time.
    static const kivo::tools::Bytes fixture = [] {
        kivo::tools::ModelSpec s;
        s.name = "fixture";
        for (const char* name : {"root", "body"}) {
            kivo::tools::ModelNodeSpec n;
            n.name = name;
            s.nodes.push_back(n);
        }
        kivo::tools::ModelMaterialSpec m;
        m.name = "grass";
        s.materials.push_back(m);
        const f32 box[3] = {1, 1, 1}, at[3] = {0, 0, 0};
        s.meshes.push_back(kivo::tools::boxMesh("box", box, at));
        s.draws = {{1, 0, 0}};
        return kivo::tools::modelArchive(s);
    }();
    if (ks::gfx::Model* m = setUp(fixture.data(), fixture.size(), 0)) {
        m->applyOverrides(data, size);
        if (m->getNodeIdContainer() != nullptr) sum += m->getNodeIdContainer()->idCount;
        ks::gfx::releaseModel(m, 0);
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
