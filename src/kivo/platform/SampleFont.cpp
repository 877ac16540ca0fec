#include "kivo/platform/SampleFont.h"

#include <string>
#include <vector>

#include "kivo/platform/GameFileRead.h"
#include "ks/font/FreeTypeFace.h"
#include "ks/lyt/FontManager.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextFontKesto.h"

namespace Kivo::Platform {
namespace {

// 26.6 fixed point to quarter pixels, rounded.
i32 ToQuarter(i32 value26d6) {
    return (value26d6 >= 0 ? value26d6 + 8 : value26d6 - 8) / 16;
}

// What the start-up's text fonts keep alive (the assets keep the font bytes).
struct SampleTextFonts {
    std::shared_ptr<Ov::Graphics::TextFontProvider> provider;
    std::vector<std::shared_ptr<Ov::Graphics::TextFontAsset>> assets;
    std::vector<std::shared_ptr<Ov::Graphics::TextFont>> fonts;
    Ov::Graphics::ksGraphics::BitmapFontLoad bitmap;
};

SampleTextFonts& TextFonts() {
    static SampleTextFonts fonts;
    return fonts;
}

} // namespace

bool LoadSampleTextFonts(Ov::Graphics::GraphicsManager& graphics) {
    ReleaseSampleTextFonts();
    SampleTextFonts& held = TextFonts();
    held.provider = graphics.CreateTextFontProvider(Ov::Graphics::TextFontProviderDescription{});
    if (!held.provider) {
        nn::diag::LogVerbose(0, "fonts: no text font provider: texts are not drawn");
        return false;
    }
    auto file = std::dynamic_pointer_cast<Ov::Graphics::ksGraphics::FontKesto>(
        graphics.LoadFont(Ov::Graphics::ksGraphics::DefaultFontFileName));
    if (!file || file->faceCount == 0) return false;
    for (u32 face = 0; face < file->faceCount; ++face) {
        const u32 number = face + 1;
        held.assets.push_back(held.provider->CreateFontAsset(number, 0, file->bytes, face, 0));
        std::string name = SampleTextFontName;
        if (face != 0) name += "_" + std::to_string(face);
        held.fonts.push_back(held.provider->CreateFont(name.c_str(), number));
        held.fonts.back()->AddFontAsset(number);
    }
    if (ks::lyt::TextFontProvider* layouts = ks::lyt::TextFontProvider::getInstance()) layouts->setDefaultFontIndex(1);
    held.bitmap = Ov::Graphics::ksGraphics::LoadBitmapFont(*held.provider, SampleBitmapFontFile, file->faceCount + 1,
                                                           SampleBitmapTextureNumber, SampleBitmapFontName);
    return true;
}

void ReleaseSampleTextFonts() {
    SampleTextFonts& held = TextFonts();
    held.bitmap = {};
    held.fonts.clear();
    held.assets.clear();
    held.provider.reset();
}

FreeTypeSlotFont::FreeTypeSlotFont(std::shared_ptr<ks::font::FreeTypeFace> face, u8 size)
    : face_(std::move(face)), size_(size) {
    face_->setPixelSize26d6(u32(size_) * 16);
}

void FreeTypeSlotFont::Prepare(const FontPreparation& preparation) {
    const f32 quarter = static_cast<f32>(preparation.size != 0 ? preparation.size : size_) * preparation.scale;
    face_->setPixelSize26d6(static_cast<u32>(quarter * 16.0f + 0.5f));
}

i32 FreeTypeSlotFont::GetAdvance(u32 code) const {
    return ToQuarter(face_->getAdvance26d6(code));
}

i32 FreeTypeSlotFont::GetKerning(u32 first, u32 second) const {
    return ToQuarter(face_->getKerning26d6(first, second));
}

std::shared_ptr<SlotFont> LoadSampleFontFile(u16 fileId, u16 index) {
    std::vector<u8> bytes;
    GameFileRequest request;
    request.fileId = fileId;
    request.index = index;
    const bool read = ReadGameFile(
        request,
        [](u64 size, void* user) -> void* {
            auto* out = static_cast<std::vector<u8>*>(user);
            out->resize(size);
            return out->data();
        },
        [](void*, u64, void*) {}, &bytes);
    if (!read) return nullptr;
    std::shared_ptr<ks::font::FreeTypeFace> face = ks::font::FreeTypeFace::open(std::move(bytes));
    if (!face) return nullptr;
    return std::make_shared<FreeTypeSlotFont>(std::move(face), SampleFontSize);
}

} // namespace Kivo::Platform
