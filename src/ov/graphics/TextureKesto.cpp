#include "ov/graphics/TextureKesto.h"

#include <utility>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace Ov::Graphics::ksGraphics {

TextureKesto::~TextureKesto() {
    Release();
}

void TextureKesto::Release() {
    // The callable first, while the handle it may free is still owned.
    if (onRelease) {
        ReleaseCallback callback = std::move(onRelease);
        onRelease = nullptr;
        callback(releaseValue);
    }
    releaseValue.reset();
    // The GPU may still sample it this frame.
    ks::gfx::releaseTextureInstanceHandle(ownedHandle);
    instanceId = -1;
}

bool TextureKesto::Attach(ks::gfx::Texture* texture, const std::string& engineName) {
    Release();
    if (texture == nullptr) return false;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* database = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (database == nullptr) return false;
    const i32 size[2] = {static_cast<i32>(texture->getWidth()), static_cast<i32>(texture->getHeight())};
    const u32 id = database->addInstance(texture, engineName.c_str(), size);
    if (id == ks::gfx::kInvalidTextureId) return false;
    ownedHandle = instanceId = static_cast<i32>(id);
    width = texture->getWidth();
    height = texture->getHeight();
    return true;
}

void TextureKesto::AttachOwned(i32 instance) {
    Release();
    ownedHandle = instanceId = instance;
    if (const ks::gfx::Texture* t = ks::gfx::getTextureInstance(instance).texture) {
        width = t->getWidth();
        height = t->getHeight();
    }
}

void TextureKesto::Attach(std::optional<u32> value, i32 instance, ReleaseCallback callback) {
    releaseValue = value;
    onRelease = std::move(callback);
    instanceId = instance;
    if (ks::gfx::Texture* t = ks::gfx::getTextureInstance(instanceId).texture) t->clearOnActivate = 0;
}

void* TextureKesto::GetEngineTexture() const {
    return ks::gfx::getTextureInstance(instanceId).texture;
}

} // namespace Ov::Graphics::ksGraphics
