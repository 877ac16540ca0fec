#pragma once
// The part of the texture class tree the render device relies on: the validity query and the
// platform texture behind a texture. Creation, storage and formats build on this.
#include "common/Types.h"
#include "ks/gfx/Surface.h"

namespace nvn {
class Texture;
}

namespace ks::gfx {

class TextureCoreBase : public Surface {
public:
    // False while the texture has nothing that could be sampled.
    bool isValid() const override { return true; }
    // The combined texture and sampler handle shaders sample it through; 0 without one.
    virtual u64 getTextureHandle() const { return 0; }
};

class TextureCore : public TextureCoreBase {
public:
    bool isValid() const override { return nvnTexture != nullptr; }
    nvn::Texture* getNvnTexture() const { return nvnTexture; }
    i32 getDescriptorIndex() const { return descriptorIndex; }

protected:
    nvn::Texture* nvnTexture = nullptr;
    i32 descriptorIndex = -1;
};

} // namespace ks::gfx
