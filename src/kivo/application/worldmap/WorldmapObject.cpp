#include "kivo/application/worldmap/WorldmapObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "ks/gfx/BtxImage.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr const char* MemoryTag = "Application/Worldmap/Object/WorldmapMemory";

// The BTX picture a holder keeps undecoded, parsed for its header; false for any other kind.
bool ParseBtx(const MenuDynamicTexture* texture, ks::gfx::BtxImage& image) {
    if (texture == nullptr || !texture->texture || !texture->texture->IsBtx()) return false;
    return image.parse(texture->texture->Pixels(), texture->texture->size, nullptr);
}

// The graphics manager's textures of the holders' BTX pictures, by holder picture; an entry
// whose picture has gone is made again.
struct EngineEntry {
    std::weak_ptr<const Ov::Graphics::Texture> picture;
    std::shared_ptr<Ov::Graphics::Texture> texture;
};

std::unordered_map<const Ov::Graphics::Texture*, EngineEntry>& EngineTextures() {
    static std::unordered_map<const Ov::Graphics::Texture*, EngineEntry> textures;
    return textures;
}

Ov::Graphics::Texture* EngineTexture(const MenuDynamicTexture* texture) {
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    const auto& picture = texture->texture;
    if (g == nullptr || !picture || !picture->IsBtx() || picture->Pixels() == nullptr) return nullptr;
    EngineEntry& e = EngineTextures()[picture.get()];
    if (e.texture && !e.picture.expired()) return e.texture.get();
    e.picture = picture;
    e.texture = g->GetTextureFromBtx(picture->Pixels(), picture->size, Ov::Graphics::BtxDescription{});
    return e.texture.get();
}

} // namespace

void* WorldmapMemory::operator new(std::size_t size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, MemoryTag, 55);
}

void WorldmapMemory::operator delete(void* block) {
    Ov::Memory::Free(block);
}

void* WorldmapMemory::Allocate(u64 size, int line) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, "Application/Worldmap/Object/WorldmapObject", line);
}

void WorldmapMemory::Free(void* block) {
    if (block != nullptr) Ov::Memory::Free(block);
}

void GameCameraViewProjection(f32 out[16]) {
    const f32* p = g_gameCamera.projection;
    const f32* v = g_gameCamera.view;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += p[4 * k + r] * v[4 * c + k];
            out[4 * c + r] = sum;
        }
}

namespace {
constexpr f32 ScreenLimit = 1 << 20;
}

void WorldToScreen(f32 out[2], const f32 world[4]) {
    f32 vp[16];
    GameCameraViewProjection(vp);
    out[0] = out[1] = 0.0f;
    (void)ProjectToHud(out, Vec4{world[0], world[1], world[2], world[3]}, vp);
    // The screen position becomes whole pixels (times 4): a point of a damaged world pack must
    // not project to something no integer holds.
    for (int i = 0; i < 2; ++i)
        out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -ScreenLimit, ScreenLimit) : 0.0f;
}

void TextureTexelSize(const MenuDynamicTexture* texture, u32& width, u32& height) {
    width = height = 0;
    if (texture == nullptr) return;
    ks::gfx::BtxImage image;
    if (ParseBtx(texture, image)) {
        width = image.levelWidth(0);
        height = image.levelHeight(0);
        return;
    }
    width = texture->GetWidth();
    height = texture->GetHeight();
}

void CellSizeFromName(const char* name, i32& width, i32& height) {
    width = height = 0;
    if (name == nullptr) return;
    const char* underscore = std::strrchr(name, '_');
    if (underscore == nullptr || std::strlen(underscore) < 7) return;
    auto number = [](const char* p) {
        int n = 0;
        for (int i = 0; i < 3; ++i)
            n = n * 10 + (p[i] - '0');
        return n;
    };
    width = number(underscore + 1);
    height = number(underscore + 4);
}

void SpriteCellSize(const MenuDynamicTexture* texture, i32& width, i32& height) {
    width = height = 0;
    if (texture == nullptr) return;
    if (GetSlotKind(texture) != 2) {
        width = static_cast<i32>(texture->recordValues[0]);
        height = static_cast<i32>(texture->recordValues[1]);
        return;
    }
    ks::gfx::BtxImage image;
    if (ParseBtx(texture, image) && image.name() != nullptr) {
        CellSizeFromName(image.name(), width, height);
        return;
    }
    CellSizeFromName(texture->texture ? texture->texture->name.c_str() : texture->name.c_str(), width, height);
}

void BindWorldmapTexture(Ov::Graphics::CommandContext& context, const MenuDynamicTexture* texture, u32 palette,
                         i32 slot) {
    if (texture == nullptr) return;
    (void)texture->LoadClut(context, palette);
    if (Ov::Graphics::Texture* engine = EngineTexture(texture)) {
        context.PushTextureSlot(slot, engine);
        return;
    }
    (void)texture->Bind(context, slot);
}

void ReleaseWorldmapTextures() {
    EngineTextures().clear();
}

void WorldmapSpriteObject::Setup() {
    (void)GetTexture();
    world[0] = world[1] = world[2] = 0.0f;
    world[3] = 1.0f;
    drawX = drawY = 0.0f;
    u = v = 0.0f;
}

void WorldmapSpriteObject::PreDraw(Ov::Graphics::CommandContext&) {
    WorldToScreen(screen, world);
    projected[0] = drawX = screen[0];
    projected[1] = drawY = screen[1];
}

void WorldmapSpriteObject::Draw(Ov::Graphics::CommandContext& context) {
    MenuDynamicTexture* t = GetTexture();
    i32 w = 0, h = 0;
    SpriteCellSize(t, w, h);
    // Only the left and top edges cull: the back end clips the rest.
    if (drawX < static_cast<f32>(-w) || drawY < static_cast<f32>(-h)) return;
    BindWorldmapTexture(context, t, palette);
    const bool quartered = GetSlotKind(t) == 2;
    const i32 sw = quartered ? w / 4 : w;
    const i32 sh = quartered ? h / 4 : h;
    context.AddQuad(0, drawX, drawY, 0.0f, static_cast<f32>(sw), static_cast<f32>(sh), u, v, static_cast<f32>(w),
                    static_cast<f32>(h));
}

} // namespace Kivo::Application
