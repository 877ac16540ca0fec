// The back-end's resource operations: textures from descriptions, BTX bytes and files, pixel
// uploads and read-backs, the common render targets, texture copies and the blur targets.
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "nn/diag/Log.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/io/FileManager.h"

namespace Ov::Graphics::ksGraphics {

namespace {

// A set's main render texture as a back-end render target: the engine texture the database
// entry of the set holds, with that entry's id.
class MainRenderTarget : public Texture {
public:
    MainRenderTarget(ks::gfx::Texture* texture, u32 id) : texture(texture), id(static_cast<i32>(id)) {
        name = "kivos_mainRTT";
    }
    void* GetEngineTexture() const override { return texture; }
    bool IsValid() const override { return texture != nullptr; }
    i32 GetInstanceId() const override { return id; }

private:
    ks::gfx::Texture* texture;
    i32 id;
};

// Framework formats 1-11 as engine formats; anything else is engine format 0 (R8G8B8A8).
constexpr u32 kEngineFormats[12] = {0, 14, 0, 27, 24, 16, 0, 0, 23, 0, 16, 19};

u32 EngineFormat(u32 format) {
    return format < 12 ? kEngineFormats[format] : 0;
}

// Render targets take the engine format's host format when it has a plain one, else RGBA8.
nvn::Format TargetFormat(u32 engineFormat) {
    const ks::gfx::TextureFormatInfo* info = ks::gfx::getTextureFormatInfo(engineFormat);
    if (info == nullptr || info->hostFormat == 0 || info->compressed || info->paletted) return nvn::Format::RGBA8;
    return static_cast<nvn::Format>(info->hostFormat);
}

std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Formatted(const char* pattern, const std::string& base) {
    char name[256];
    std::snprintf(name, sizeof name, pattern, base.c_str());
    return name;
}

bool HasContent(const TextureDescription& d) {
    return !d.initialPixels.empty() || (d.rawPixelCount >= 1 && d.pixels != nullptr);
}

// The content hash of a BTX image: its name followed by the decimal size of level 0.
u64 BtxContentHash(const ks::gfx::BtxImage& image) {
    return std::hash<std::string>{}(std::string(image.name()) + std::to_string(image.levelSize(0)));
}

} // namespace

std::size_t KestoGraphicsManager::GetLiveTextureCount() {
    std::lock_guard lock(textureListMutex);
    return liveTextures.size();
}

std::shared_ptr<Texture> KestoGraphicsManager::CreateRenderTexture(const TextureDescription& d) {
    auto t = std::make_shared<TextureKesto>();
    t->descKind = d.kind;
    t->descFormat = d.format;
    t->width = d.width;
    t->height = d.height;
    t->useByte = d.renderTarget;
    t->sourceIdentity = d.sourceIdentity;
    t->contentHash = d.contentHash;
    const std::string base = BaseName(d.name);
    if (d.kind == 3) {
        t->name = Formatted("kivos_depth(%s)", base);
        return t;
    }
    const u32 format = EngineFormat(d.format);
    if (d.renderTarget == 0) {
        t->name = Formatted("kivos_img(%s)", base);
        ks::gfx::MutableTextureDesc md;
        md.name = t->name.c_str();
        md.width = d.width;
        md.height = d.height;
        md.format = format;
        md.flags = d.wideUsage != 0 ? 0x40u : 0u;
        auto* image = new (pool, 16u) ks::gfx::MutableTexture(md, pool);
        if (image == nullptr) return t;
        image->addReference();
        if (image->isCreated()) t->Attach(image, t->name);
        image->releaseReference();
        if (!t->IsValid()) return t;
        ImageRecord content;
        content.width = d.width;
        content.height = d.height;
        content.rowPitch = d.rowPitch;
        if (!d.initialPixels.empty()) {
            content.bytes = d.initialPixels;
        } else if (d.rawPixelCount >= 1 && d.pixels != nullptr) {
            content.external = d.pixels;
            content.externalSize = u64{d.rowPitch != 0 ? d.rowPitch : d.width * 4u} * d.height;
        }
        WriteTexturePixels(t, content);
        return t;
    }
    t->name = Formatted("kivos_RTT(%s)", base);
    const bool content = HasContent(d);
    ks::gfx::RenderTextureDesc rd;
    rd.width = static_cast<u16>(d.width);
    rd.height = static_cast<u16>(d.height);
    rd.colorFormat = TargetFormat(format);
    rd.flags = (content ? 0x100u : 0u) | (d.shaderWritable != 0 ? 0x10u : 0u);
    rd.name = t->name.c_str();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (d.width == 0 || d.height == 0 || d.width > 0xFFFF || d.height > 0xFFFF || gfx == nullptr ||
        !ks::gfx::RenderDev::getInstance().isReady())
        return t;
    auto* target = new (pool, 16u) ks::gfx::RenderTexture(rd, pool, gfx->getTextureDb());
    if (target == nullptr) return t;
    target->addReference();
    if (target->getNvnTexture() != nullptr) t->Attach(target, t->name);
    target->releaseReference();
    if (!t->IsValid() || !content) return t;

    // The content reaches the target by a copy of an image of it on the frame's draw; the
    // image stays in the live list until that has run and it is idle.
    std::shared_ptr<Texture> image;
    if (d.sourceIdentity != nullptr) {
        std::lock_guard lock(textureListMutex);
        for (auto& e : liveTextures) {
            auto* k = dynamic_cast<TextureKesto*>(e.resource.get());
            if (k != nullptr && k->useByte == 0 && k->sourceIdentity == d.sourceIdentity) {
                image = e.resource;
                e.age = 0;
                break;
            }
        }
    }
    if (!image) {
        TextureDescription plain = d;
        plain.renderTarget = 0;
        plain.contentHash = 0;
        image = CreateRenderTexture(plain);
        TrackLiveTexture(image);
    }
    CopyTexture(t.get(), image.get());
    return t;
}

std::shared_ptr<Texture> KestoGraphicsManager::FindLiveTexture(u64 contentHash, u8 useByte) {
    std::lock_guard lock(textureListMutex);
    for (auto& e : liveTextures) {
        auto* k = dynamic_cast<TextureKesto*>(e.resource.get());
        if (k != nullptr && k->contentHash == contentHash && k->useByte == useByte) {
            e.age = 0;
            return e.resource;
        }
    }
    return nullptr;
}

void KestoGraphicsManager::TrackLiveTexture(const std::shared_ptr<Texture>& t) {
    if (!t) return;
    std::lock_guard lock(textureListMutex);
    liveTextures.push_back({t, 0});
}

std::shared_ptr<Texture> KestoGraphicsManager::GetRenderTexture(const TextureDescription& d) {
    if (d.contentHash != 0)
        if (std::shared_ptr<Texture> live = FindLiveTexture(d.contentHash, d.renderTarget)) return live;
    std::shared_ptr<Texture> t = CreateRenderTexture(d);
    TrackLiveTexture(t);
    return t;
}

void KestoGraphicsManager::WriteTexturePixels(const std::shared_ptr<Texture>& texture, const ImageRecord& image) {
    auto* target = dynamic_cast<ks::gfx::MutableTexture*>(EngineOf(texture.get()));
    const u8* src = image.bytes.empty() ? static_cast<const u8*>(image.external) : image.bytes.data();
    const u64 have = image.bytes.empty() ? image.externalSize : image.bytes.size();
    if (target == nullptr || src == nullptr || have == 0 || image.width == 0 || image.height == 0) return;
    const ks::gfx::TextureFormatInfo* info = ks::gfx::getTextureFormatInfo(target->getFormatId());
    if (info == nullptr || info->compressed || image.width > target->getWidth() || image.height > target->getHeight()) {
        nn::diag::LogVerbose(0, "graphics: %ux%u pixels do not fit texture \"%s\"; not written", image.width,
                             image.height, texture->name.c_str());
        return;
    }
    const u64 row = u64{image.width} * info->bitsPerPixel / 8;
    const u64 pitch = image.rowPitch != 0 ? image.rowPitch : row;
    if (pitch < row || have < pitch * (image.height - 1) + row) {
        nn::diag::LogVerbose(0, "graphics: %llu bytes are too few for %ux%u pixels of \"%s\"; not written",
                             static_cast<unsigned long long>(have), image.width, image.height, texture->name.c_str());
        return;
    }
    if (!target->prepareStorage().ok) return;
    for (u32 y = 0; y < image.height; ++y)
        target->writePixels(0, y, 0, image.width, 1, src + pitch * y);
    target->createNvnTexture();
}

bool KestoGraphicsManager::ReadTexturePixels(Texture* texture, u8* out, std::size_t size) {
    ks::gfx::Texture* engine = EngineOf(texture);
    if (engine == nullptr || out == nullptr || engine->getNvnTexture() == nullptr ||
        !ks::gfx::RenderDev::getInstance().isReady())
        return false;
    const u64 bytes = u64{engine->getWidth()} * engine->getHeight() * 4;
    if (bytes == 0 || size < bytes) return false;
    return engine->readBack(out, size);
}

void KestoGraphicsManager::CreateCommonRenderTarget(u16 width, u16 height, int tag) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (commonTargetFill >= commonTargetCount || gfx == nullptr || width == 0 || height == 0 ||
        !ks::gfx::RenderDev::getInstance().isReady())
        return;
    ks::gfx::RenderTextureDesc rd;
    rd.width = width;
    rd.height = height;
    rd.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    rd.name = "CommonRTT";
    auto* target = new (pool, 16u) ks::gfx::RenderTexture(rd, pool, gfx->getTextureDb());
    if (target == nullptr) return;
    target->addReference();
    const i32 size[2] = {width, height};
    const u32 id = target->getNvnTexture() != nullptr ? gfx->getTextureDb()->addInstance(target, "CommonRTT", size)
                                                      : ks::gfx::kInvalidTextureId;
    if (id == ks::gfx::kInvalidTextureId) {
        target->releaseReference();
        return;
    }
    commonTargets[commonTargetFill++] = {target, id, width, height, tag};
}

