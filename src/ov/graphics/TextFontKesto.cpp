#include "ov/graphics/TextFontKesto.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "ks/font/BitmapFontData.h"
#include "ks/font/Font.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/font/FontAsset.h"
#include "ks/font/FontCache.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/font/FreeTypeFace.h"
#include "ks/font/FreeTypeFontAsset.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/FontManager.h"
#include "ks/memory/Allocation.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"
#include "ov/io/FileManager.h"

namespace Ov::Graphics::ksGraphics {

namespace kf = ks::text::font;

namespace {

constexpr u32 FontAlignment = 4;
constexpr u32 LargeTextureWidth = 8192;
constexpr u32 LargeTextureHeight = 4096;
constexpr u32 CacheCellSize = 32;

// The glyph page of a bitmap font: one 8-bit plane the processor wrote once.
class GlyphPageTexture final : public Texture {
public:
    ~GlyphPageTexture() override {
        if (db != nullptr && id >= 0) ks::gfx::releaseTextureInstanceIn(*db, id, 1);
    }
    bool IsValid() const override { return id >= 0; }
    i32 GetInstanceId() const override { return id; }

    ks::gfx::TextureDb* db = nullptr;
    i32 id = -1;
};

std::shared_ptr<Texture> MakeGlyphPage(const kf::BitmapFontData& data, u32 columns, const std::string& name,
                                       ks::gfx::TextureDb* db, ks::memory::MemoryPool* pool) {
    const u32 rows = (data.getGlyphCount() + columns - 1) / columns;
    const u32 width = u32(data.getCellWidth()) * columns;
    const u32 height = u32(data.getCellHeight()) * rows;
    if (db == nullptr || pool == nullptr || width > 0xFFFF || height > 0xFFFF) return nullptr;
    ks::gfx::MutableTextureDesc desc;
    desc.name = name.c_str();
    desc.width = width;
    desc.height = height;
    desc.format = 17; // one 8-bit channel
    void* memory = pool->allocate(sizeof(ks::gfx::MutableTexture), 16);
    if (memory == nullptr) return nullptr;
    auto* texture = ::new (memory) ks::gfx::MutableTexture(desc, pool);
    texture->addReference();
    u8* texels = texture->isCreated() ? texture->prepareStorage().data : nullptr;
    bool ok = texels != nullptr && data.composeTexture(texels, texture->getRowPitch(), height, columns);
    if (texels != nullptr) ok = texture->createNvnTexture() && ok;
    auto page = std::make_shared<GlyphPageTexture>();
    if (ok) {
        const i32 size[2] = {static_cast<i32>(width), static_cast<i32>(height)};
        const u32 id = db->addInstance(texture, name.c_str(), size);
        if (id != ks::gfx::kInvalidTextureId) {
            page->db = db;
            page->id = static_cast<i32>(id);
            page->name = name;
        }
    }
    texture->releaseReference(); // the registry holds it now, or it is gone
    return page->id >= 0 ? page : nullptr;
}

template <class T> void Release(T*& object) {
    T* old = object;
    object = nullptr;
    if (old != nullptr) old->releaseReference();
}

u32 RoundUp(f32 value) {
    return static_cast<u32>(static_cast<i32>(std::ceil(value)));
}

bool Matches(const RenderParamOverride& o, u32 flags) {
    if (o.matchMode == 1) return (flags & o.matchValue) == o.matchValue;
    if (o.matchMode == 2) return (flags & o.matchValue) != 0;
    return flags == o.matchValue;
}

} // namespace

std::string FontFilePath(const std::string& dataRoot, const std::string& name) {
    const std::string file = !name.empty() && name[0] == '/' ? name : std::string(DefaultFontFileName);
    const Ov::String path =
        Ov::IO::CombinePath(Ov::String(std::string_view(dataRoot)), Ov::String(std::string_view("Data/Fonts/")));
    return std::string(path.view()) + file;
}

namespace {

// The data root fonts are read under. On this host a relative root (the framework's "Data/")
// is the content directory itself, mounted as "rom:/", as the game's file layer takes it too.
std::string FontRoot(const Ov::IO::FileManager* files) {
    std::string root = files != nullptr ? std::string(files->dataRoot.view()) : std::string();
    if (root.find(':') == std::string::npos && (root.empty() || root[0] != '/')) root = "rom:/";
    return root;
}

// The whole file at `path` into a new font; no bytes (after a log line) when it cannot be read.
std::shared_ptr<FontKesto> ReadFontFile(Ov::IO::FileManager* files, const std::string& path) {
    auto font = std::make_shared<FontKesto>();
    font->meta = std::make_shared<FontMeta>();
    font->meta->valueA = 64.0f;
    font->bytes = std::make_shared<std::vector<u8>>();
    font->path = path;
    std::vector<u8>& bytes = *font->bytes;
    const bool read = files != nullptr && files->ReadAllWithAllocator(
                                              Ov::String(std::string_view(font->path)),
                                              [&bytes](size_t size) -> void* {
                                                  bytes.resize(size);
                                                  return bytes.data();
                                              },
                                              false);
    if (!read) {
        bytes.clear();
        nn::diag::LogVerbose(0, "graphics: cannot read the font \"%s\"", font->path.c_str());
    }
    return font;
}

} // namespace

std::shared_ptr<FontKesto> LoadFontFile(const std::string& name) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    std::shared_ptr<FontKesto> font = ReadFontFile(files, FontFilePath(FontRoot(files), name));
    if (font->bytes->empty()) return font;
    font->faceCount = ks::font::FreeTypeFace::countFaces(font->bytes->data(), font->bytes->size());
    if (font->faceCount == 0) {
        kf::BitmapFontData view;
        if (view.open(font->bytes->data(), font->bytes->size(), 2) == kf::BitmapFontError::None) {
            font->bitmap = true;
            nn::diag::LogVerbose(0, "graphics: font \"%s\": bitmap font of %u glyphs in %ux%u cells",
                                 font->path.c_str(), view.getGlyphCount(), view.getCellWidth(), view.getCellHeight());
            return font;
        }
        nn::diag::LogVerbose(
            0, "graphics: the font \"%s\" is damaged (%zu bytes, no face opens); its texts have no glyphs",
            font->path.c_str(), font->bytes->size());
        return font;
    }
    nn::diag::LogVerbose(0, "graphics: font \"%s\": %u face(s), %zu bytes", font->path.c_str(), font->faceCount,
                         font->bytes->size());
    return font;
}

