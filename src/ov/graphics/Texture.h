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

    std::string name;
    u64 contentHash = 0;
    // 1 marks a paletted texture; its second palette entry is the palette texture.
    int kind = 0;
    std::vector<std::shared_ptr<Texture>> palettes;
};

} // namespace Ov::Graphics