ks::gfx::FilterDrawable* KestoGraphicsManager::CopyFilter() {
    if (copyFilterTried == 0) {
        copyFilterTried = 1;
        auto filter = std::make_unique<ks::gfx::FilterDrawable>("copy", pool);
        if (filter->isReady())
            copyFilter = std::move(filter);
        else
            nn::diag::LogVerbose(0, "graphics: no \"copy\" filter: texture copies are region copies");
    }
    return copyFilter.get();
}

void KestoGraphicsManager::CopyTexture(Texture* destination, Texture* source) {
    source = SampledTexture(source);
    if (destination == nullptr || source == nullptr) return;
    ks::gfx::Texture* out = EngineOf(destination);
    ks::gfx::FilterDrawable* filter = out != nullptr ? CopyFilter() : nullptr;
    if (filter != nullptr) {
        QueueFilter(destination, source, nullptr, filter);
        return;
    }
    const ks::gfx::Texture* from = EngineOf(source);
    if (from == nullptr) return;
    CopyRegion(destination, 0, 0, source, 0, 0, static_cast<i32>(from->getWidth()), static_cast<i32>(from->getHeight()),
               false);
}

void KestoGraphicsManager::CopyTextureChain(Texture* destination, Texture* source) {
    const BlurTargets& s = blurTargets[renderTargetSet];
    const ks::gfx::Texture* out = EngineOf(destination);
    const ks::gfx::Texture* half = EngineOf(s.half[0].get());
    const ks::gfx::Texture* quarter = EngineOf(s.quarter[0].get());
    if (out == nullptr || half == nullptr || half->getWidth() <= out->getWidth()) {
        CopyTexture(destination, source);
        return;
    }
    CopyTexture(s.half[0].get(), source);
    if (quarter != nullptr && quarter->getWidth() > out->getWidth()) {
        CopyTexture(s.quarter[0].get(), s.half[0].get());
        CopyTexture(destination, s.quarter[0].get());
    } else {
        CopyTexture(destination, s.half[0].get());
    }
}

