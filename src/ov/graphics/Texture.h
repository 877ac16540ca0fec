#pragma once
// The framework's texture handle. Game code, draw commands and the graphics manager pass
// textures as pointers to it; the back-ends derive their own kinds.
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {

class Texture {
public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture() = default;

    // The engine texture behind the handle; none in the base.
    virtual void* GetEngineTexture() const { return nullptr; }
    virtual bool IsValid() const { return true; }
    // The engine texture database's instance id of the engine texture; -1 without one.
    virtual i32 GetInstanceId() const { return -1; }

    // The description it was made from: seven words, then the use byte (a texture is reused
    // only for a request of the same use), the wide-usage and shader-writable bytes.
    i32 descKind = 0;
    u32 descFormat = 0;
    u32 width = 0;
    u32 height = 0;
    u32 depth = 1;
    u32 levelCount = 1;
    u32 rowPitch = 0;
    u8 useByte = 0; // 1: a render target
    u8 wideUsage = 0;
    u8 shaderWritable = 0;
    std::vector<u8> initialPixels; // empty at creation
    const void* rawPixels = nullptr;
    i32 rawPixelCount = 0;
    u32 layerCount = 1;

    std::string name;
    u64 contentHash = 0;
    std::string secondName;
    // 1 marks a paletted texture; its second palette entry is the palette texture.
    int kind = 0;
    std::vector<std::shared_ptr<Texture>> palettes;

    // The palette texture a draw binds: the second palette of a kind-1 texture with exactly two.
    const std::shared_ptr<Texture>* PaletteTexture() const {
        return kind == 1 && palettes.size() == 2 ? &palettes[1] : nullptr;
    }
};

} // namespace Ov::Graphics
