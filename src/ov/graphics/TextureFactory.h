#pragma once
// The graphics manager's texture factories: a texture from 32-bit pixels and one from BTX file
// bytes. Created textures are kept in a list under a mutex and handed out again for the same
// description while anyone holds them. The back-end keeps no GPU texture behind them on this
// host yet: a factory texture holds its pixels (or BTX block) in CPU memory.
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/Texture.h"

namespace Ov::Graphics {

struct TextureDescription {
    std::string name;
    u32 format = 2; // 2: 32-bit pixels
    u32 width = 0;
    u32 height = 0;
    u32 depth = 1;
    u32 levels = 1;
    u32 layers = 1;
    u32 rowPitch = 0;
    const void* pixels = nullptr;
};

class FactoryTexture : public Texture {
public:
    u32 format = 0;
    u32 width = 0;
    u32 height = 0;
    u32 rowPitch = 0;
    bool btx = false;
    std::vector<u8> bytes;
};

// Null for a format other than 2, a zero size, a pitch under width x 4 or no pixels.
std::shared_ptr<Texture> GetPixelTexture(const TextureDescription& description);
// Null for bytes that are not a BTX block ("btx" and a zero byte first).
std::shared_ptr<Texture> GetBtxTexture(const void* data, u64 size, u32 options);
// Textures the factories hold in their list that someone still uses.
u32 GetFactoryTextureCount();

} // namespace Ov::Graphics