FontKesto::~FontKesto() {
    if (engineFont != nullptr) engineFont->releaseReference();
}

ks::font::Font* FontKesto::GetEngineFont(ks::memory::MemoryPool* pool) {
    if (engineFontTried) return engineFont;
    engineFontTried = true;
    if (!bytes || bytes->empty() || (faceCount == 0 && !bitmap) || bytes->size() > 0xFFFFFFFFu) return nullptr;
    ks::font::FontConstructInfo info;
    info.data = bytes->data();
    info.size = static_cast<u32>(bytes->size());
    info.encoding = 2; // UTF-8
    info.allocator = info.textureAllocator = pool;
    info.requestBufferSize = 8192;
    if (bitmap) {
        // The glyphs are drawn at their own size: one page holds a small font whole.
        info.type = 0;
        info.pageWidth = info.pageHeight = 512;
        info.pageCount = 1;
    } else {
        info.type = 1;
        info.pageWidth = info.pageHeight = 2048;
        info.pageCount = 2;
        info.pixelWidth = info.pixelHeight = 64;
        info.defaultCode = 0x25A0; // a black square for what the face lacks
        info.marginX = info.marginY = 4;
        info.outlineWidthX = info.outlineWidthY = 2;
    }
    engineFont = new (pool, 16u) ks::font::Font(info);
    if (engineFont == nullptr) return nullptr;
    engineFont->addReference();
    nn::diag::LogVerbose(1, "graphics: engine font over \"%s\": %u glyphs, %u page(s)", path.c_str(),
                         engineFont->getAccessor() != nullptr ? engineFont->getAccessor()->getGlyphCount() : 0,
                         engineFont->getPageCount());
    return engineFont;
}