void KestoGraphicsManager::CreateBlurTargetSet(u32 set, int width, int height) {
    if (set > 1 || width <= 0 || height <= 0) return;
    auto make = [&](const char* name, int w, int h) {
        TextureDescription d;
        d.name = name;
        d.kind = 1;
        d.format = 2;
        d.width = static_cast<u32>(w);
        d.height = static_cast<u32>(h);
        d.renderTarget = 1;
        return CreateRenderTexture(d);
    };
    BlurTargets& b = blurTargets[set];
    b.half[0] = make("BlurHalf", width / 2, height / 2);
    b.half[1] = make("BlurHalf", width / 2, height / 2);
    b.quarter[0] = make("BlurQuater", width / 4, height / 4);
    b.quarter[1] = make("BlurQuater", width / 4, height / 4);
    b.eighth[0] = make("BlurOneEight", width / 8, height / 8);
    b.eighth[1] = make("BlurOneEight", width / 8, height / 8);
    b.distortion = make("distortionRtt", width, height);
    b.separate = make("SeparateRtt", width / 2, height / 2);
    if (ks::gfx::Texture* separate = EngineOf(b.separate.get())) {
        std::memset(separate->clearColor, 0, sizeof separate->clearColor);
        separate->clearDepth = EngineClearDepth(renderState.clearDepth);
        separate->clearStencil = static_cast<u32>(renderState.clearStencil);
    }
}

