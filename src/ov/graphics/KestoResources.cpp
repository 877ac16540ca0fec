// The back-end's resource operations: textures from descriptions, BTX bytes and files, pixel
// uploads and read-backs, the common render targets, texture copies and the blur targets.
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ks/gfx/BuiltinTextureManager.h"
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

// Bytes of a BTX given without a size: the header's data offset and level 0.
u64 BtxSizeFromHeader(const void* data) {
    const u8* b = static_cast<const u8*>(data);
    if (std::memcmp(b, "btx", 4) != 0) return 0;
    const u32 tiling = b[0x11] == 2 ? 2u : 0u;
    return u64{ks::util::loadLE32(b + 0x18)} + ks::gfx::computeTextureDataSize(b[0x10], ks::util::loadLE16(b + 0x08),
                                                                               ks::util::loadLE16(b + 0x0A), 0, 0,
                                                                               tiling, 0);
}

// A render texture the device could make (an instance without one is released by the caller).
bool IsDrawable(i32 id) {
    const ks::gfx::Texture* t = ks::gfx::getTextureInstance(id).texture;
    return t != nullptr && t->getNvnTexture() != nullptr;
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
    t->depth = d.depth;
    t->levelCount = d.levels;
    t->rowPitch = d.rowPitch;
    t->useByte = d.renderTarget;
    t->wideUsage = d.wideUsage;
    t->shaderWritable = d.shaderWritable;
    t->rawPixels = d.pixels;
    t->rawPixelCount = d.rawPixelCount;
    t->layerCount = d.layers;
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
        md.flags = d.wideUsage != 0 ? 0x44u : 0x4u;
        md.levelCountMinus1 = static_cast<u8>((d.levels & 0xFFu) != 0 ? (d.levels & 0xFFu) - 1 : 0);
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
    rd.colorFormat = format;
    rd.flags = (content ? 0x100u | ks::gfx::TextureCore::FlagKeepsContent : 0u) | (d.shaderWritable != 0 ? 0x10u : 0u);
    rd.name = t->name.c_str();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (d.width == 0 || d.width > 0xFFFF || d.height == 0 || d.height > 0xFFFF || gfx == nullptr ||
        !ks::gfx::RenderDev::getInstance().isReady())
        return t;
    i32 made = static_cast<i32>(ks::gfx::createRenderTexture(rd, pool).id);
    if (IsDrawable(made))
        t->AttachOwned(made);
    else
        ks::gfx::releaseTextureInstance(made, 0);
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
    i32 made = static_cast<i32>(ks::gfx::createRenderTexture(rd, pool).id);
    if (!IsDrawable(made)) {
        ks::gfx::releaseTextureInstance(made, 0);
        return;
    }
    const u32 id = static_cast<u32>(made);
    auto* target = static_cast<ks::gfx::RenderTexture*>(ks::gfx::getTextureInstance(made).texture);
    target->addReference(); // the table holds one besides the instance
    commonTargets[commonTargetFill++] = {target, id, width, height, tag};
}

ks::gfx::FilterDrawable* KestoGraphicsManager::CopyFilter(FilterSlot slot) {
    if (filterTried[slot] == 0) {
        filterTried[slot] = 1;
        auto filter = std::make_unique<ks::gfx::FilterDrawable>(FilterGroupName(slot), pool);
        if (filter->isReady()) {
            ownedFilters[slot] = std::move(filter);
            filters[slot] = ownedFilters[slot].get();
        }
    }
    if (filters[slot] == nullptr && filterMissingLogged[slot] == 0) {
        filterMissingLogged[slot] = 1;
        if (slot == FilterMovie)
            nn::diag::LogVerbose(0, "graphics: no \"movie\" filter: movie frames are not drawn");
        else
            nn::diag::LogVerbose(0, "graphics: no \"copy\" filter: texture copies are region copies");
    }
    return filters[slot];
}

void KestoGraphicsManager::DrawMovieFrame(Texture* luma, Texture* chroma) {
    if (luma == nullptr || chroma == nullptr || renderState.renderTarget == nullptr) return;
    ks::gfx::FilterDrawable* movie = CopyFilter(FilterMovie);
    if (movie == nullptr) return;
    movie->blendMode = 0;
    QueueFilter(renderState.renderTarget, luma, chroma, movie);
}

void KestoGraphicsManager::CopyTexture(Texture* destination, Texture* source) {
    source = SampledTexture(source);
    if (destination == nullptr || source == nullptr) return;
    ks::gfx::Texture* out = EngineOf(destination);
    ks::gfx::FilterDrawable* filter = out != nullptr ? CopyFilter(FilterTextureCopy) : nullptr;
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
    MakeDefaultTexture();
}

void KestoGraphicsManager::MakeDefaultTexture() {
    Texture* previous = defaultTexture;
    auto t = std::make_shared<TextureKesto>();
    defaultTextureOwner = t;
    defaultTexture = t.get();
    if (previous != nullptr)
        for (Texture*& slot : renderState.textureSlots)
            if (slot == previous) slot = defaultTexture;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    const ks::gfx::BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
    // The engine owns the built-in texture; the wrapper only refers to it and resolves it on use.
    t->Attach(std::nullopt, builtins != nullptr ? builtins->getTextureId(ks::gfx::BuiltinTextureManager::Black) : -1,
              nullptr);
    const ks::gfx::Texture* engine = EngineOf(t.get());
    if (engine == nullptr) return;
    t->width = engine->getWidth();
    t->height = engine->getHeight();
    t->name = "builtin";
}