TextFontAssetKesto::TextFontAssetKesto(FontData data, kf::FontAsset* engineAsset)
    : source(std::move(data)), asset(engineAsset) {
    if (asset != nullptr) asset->addReference();
}

TextFontAssetKesto::~TextFontAssetKesto() {
    Release(asset);
    source.reset();
}

void TextFontAssetKesto::AddCodePair(int first, int second, int value) {
    if (asset != nullptr) (void)asset->addKerningPair(u32(first), u32(second), value);
}

void TextFontAssetKesto::AddCodeToFirstSet(u32 code) {
    if (asset != nullptr) (void)asset->addExcludedCode(code);
}

void TextFontAssetKesto::AddCodeToSecondSet(u32 code) {
    if (asset != nullptr) (void)asset->addSecondSetCode(code);
}

TextBitmapFontAssetKesto::TextBitmapFontAssetKesto(std::shared_ptr<Texture> texture, kf::BitmapFontAsset* engineAsset)
    : source(std::move(texture)), asset(engineAsset) {
    if (asset != nullptr) asset->addReference();
}

TextBitmapFontAssetKesto::~TextBitmapFontAssetKesto() {
    Release(asset);
    source.reset();
}

void TextBitmapFontAssetKesto::AddCodePair(int first, int second, int value) {
    if (asset != nullptr) (void)asset->addKerningPair(u32(first), u32(second), value);
}

void TextBitmapFontAssetKesto::AddCodeToFirstSet(u32 code) {
    if (asset != nullptr) (void)asset->addExcludedCode(code);
}

void TextBitmapFontAssetKesto::AddCodeToSecondSet(u32 code) {
    if (asset != nullptr) (void)asset->addSecondSetCode(code);
}

void TextBitmapFontAssetKesto::SetOptionFlag(bool on) {
    if (asset != nullptr) asset->setBoldVariant(on);
}