void MainRenderTextureSize(int width, int height, int* outWidth, int* outHeight) {
    if (width * 9 / 16 <= height) {
        *outWidth = width;
        *outHeight = height * 16 / 9 <= width ? height : width * 9 / 16;
    } else {
        *outWidth = height * 16 / 9;
        *outHeight = height;
    }
}

void KestoGraphicsManager::CreateMainTargetSets() {
    CreateMainTargetSet(0, 1920, 1080);
    CreateMainTargetSet(1, 1280, 720);
}

void KestoGraphicsManager::CreatePostEffectTargets() {
    CreateBlurTargetSet(0, 1920, 1080);
    CreateBlurTargetSet(1, 1280, 720);
}

void KestoGraphicsManager::ReleaseMainTargetSet(MainTargetSet& set) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (set.mainInstance != ks::gfx::kInvalidTextureId && gfx != nullptr && gfx->getTextureDb() != nullptr)
        gfx->getTextureDb()->releaseInstance(set.mainInstance);
    set = MainTargetSet{};
}

void KestoGraphicsManager::CreateMainTargetSet(u32 set, int width, int height) {
    if (set > 1 || width <= 0 || height <= 0) return;
    auto describe = [&](const char* name, int w, int h, u32 kind, u32 format, u8 target, u8 writable) {
        TextureDescription d;
        d.name = name;
        d.kind = kind;
        d.format = format;
        d.width = static_cast<u32>(w);
        d.height = static_cast<u32>(h);
        d.renderTarget = target;
        d.shaderWritable = writable;
        return d;
    };
    std::shared_ptr<Texture>* row = targetTable[set];
    row[0] = CreateRenderTexture(describe("kivos_GameMainRTT", width, height, 1, 2, 1, 1));
    row[1] = CreateRenderTexture(describe("kivos_GameMainRTT", width, height, 1, 2, 1, 1));
    // Through the global manager, as every other caller of the slot.
    GraphicsManager* slots = GraphicsManager::GetInstance() != nullptr ? GraphicsManager::GetInstance() : this;
    row[3] = slots->GetRenderTexture(describe("", width / 2, height / 2, 1, 2, 1, 0));
    row[4] = slots->GetRenderTexture(describe("", width / 4, height / 4, 1, 2, 1, 0));
    row[2] = slots->GetRenderTexture(describe("", width, height, 3, 1, 0, 0));
    row[5] = slots->GetRenderTexture(describe("kivos_distortionRTT", width, height, 1, 2, 1, 0));

    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || gfx->getTextureDb() == nullptr || !ks::gfx::RenderDev::getInstance().isReady()) return;
    int w = 0, h = 0;
    MainRenderTextureSize(width, height, &w, &h);
    char name[256] = "kivos_mainRTT";
    ks::gfx::RenderTextureDesc rd;
    rd.width = static_cast<u16>(w);
    rd.height = static_cast<u16>(h);
    rd.name = name;
    auto* texture = new (pool, 16u) ks::gfx::RenderTexture(rd, pool, gfx->getTextureDb());
    if (texture == nullptr) return;
    texture->addReference();
    const i32 size[2] = {w, h};
    const u32 id = texture->getNvnTexture() != nullptr ? gfx->getTextureDb()->addInstance(texture, name, size)
                                                       : ks::gfx::kInvalidTextureId;
    texture->releaseReference(); // the database entry holds it
    if (id == ks::gfx::kInvalidTextureId) return;
    MainTargetSet& s = mainSets[set];
    ReleaseMainTargetSet(s);
    s.mainInstance = id;
    s.mainTexture = static_cast<ks::gfx::Texture*>(gfx->getTextureDb()->findInstanceTexture(id));
    s.mainGroup.clear();
    s.mainGroup.push(s.mainTexture);
    if (s.mainTexture != nullptr) s.target = std::make_shared<MainRenderTarget>(s.mainTexture, id);
}