void KestoGraphicsManager::ReleaseMainTargetSet(MainTargetSet& set) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (set.mainInstance != ks::gfx::kInvalidTextureId && gfx != nullptr && gfx->getTextureDb() != nullptr)
        ks::gfx::releaseTextureInstanceIn(*gfx->getTextureDb(), static_cast<i32>(set.mainInstance), 1);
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
    i32 made = static_cast<i32>(ks::gfx::createRenderTexture(rd, pool).id);
    if (!IsDrawable(made)) {
        ks::gfx::releaseTextureInstance(made, 0);
        return;
    }
    const u32 id = static_cast<u32>(made);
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

std::optional<u32> KestoGraphicsManager::TakeCommonRenderTarget(u32 width, u32 height) {
    for (u32 i = 0; i < commonTargetFill; ++i) {
        const CommonRenderTarget& e = commonTargets[i];
        if (e.width == width && e.height == height && e.tag == 0 && !commonTargetBits.test(i)) {
            commonTargetBits.set(i);
            return i;
        }
    }
    return std::nullopt;
}

void KestoGraphicsManager::ReturnCommonRenderTarget(std::optional<u32> entry) {
    if (entry && *entry < commonTargetFill) commonTargetBits.reset(*entry);
}

std::shared_ptr<Texture> KestoGraphicsManager::CreateTextureFromBtx(const void* data, u64 size,
                                                                    const BtxDescription& desc) {
    // Without a size the bytes run to the end of level 0.
    if (data != nullptr && size == 0) size = BtxSizeFromHeader(data);
    auto t = std::make_shared<TextureKesto>();
    t->useByte = desc.renderTarget;
    ks::gfx::BtxImage image;
    std::string error;
    if (data == nullptr || size == 0 || !image.parse(data, size, &error)) {
        nn::diag::LogVerbose(0, "graphics: no texture from BTX bytes: %s", error.empty() ? "none" : error.c_str());
        return t;
    }
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (desc.renderTarget != 0) {
        const u32 width = image.levelWidth(0), height = image.levelHeight(0);
        if (desc.fromTable == 0) {
            char name[256];
            std::snprintf(name, sizeof name, "kivos_RTT(%s)", image.name());
            ks::gfx::RenderTextureDesc rd;
            rd.width = static_cast<u16>(width);
            rd.height = static_cast<u16>(height);
            rd.colorFormat = 0;
            rd.samplerWords[0] = 0x101;
            rd.samplerWords[1] = 0x105;
            rd.flags = (desc.writable != 0 ? 0x110u : 0x100u) | ks::gfx::TextureCore::FlagKeepsContent;
            rd.depthStencilFormat = 14;
            rd.name = name;
            const ks::gfx::RenderTextureResult made =
                ks::gfx::RenderDev::getInstance().isReady()
                    ? ks::gfx::createRenderTexture(rd, pool)
                    : ks::gfx::RenderTextureResult{ks::gfx::kInvalidTextureId, false};
            if (made.ok) t->AttachOwned(static_cast<i32>(made.id));
        } else if (const std::optional<u32> entry = TakeCommonRenderTarget(width, height)) {
            t->Attach(entry, static_cast<i32>(commonTargets[*entry].instanceId), [this](std::optional<u32> value) {
                // A wrapper may outlive the manager that lent it the entry.
                if (GraphicsManager::GetInstance() == this) ReturnCommonRenderTarget(value);
            });
        }
        // The image reaches the target by a copy of a plain texture of it on the frame's draw;
        // the plain one stays in the live list until that has run.
        BtxDescription plainDesc = desc;
        plainDesc.renderTarget = 0;
        std::shared_ptr<Texture> plain = CreateTextureFromBtx(data, size, plainDesc);
        TrackLiveTexture(plain);
        CopyTexture(t.get(), plain.get());
    } else if (db != nullptr) {
        const u32 flags = (desc.writable != 0 ? 0x10u : 0u) | (desc.flag40 != 0 ? 0x40u : 0u);
        ks::archive::CompressibleData resource({data, size}, true, pool);
        ks::gfx::TextureBtx* engine = ks::gfx::createTextureBtx(
            {&resource, pool, flags, 15, image.name(), desc.palette, desc.paletteCount, ks::gfx::FormatR8G8B8A8});
        if (engine != nullptr) {
            engine->addReference();
            const i32 extent[2] = {static_cast<i32>(engine->getWidth()), static_cast<i32>(engine->getHeight())};
            const u32 id = db->addInstance(engine, image.name(), extent);
            engine->forgetSourceData(); // the texels are on the GPU; the bytes stay the caller's
            engine->releaseReference();
            if (id != ks::gfx::kInvalidTextureId) t->AttachOwned(static_cast<i32>(id));
        }
    }
    t->descKind = 1;
    t->descFormat = 9;
    if (const ks::gfx::Texture* engine = EngineOf(t.get())) {
        t->width = engine->getWidth();
        t->height = engine->getHeight();
    }
    const ks::gfx::TextureDb::InstanceInfo* info =
        db != nullptr && t->GetInstanceId() != -1 ? db->getInstance(static_cast<u32>(t->GetInstanceId())) : nullptr;
    t->name = info != nullptr && info->name != nullptr ? info->name : "";
    t->contentHash = BtxContentHash(image);
    if (t->GetInstanceId() == -1)
        nn::diag::LogVerbose(0, "graphics: BTX texture \"%s\" could not be made", image.name());
    else
        nn::diag::LogVerbose(1, "graphics: BTX texture \"%s\" is engine texture \"%s\" (%ux%u, %s, %u levels)",
                             image.name(), t->name.c_str(), image.levelWidth(0), image.levelHeight(0),
                             ks::gfx::getTextureFormatInfo(image.format()) != nullptr
                                 ? ks::gfx::getTextureFormatInfo(image.format())->name
                                 : "?",
                             image.levelCount());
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
