#include "ov/graphics/TextureKesto.h"

#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace Ov::Graphics::ksGraphics {

TextureKesto::~TextureKesto() {
    Release();
}

void TextureKesto::Release() {
    if (instanceId >= 0 && db != nullptr) db->releaseInstance(static_cast<u32>(instanceId));
    if (engine != nullptr) engine->releaseReference();
    engine = nullptr;
    db = nullptr;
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
    texture->addReference();
    engine = texture;
    db = database;
    instanceId = static_cast<i32>(id);
    width = texture->getWidth();
    height = texture->getHeight();
    return true;
}

} // namespace Ov::Graphics::ksGraphics