void TextBitmapFontAssetKesto::SetGlyph(int glyphIndex, int code, const i16 values[8]) {
    if (asset == nullptr) return;
    const kf::BitmapGlyph glyph{values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
    (void)asset->setGlyph(u32(glyphIndex), u32(code), glyph);
}

TextFontKesto::TextFontKesto(kf::Font* engineFont) : font(engineFont) {
    if (font != nullptr) font->addReference();
}

TextFontKesto::~TextFontKesto() {
    Release(font);
}

void TextFontKesto::AddFontAsset(u32 assetNumber) {
    if (font == nullptr) return;
    const bool hadEntries = font->getAssetCount() != 0;
    if (!font->appendAsset(assetNumber)) return;
    if (!hadEntries) return;
    if (kf::FontAsset* added = font->getAsset(font->getAssetCount() - 1))
        if (added->ownerFlags == 0) added->ownerFlags = 1;
}

void TextFontKesto::InsertFontAssetFirst(u32 assetNumber) {
    if (font == nullptr || !font->insertAssetFirst(assetNumber)) return;
    for (u32 i = 0; i < font->getAssetCount(); ++i)
        if (kf::FontAsset* asset = font->getAsset(i))
            if (asset->ownerFlags == 0) asset->ownerId = 0;
}

i32 TextFontKesto::GetFontAssetForCode(u32 code) {
    kf::FontAsset* asset = font != nullptr ? font->findFontForCode(code) : nullptr;
    return asset != nullptr ? asset->getDatabaseIndex() : -1;
}

u32 TextFontKesto::GetKerning(u32 first, u32 second) {
    kf::FontAsset* asset = font != nullptr ? font->findFontForCode(second) : nullptr;
    return asset != nullptr ? RoundUp(asset->getKerning(first, second).x) : 0;
}

bool TextFontKesto::HasGlyph(u32 code, bool includeFallbacks) {
    if (font == nullptr) return false;
    for (u32 i = 0; i < font->getAssetCount(); ++i) {
        kf::FontAsset* asset = font->getAsset(i);
        if (asset == nullptr || (asset->ownerFlags != 0 && !includeFallbacks)) continue;
        if (asset->hasGlyph(code, false, false)) return true;
    }
    return false;
}

u32 TextFontKesto::GetGlyphMetric(u32 code) {
    kf::FontAsset* asset = font != nullptr ? font->findFontForCode(code) : nullptr;
    if (asset == nullptr) return 0;
    const kf::GlyphMetrics* metrics = asset->getGlyphMetrics(code);
    return metrics != nullptr ? RoundUp(metrics->advance) : 0;
}

void TextFontKesto::SetRenderParams(i32 x, i32 y, u8 outline, u8 blur, bool shadow, bool bold,
                                    const RenderParamOverride* overrides, f32 reduction, u32 overrideCount) {
    if (font == nullptr) return;
    const u32 count = overrides != nullptr ? (overrideCount < MaxOverrides ? overrideCount : MaxOverrides) : 0;
    font->invalidateCache();
    for (u32 i = 0; i < font->getAssetCount(); ++i) {
        kf::FontAsset* asset = font->getAsset(i);
        if (asset == nullptr) continue;
        kf::FontStyle style;
        style.width = x;
        style.height = y;
        for (u32 k = 0; k < count; ++k)
            if (Matches(overrides[k], asset->ownerFlags)) {
                style.width = style.height = static_cast<i32>(overrides[k].size);
                for (u32 w = 0; w < 4; ++w)
                    style.spacing[w] = overrides[k].words[w];
                break;
            }
        style.outlineWidth = outline;
        style.blurRadius = blur;
        style.shadow = shadow ? 1 : 0;
        style.bold = bold ? 1 : 0;
        style.reduction = reduction;
        asset->setStyle(style);
    }
}

TextFontProviderKesto::TextFontProviderKesto(kf::FontProvider* engineProvider, kf::FontCache* fontCache,
                                             ks::memory::MemoryPool* fontPool, ks::gfx::TextureDb* textureRegistry)
    : provider(engineProvider), cache(fontCache), pool(fontPool), registry(textureRegistry) {
    if (provider != nullptr) provider->addReference();
    if (cache != nullptr) cache->addReference();
}

TextFontProviderKesto::~TextFontProviderKesto() {
    Release(cache);
    Release(provider);
}

std::shared_ptr<TextFontAsset> TextFontProviderKesto::CreateFontAsset(u32 assetNumber, u32 flags, const FontData& data,
                                                                      u32 faceIndex, u8 option) {
    kf::FreeTypeFontAssetDesc desc;
    desc.fontCache = cache;
    desc.pool = pool;
    desc.defaultGlyphByte = option;
    kf::FreeTypeFaceSource source;
    if (data) {
        source.data = data->data();
        source.size = static_cast<u32>(data->size());
    }
    source.faceIndex = faceIndex;
    source.padding = 4;
    source.replacementCode = 0x3F;
    // The bytes carry no file name: the asset is named by its number (LoadFont logs the file).
    char name[32];
    std::snprintf(name, sizeof name, "font asset %u", assetNumber);
    source.name = name;
    kf::FreeTypeFontAsset* asset =
        pool != nullptr ? new (pool, FontAlignment) kf::FreeTypeFontAsset(desc, source) : nullptr;
    if (asset == nullptr) return std::make_shared<TextFontAssetKesto>(data, nullptr);
    asset->addReference();
    asset->ownerFlags = flags;
    if (provider != nullptr && provider->getAssets() != nullptr) (void)provider->getAssets()->set(assetNumber, asset);
    auto wrapper = std::make_shared<TextFontAssetKesto>(data, asset);
    asset->releaseReference();
    return wrapper;
}

std::shared_ptr<TextBitmapFontAsset>
TextFontProviderKesto::CreateBitmapFontAsset(u32 assetNumber, u32 flags, const std::shared_ptr<Texture>& texture,
                                             u32 textureNumber, u32 lineHeight, u32 glyphWidth, u32 glyphHeight,
                                             u32 glyphCount, bool option1, bool option2, u32 style) {
    kf::FontTexture* glyphTexture = pool != nullptr ? kf::FontTexture::make(pool) : nullptr;
    if (glyphTexture != nullptr) {
        const u32 faceId = texture ? static_cast<u32>(texture->GetInstanceId()) : ~0u;
        const u32 none = ~0u;
        (void)glyphTexture->initialize(faceId, none, none, registry);
        glyphTexture->tint = option1 ? 1 : 0;
        glyphTexture->characterTint = option2 ? 1 : 0;
        if (provider != nullptr && provider->getTextures() != nullptr)
            (void)provider->getTextures()->set(textureNumber, glyphTexture);
    }
    kf::BitmapFontAssetDesc desc;
    desc.texture = glyphTexture;
    desc.pool = pool;
    desc.lineHeight = lineHeight;
    desc.glyphWidth = glyphWidth;
    desc.glyphHeight = glyphHeight;
    desc.glyphCount = glyphCount;
    desc.defaultGlyphByte = static_cast<u8>(style);
    kf::BitmapFontAsset* asset =
        glyphTexture != nullptr ? new (pool, FontAlignment) kf::BitmapFontAsset(desc) : nullptr;
    if (asset != nullptr) {
        asset->addReference();
        asset->ownerFlags = flags;
        if (provider != nullptr && provider->getAssets() != nullptr)
            (void)provider->getAssets()->set(assetNumber, asset);
    }
    auto wrapper = std::make_shared<TextBitmapFontAssetKesto>(texture, asset);
    if (asset != nullptr) asset->releaseReference();
    Release(glyphTexture);
    return wrapper;
}

std::shared_ptr<TextFont> TextFontProviderKesto::CreateFont(const char* name, u32 fontNumber) {
    kf::Font* font = pool != nullptr ? new (pool, FontAlignment) kf::Font(pool) : nullptr;
    if (font != nullptr) {
        font->addReference();
        if (provider != nullptr && provider->getFonts() != nullptr) (void)provider->getFonts()->set(fontNumber, font);
    }
    auto wrapper = std::make_shared<TextFontKesto>(font);
    Release(font);
    if (name != nullptr && fontNumber <= 0xFF) (void)ks::lyt::FontManager::registerFontName(name, u8(fontNumber));
    return wrapper;
}

void TextFontProviderKesto::ReleaseFontAsset(u32 assetNumber) {
    if (provider != nullptr && provider->getAssets() != nullptr) provider->getAssets()->remove(assetNumber);
}

void TextFontProviderKesto::ReleaseFont(u32 fontNumber) {
    if (provider != nullptr && provider->getFonts() != nullptr) provider->getFonts()->remove(fontNumber);
}

void TextFontProviderKesto::DropFontAsset(u32 assetNumber) {
    kf::FontAssetDatabase* assets = provider != nullptr ? provider->getAssets() : nullptr;
    kf::FontAsset* asset = assets != nullptr ? assets->get(assetNumber) : nullptr;
    if (asset == nullptr) return;
    asset->ownerFlags &= ~1u;
    // Only the table holds it: nothing can reach it by number any more but the table.
    if (asset->getReferenceCount() == 1) assets->remove(assetNumber);
}

BitmapFontLoad LoadBitmapFont(TextFontProvider& provider, const std::string& fileName, u32 number, u32 textureNumber,
                              const char* name, ks::gfx::TextureDb* registry) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    std::shared_ptr<FontKesto> file = ReadFontFile(files, FontRoot(files) + "Data/Fonts/" + fileName);
    kf::BitmapFontData data;
    const kf::BitmapFontError opened = data.open(file->bytes->data(), file->bytes->size(), 1);
    if (opened != kf::BitmapFontError::None) {
        if (!file->bytes->empty())
            nn::diag::LogVerbose(0, "graphics: \"%s\" is not a bitmap font: %s", file->path.c_str(),
                                 kf::describe(opened));
        return {};
    }
    ks::gfx::TextureDb* db = registry;
    if (db == nullptr)
        if (ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance()) db = gfx->getTextureDb();
    auto* kesto = dynamic_cast<TextFontProviderKesto*>(&provider);
    BitmapFontLoad load;
    load.page = MakeGlyphPage(data, BitmapFontColumns, "_bitmap_font_" + std::to_string(number), db,
                              kesto != nullptr ? kesto->GetFontPool() : nullptr);
    if (!load.page) {
        nn::diag::LogVerbose(0, "graphics: no glyph page for the bitmap font \"%s\"", file->path.c_str());
        return {};
    }
    load.asset =
        provider.CreateBitmapFontAsset(number, 0, load.page, textureNumber, data.getCellHeight(), data.getCellWidth(),
                                       data.getCellHeight(), data.getGlyphCount(), false, false, 0);
    auto* asset = dynamic_cast<TextBitmapFontAssetKesto*>(load.asset.get());
    const kf::BitmapFontError loaded = asset != nullptr && asset->GetEngineAsset() != nullptr
                                           ? data.loadInto(*asset->GetEngineAsset(), BitmapFontColumns)
                                           : kf::BitmapFontError::AssetTooSmall;
    if (loaded != kf::BitmapFontError::None) {
        nn::diag::LogVerbose(0, "graphics: the bitmap font \"%s\" was not loaded: %s", file->path.c_str(),
                             kf::describe(loaded));
        provider.ReleaseFontAsset(number);
        return {};
    }
    load.font = provider.CreateFont(name, number);
    load.font->AddFontAsset(number);
    nn::diag::LogVerbose(0, "graphics: bitmap font \"%s\": %u glyphs of %u x %u", file->path.c_str(),
                         data.getGlyphCount(), data.getCellWidth(), data.getCellHeight());
    return load;
}

