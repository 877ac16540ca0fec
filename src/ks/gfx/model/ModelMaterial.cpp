#include <cstring>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureCore.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"

namespace ks::gfx::mdl {

namespace {

// The sampler of each texture kind; kinds 0 and 1 have none.
constexpr const char* kSamplerNames[Material::KindCount] = {nullptr, nullptr, "tNrm", "tEms", "tSpc",
                                                             "tMtl",  "tRgh",  "tAO",  "tCell"};
constexpr u32 kBuiltinWhite = 0;
constexpr u32 kBuiltinBlack = 1;

} // namespace

Material::~Material() {
    for (u32 s = 0; s < 2; ++s)
        if ((ownedSlots >> s & 1u) != 0 && textures[s].textureId >= 0) releaseTextureInstance(textures[s].textureId, 1);
    ownedSlots = 0;
    if (shader != nullptr) shader->releaseReference();
    shader = nullptr;
}

void Material::setShaderType(u8 type) {
    shaderType = type;
    if (type == ShaderTypeNone) return;
    if (shader == nullptr) {
        // The content's shader database keeps the plain built-in material's stages as "vsh"
        // and "fsh"; the physically based one has one name for both.
        const bool pbr = type == ShaderTypePbr;
        shader = MaterialShader::create(pool, type, pbr ? "builtin_pbr" : "vsh", pbr ? "builtin_pbr" : "fsh");
        if (shader == nullptr) return;
        shader->addReference();
    }
    shader->setTexture(2, "tEms", getBuiltinTextureId(kBuiltinBlack));
    for (const char* name : {"tSpc", "tMtl", "tRgh", "tAO"})
        shader->setTexture(2, name, getBuiltinTextureId(kBuiltinWhite));
}

void Material::setCustomShader(u8 type, const char* name0, const char* name2) {
    if (name0 == nullptr && name2 == nullptr) return;
    shaderType = type;
    MaterialShader* made = MaterialShader::create(pool, type, name0, name2);
    if (made != nullptr) made->addReference();
    if (shader != nullptr) shader->releaseReference();
    shader = made;
}

i32 Material::setTexture(u32 variant, const char* samplerName, u32 kind, i32 textureId, u32 slot) {
    if (textureId < 0 || kind >= KindCount) return -1;
    if (kind == KindSlot) {
        if (slot > 1) return -1;
        TextureSlot& t = textures[slot];
        if ((ownedSlots >> slot & 1u) != 0 && t.textureId >= 0 && t.textureId != textureId)
            releaseTextureInstance(t.textureId, 1);
        t.textureId = textureId;
        ownedSlots = static_cast<u8>(ownedSlots | 1u << slot);
        textureKinds |= 1u << KindSlot;
        return textureId;
    }
    if (shader == nullptr) return -1;
    shader->setTexture(variant, samplerName != nullptr ? samplerName : kSamplerNames[kind], textureId);
    textureKinds |= 1u << kind;
    return textureId;
}

void Material::bindTextures(RenderDev& device) {
    if (getTextureSlotCount() == 0) return;
    for (u32 s = 0; s < 2; ++s) {
        const TextureSlot& t = textures[s];
        Texture* texture = t.textureId >= 0 ? resolveTextureInstance(static_cast<u32>(t.textureId)) : nullptr;
        if (texture == nullptr) continue;
        const f32 u = s == 0 ? textureOffset[0] : 0.0f, v = s == 0 ? textureOffset[1] : 0.0f;
        device.setTexCoordOffset(u, v, s);
        device.setTexCoordScale(t.sampler.scale[0], t.sampler.scale[1], s);
        device.setMaterialTexture(texture, s);
    }
}

} // namespace ks::gfx::mdl
