#include "kivo/platform/SampleFont.h"

#include <vector>

#include "kivo/platform/GameFileRead.h"
#include "ks/font/FreeTypeFace.h"

namespace Kivo::Platform {
namespace {

// 26.6 fixed point to quarter pixels, rounded.
i32 ToQuarter(i32 value26d6) {
    return (value26d6 >= 0 ? value26d6 + 8 : value26d6 - 8) / 16;
}

} // namespace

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