std::shared_ptr<TextFontProviderKesto> MakeTextFontProvider(const TextFontProviderDescription& desc,
                                                            ks::memory::MemoryPool* fontPool,
                                                            ks::memory::MemoryPool* storagePool,
                                                            ks::gfx::TextureDb* registry) {
    if (fontPool == nullptr) return nullptr;
    kf::FontProviderDesc providerDesc;
    providerDesc.fontCapacity = desc.fontCapacity;
    providerDesc.textureCapacity = desc.textureCapacity;
    providerDesc.pool = fontPool;
    auto* provider = new (fontPool, FontAlignment) kf::FontProvider(providerDesc);
    if (provider == nullptr) return nullptr;
    provider->addReference();
    if (!provider->isValid()) {
        provider->releaseReference();
        return nullptr;
    }

    kf::FontTextureDesc textureDesc;
    textureDesc.objectPool = fontPool;
    textureDesc.storagePool = storagePool;
    textureDesc.bufferCount = 1;
    textureDesc.registry = registry;
    // The two glyph textures take the last two slots of the texture table; the font packages
    // number their bitmap fonts' textures from the start.
    const u32 capacity = provider->getTextures()->getCapacity();
    kf::FontTexture* large = kf::FontTexture::make(fontPool);
    if (large != nullptr && large->create(LargeTextureWidth, LargeTextureHeight, textureDesc) && capacity >= 2)
        (void)provider->getTextures()->set(capacity - 2, large);
    Release(large);

    textureDesc.outline = 1;
    textureDesc.shadow = 1;
    kf::FontTexture* glyphs = kf::FontTexture::make(fontPool);
    kf::FontCache* cache = nullptr;
    if (glyphs != nullptr && glyphs->create(desc.width, desc.height, textureDesc)) {
        if (capacity >= 1) (void)provider->getTextures()->set(capacity - 1, glyphs);
        kf::FontCache::ConstructInfo info;
        info.texture = glyphs;
        info.pool = fontPool;
        info.partitionWidth = CacheCellSize;
        info.partitionHeight = CacheCellSize;
        info.margin = 1;
        cache = new (fontPool, FontAlignment) kf::FontCache(info);
        if (cache != nullptr) {
            cache->addReference();
            if (!cache->isValid()) Release(cache);
        }
    }
    Release(glyphs);

    auto wrapper = std::make_shared<TextFontProviderKesto>(provider, cache, fontPool, registry);
    Release(cache);
    if (ks::lyt::TextFontProvider* layouts = ks::lyt::TextFontProvider::getInstance())
        layouts->setFontProvider(provider);
    provider->releaseReference();
    return wrapper;
}

} // namespace Ov::Graphics::ksGraphics
