#include "kivo/application/draw/SpriteMirror.h"

namespace Kivo::Application {

namespace {

constexpr u32 SizeWordOffset = 5;
constexpr u32 SizeMask = 0xFFF;

} // namespace

bool GetSpriteFrameSize(const Sprite& sprite, u32* width, u32* height) {
    const u8* data = sprite.frameData;
    if (data == nullptr || sprite.frameDataSize < SizeWordOffset + 3) return false;
    const u32 word = static_cast<u32>(data[SizeWordOffset]) | (static_cast<u32>(data[SizeWordOffset + 1]) << 8) |
                     (static_cast<u32>(data[SizeWordOffset + 2]) << 16);
    if (width != nullptr) *width = word & SizeMask;
    if (height != nullptr) *height = (word >> 12) & SizeMask;
    return true;
}

bool UpdateSpriteDisplayRect(Sprite& sprite) {
    u32 width = 0;
    u32 height = 0;
    if (!GetSpriteFrameSize(sprite, &width, &height)) return false;
    const f32 w = static_cast<f32>(width);
    const f32 h = static_cast<f32>(height);
    SpriteRect r{sprite.x, sprite.y, sprite.x + w, sprite.y + h};
    if ((sprite.flags & Sprite::MirrorX) != 0) {
        r.x0 = sprite.x - w;
        r.x1 = sprite.x;
    }
    if ((sprite.flags & Sprite::MirrorY) != 0) {
        r.y0 = sprite.y - h;
        r.y1 = sprite.y;
    }
    sprite.displayRect = r;
    return true;
}

bool SetSpriteMirror(Sprite& sprite, bool mirror) {
    if (sprite.owner != nullptr) sprite.owner->OnSpriteMessage(SpriteMirrorMessage, mirror ? 1u : 0u);
    if (mirror)
        sprite.flags |= Sprite::MirrorX;
    else
        sprite.flags &= ~Sprite::MirrorX;
    return UpdateSpriteDisplayRect(sprite);
}

} // namespace Kivo::Application
