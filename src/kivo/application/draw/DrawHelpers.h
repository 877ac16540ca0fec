#pragma once
// Shared draw helpers of the game frame: the light colours command, sprite frames and the
// texture-table requests.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Platform {
struct LightTable;
struct TextureTable;
} // namespace Kivo::Platform

namespace Kivo::Application {

// Builds the 96-byte light payload of row `lightIndex` (colours as floats, byte / 255).
// False for an index outside the table.
bool BuildLightColors(const Kivo::Platform::LightTable& table, u32 lightIndex, u8 payload[96]);
// Records nothing unless `enabled`; then opcode 0x32 with the row's payload.
void RecordLightColors(const Kivo::Platform::LightTable& table, Ov::Graphics::CommandContext& context,
                       bool enabled, u32 lightIndex);

// Whoever shows a sprite hears of changes to it (message 28: the horizontal mirror changed).
class SpriteOwner {
public:
    virtual void OnSpriteMessage(u32 message, u32 value) = 0;

protected:
    ~SpriteOwner() = default;
};

// The area a sprite covers: from (x0, y0) to (x1, y1).
struct SpriteRect {
    f32 x0 = 0.0f;
    f32 y0 = 0.0f;
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
};

// A sprite as the frame draw reads it. Its frame data come from files: every read is checked
// against `frameDataSize`.
struct Sprite {
    static constexpr u32 Visible = 1u << 0;
    static constexpr u32 MirrorX = 1u << 1;
    static constexpr u32 MirrorY = 1u << 2;

    const u8* frameData = nullptr;
    u32 frameDataSize = 0;
    u32 flags = 0;
    u32 currentFrame = 0;
    f32 x = 0.0f;
    f32 y = 0.0f;
    SpriteOwner* owner = nullptr;
    SpriteRect displayRect{};
};

// Two vertices per part, as the draw reads them.
struct SpriteVertex {
    i16 u;
    i16 v;
    f32 x;
    f32 y;
    f32 z;
};
static_assert(sizeof(SpriteVertex) == 16);

// Answers the part count drawn (0 when nothing was recorded).
u32 DrawSpriteFrame(const Sprite& sprite, Ov::Graphics::CommandContext& context, f32 xOffset, f32 yOffset,
                    f32 x, f32 y, f32 scale, f32 texelScale);

inline constexpr u16 TextureRequestLoad = 0;
inline constexpr u16 TextureRequestBind = 1279;

// Both use the game's texture table unless one is given.
void SetTextureTableFlag(u32 entry, u32 mask, Kivo::Platform::TextureTable* table = nullptr);
void BindTextureTable(Ov::Graphics::CommandContext& context, u32 index, bool force,
                      Kivo::Platform::TextureTable* table = nullptr);

} // namespace Kivo::Application
