#pragma once
// The back-end's texture: one engine texture registered in the graphics system's texture
// database while the wrapper lives, with the description it was made from and the idle count
// the live-texture list ages it by.
#include <atomic>
#include <string>

#include "ov/graphics/Texture.h"

namespace ks::gfx {
class Texture;
class TextureDb;
} // namespace ks::gfx

namespace Ov::Graphics::ksGraphics {

class TextureKesto : public Texture {
public:
    TextureKesto() = default;
    ~TextureKesto() override;

    // Takes one reference of `texture` and registers it under `engineName` (an engine texture
    // held before is released first). False, holding nothing, for a null texture or when the
    // database has no room.
    bool Attach(ks::gfx::Texture* texture, const std::string& engineName);

    void* GetEngineTexture() const override { return engine; }
    bool IsValid() const override { return instanceId >= 0; }
    i32 GetInstanceId() const override { return instanceId; }

    // What the description asked for.
    i32 descKind = 0;
    u32 descFormat = 0;
    u32 width = 0;
    u32 height = 0;
    u8 useByte = 0; // 1: a render target
    const void* sourceIdentity = nullptr;
    // Collections since anyone but the live list last held it.
    std::atomic<u32> age{0};

private:
    void Release();

    ks::gfx::Texture* engine = nullptr;
    ks::gfx::TextureDb* db = nullptr;
    i32 instanceId = -1;
};

// The engine texture behind a back-end texture; null for none.
inline ks::gfx::Texture* EngineOf(Texture* t) {
    return t != nullptr ? static_cast<ks::gfx::Texture*>(t->GetEngineTexture()) : nullptr;
}

} // namespace Ov::Graphics::ksGraphics
