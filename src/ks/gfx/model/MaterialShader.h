#pragma once
// A material's shader: one shader instance whose vertex and fragment stages stand for the
// material's variants 0 and 2, with the textures, uniforms and shadow-cast id the material feeds
// them. Shared by the material and the renderers that draw with it.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/ShaderInstance.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;
class Shader;
class ShaderGroup;

namespace mdl {

class MaterialShader : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 VariantCount = 3;

    // Binds the groups `name0` (variant 0) and `name2` (variant 2) of shader kind `kind`; a
    // null name or a group the database lacks leaves the variant empty.
    MaterialShader(ks::memory::MemoryPool* pool, u32 kind, const char* name0, const char* name2);
    // Null when the pool has no room.
    static MaterialShader* create(ks::memory::MemoryPool* pool, u32 kind, const char* name0, const char* name2);
    static void operator delete(void* p);

    // Binds `group` to the variant (null empties it). Variant 2 looks up its "sShadowCastId"
    // and writes the current id into it.
    void setVariant(u32 variant, ShaderGroup* group);
    void setShadowCastId(i32 id);
    // The sampler's index, or -1 when the variant has no group or no such sampler.
    i32 setTexture(u32 variant, const char* samplerName, i32 textureId);
    // The same, sampled with the sampler words given (null: the texture's own sampler).
    i32 setTexture(u32 variant, const char* samplerName, i32 textureId, const u32* samplerWords);
    void setUniform(u32 variant, u32 index, const void* source);
    // A name the variant's uniforms lack writes nothing.
    void setUniformByName(u32 variant, const char* name, const void* source);
    // The byte size of the variant's uniform of that name; 0 when it has none.
    u32 uniformSize(u32 variant, const char* name);

    struct ProgramPair {
        Shader* vertex = nullptr;
        Shader* fragment = nullptr;
    };
    // Each variant's program for the device's shader key.
    ProgramPair selectPrograms(u32 deviceKey);
    void uploadUniforms(RenderDev& device);

    bool hasVariant(u32 variant) const { return variant < VariantCount && instance.isBound(stageOf(variant)); }
    const char* getGroupName(u32 variant) const { return instance.getGroupName(stageOf(variant)); }
    i32 getShadowCastId() const { return shadowCastId; }
    i32 getShadowCastIndex() const { return shadowCastIndex; }
    u32 getKind() const { return kind; }
    ShaderInstance& getInstance() { return instance; }

private:
    // Variants 0 and 2 are the instance's vertex and fragment stages; variant 1 has no stage.
    static u32 stageOf(u32 variant) { return variant == 0 ? ShaderInstance::StageVertex : ShaderInstance::StageFragment; }

    ks::memory::MemoryPool* pool;
    u32 kind;
    ShaderInstance instance;
    i32 shadowCastId = 0;
    i32 shadowCastIndex = -1;
};

} // namespace mdl
} // namespace ks::gfx