std::shared_ptr<Texture> KestoGraphicsManager::GetRenderTarget(u32 set, u32 index) {
    return set < 2 && index < TargetTableWidth ? targetTable[set][index] : nullptr;
}

std::shared_ptr<Texture> KestoGraphicsManager::CreateTextureFromBtx(const void* data, u64 size,
                                                                    const BtxDescription& desc) {
    ks::gfx::BtxImage image;
    std::string error;
    if (data == nullptr || size == 0 || !image.parse(data, size, &error)) {
        nn::diag::LogVerbose(0, "graphics: no texture from BTX bytes: %s", error.empty() ? "none" : error.c_str());
        return nullptr;
    }
    if (desc.renderTarget != 0) {
        TextureDescription d;
        d.name = image.name();
        d.width = image.levelWidth(0);
        d.height = image.levelHeight(0);
        d.renderTarget = 1;
        d.shaderWritable = desc.writable;
        std::shared_ptr<Texture> target = CreateRenderTexture(d);
        BtxDescription plainDesc = desc;
        plainDesc.renderTarget = 0;
        std::shared_ptr<Texture> plain = CreateTextureFromBtx(data, size, plainDesc);
        TrackLiveTexture(plain);
        CopyTexture(target.get(), plain.get());
        target->contentHash = BtxContentHash(image);
        return target;
    }
    auto* engine = new (pool, 16u) ks::gfx::TextureBtx();
    if (engine == nullptr) return nullptr;
    engine->addReference();
    std::shared_ptr<TextureKesto> t;
    if (engine->setUpFromBtx(image, ks::gfx::RenderDev::getInstance().isSrgbOutput(), &error)) {
        t = std::make_shared<TextureKesto>();
        if (!t->Attach(engine, image.name())) t.reset();
    } else {
        nn::diag::LogVerbose(0, "graphics: BTX texture \"%s\": %s", image.name(), error.c_str());
    }
    engine->releaseReference();
    if (!t) return nullptr;
    t->name = image.name();
    t->contentHash = BtxContentHash(image);
    t->useByte = 0;
    return t;
}

std::shared_ptr<Texture> KestoGraphicsManager::GetTextureFromBtx(const void* data, u64 size,
                                                                 const BtxDescription& desc) {
    ks::gfx::BtxImage image;
    std::string error;
    if (data != nullptr && size != 0 && image.parse(data, size, &error)) {
        if (std::shared_ptr<Texture> live = FindLiveTexture(BtxContentHash(image), desc.renderTarget)) return live;
    }
    std::shared_ptr<Texture> t = CreateTextureFromBtx(data, size, desc);
    if (auto* k = dynamic_cast<TextureKesto*>(t.get())) k->useByte = desc.renderTarget;
    TrackLiveTexture(t);
    return t;
}

std::shared_ptr<Texture> KestoGraphicsManager::LoadTextureFromFile(const std::string& path) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    if (files == nullptr) return nullptr;
    const Ov::String candidate((path + ".btx").c_str());
    const Ov::String chosen = files->exists(candidate) ? candidate : Ov::String(path.c_str());
    std::vector<unsigned char> bytes;
    if (!files->ReadAll(chosen, bytes, false) || bytes.empty()) {
        nn::diag::LogVerbose(0, "graphics: texture file \"%s\" could not be read", path.c_str());
        return nullptr;
    }
    return CreateTextureFromBtx(bytes.data(), bytes.size(), BtxDescription{});
}

std::shared_ptr<Texture> KestoGraphicsManager::LoadTexture(const std::string& path) {
    std::shared_ptr<Texture> t = LoadTextureFromFile(path);
    TrackLiveTexture(t);
    return t;
}

} // namespace Ov::Graphics::ksGraphics
