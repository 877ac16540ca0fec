#pragma once
// The back-end's texture: a handle over one engine texture instance id, with the description it
// was made from and the idle count the live-texture list ages it by. It may own a second
// instance handle (released with delayed disposal when the wrapper goes) and a release
// callable, called first when it goes.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "ov/graphics/Texture.h"

namespace ks::gfx {
class Texture;
} // namespace ks::gfx

namespace Ov::Graphics::ksGraphics {

class TextureKesto : public Texture {
public:
    using ReleaseCallback = std::function<void(std::optional<u32>)>;

    TextureKesto() = default;
    ~TextureKesto() override;

    // Registers `texture` under `engineName` and owns that handle (a handle owned before is
    // released first). False, holding nothing, for a null texture or when the database has no
    // room.
    bool Attach(ks::gfx::Texture* texture, const std::string& engineName);
    // Owns an instance handle its creator hands over (a handle owned before is released first).
    void AttachOwned(i32 instance);
    // Refers to an instance someone else owns; `onRelease` is called with `releaseValue` when
    // the wrapper goes. The engine texture no longer clears itself when a screen activates it:
    // its content is copied in.
    void Attach(std::optional<u32> releaseValue, i32 instance, ReleaseCallback onRelease);

    // The texture database's texture of the instance id, looked up on each call; null for -1.
    void* GetEngineTexture() const override;
    bool IsValid() const override { return instanceId != -1; }
    i32 GetInstanceId() const override { return instanceId; }
    i32 GetOwnedHandle() const { return ownedHandle; }

    const void* sourceIdentity = nullptr;
    // Collections since anyone but the live list last held it.
    std::atomic<u32> age{0};

private:
    void Release();

    i32 instanceId = -1;
    i32 ownedHandle = -1;
    std::optional<u32> releaseValue;
    ReleaseCallback onRelease;
};

// The engine texture behind a back-end texture; null for none.
inline ks::gfx::Texture* EngineOf(Texture* t) {
    return t != nullptr ? static_cast<ks::gfx::Texture*>(t->GetEngineTexture()) : nullptr;
}

} // namespace Ov::Graphics::ksGraphics
