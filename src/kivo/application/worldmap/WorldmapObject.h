#pragma once
// The things the world map shows in its scene: every one is an IWorldmapObject kept in an
// object layer, allocated from the map's memory area. The image and sprite bases draw one
// texture holder's cell in the 480 x 270 layout space.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MenuDynamicTexture;

// Objects, layers and the map's buffers come from memory area 3, 16-byte aligned.
class WorldmapMemory {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static void* Allocate(u64 size, int line);
    static void Free(void* block);
};

// Kind numbers answered by GetObjectType.
enum WorldmapObjectType : int {
    WorldmapObjectBasePoint = 0,
    WorldmapObjectRoute = 1,
    WorldmapObjectCharacter = 3,
    WorldmapObjectSelectArrow = 4,
    WorldmapObjectCursor = 5,
    WorldmapObjectMainModel = 6,
    WorldmapObjectCamera = 8,
    WorldmapObjectModel = 9,
    WorldmapObjectImage = 10,
};

class IWorldmapObject : public WorldmapMemory {
public:
    virtual ~IWorldmapObject() = default;
    virtual int GetObjectType() const = 0;
    virtual void Setup() = 0;
    virtual void PreDraw(Ov::Graphics::CommandContext& context) = 0;
    virtual void Draw(Ov::Graphics::CommandContext& context) = 0;
    virtual void PostDraw(Ov::Graphics::CommandContext& context) = 0;
    virtual void Update() = 0;
};

class WorldmapImageObject : public IWorldmapObject {
public:
    explicit WorldmapImageObject(MenuDynamicTexture* texture) : texture(texture) {}
    ~WorldmapImageObject() override { texture = nullptr; }
    int GetObjectType() const override { return WorldmapObjectImage; }
    void PreDraw(Ov::Graphics::CommandContext&) override {}
    void Draw(Ov::Graphics::CommandContext&) override {}
    void PostDraw(Ov::Graphics::CommandContext&) override {}
    void Update() override {}
    virtual MenuDynamicTexture* GetTexture() const { return texture; }

    MenuDynamicTexture* texture;
};

class WorldmapSpriteObject : public WorldmapImageObject {
public:
    explicit WorldmapSpriteObject(MenuDynamicTexture* texture) : WorldmapImageObject(texture) {}
    void Setup() override;
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;

    f32 world[4] = {0, 0, 0, 0};
    f32 screen[4] = {0, 0, 0, 1};
    f32 projected[2] = {};
    f32 drawX = 0, drawY = 0;
    f32 u = 0, v = 0;
    u8 palette = 0;
};

// The layout position of a world point through the game camera: x = (ndc.x / 2 + 0.5) x 480,
// y = 270 - (ndc.y / 2 + 0.5) x 270; (0, 0) for a point behind the camera.
void WorldToScreen(f32 out[2], const f32 world[4]);
// The game camera's projection times its view (column-major).
void GameCameraViewProjection(f32 out[16]);

// The texel size of a holder's texture; a BTX picture kept as it came is measured from its
// header. 0 by 0 without a texture.
void TextureTexelSize(const MenuDynamicTexture* texture, u32& width, u32& height);
// One cell of a holder: kind 2 from the name's "_WWWHHH" ending, else the holder's two record
// words.
void SpriteCellSize(const MenuDynamicTexture* texture, i32& width, i32& height);
// The cell size from a texture name: the last "_" followed by at least six characters, the
// first three the width and the next three the height; 0 by 0 otherwise.
void CellSizeFromName(const char* name, i32& width, i32& height);
// Palette load and binding through the holder, as every sprite draw does; nothing without one.
// A holder that keeps its BTX picture undecoded is bound as the graphics manager's texture of
// that picture, made once and kept until ReleaseWorldmapTextures.
void BindWorldmapTexture(Ov::Graphics::CommandContext& context, const MenuDynamicTexture* texture, u32 palette,
                         i32 slot = 0);
void ReleaseWorldmapTextures();

} // namespace Kivo::Application
