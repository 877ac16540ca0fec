#pragma once
// Slot fonts over a FreeType face. Until the font packages are read, the renderer's slots are
// filled from one plain TrueType game file.
#include <memory>

#include "common/Types.h"
#include "kivo/platform/FontRenderer.h"

namespace ks::font {
class FreeTypeFace;
}
namespace Ov::Graphics {
class GraphicsManager;
}

namespace Kivo::Platform {

class FreeTypeSlotFont final : public SlotFont {
public:
    // `size` is the font's own size byte in quarter pixels.
    FreeTypeSlotFont(std::shared_ptr<ks::font::FreeTypeFace> face, u8 size);
    u8 GetSize() const override { return size_; }
    void Prepare(const FontPreparation& preparation) override;
    i32 GetAdvance(u32 code) const override;
    i32 GetKerning(u32 first, u32 second) const override;
    ks::font::FreeTypeFace& Face() const { return *face_; }

private:
    std::shared_ptr<ks::font::FreeTypeFace> face_;
    u8 size_;
};

// The sample font's size byte: 24 pixels.
inline constexpr u8 SampleFontSize = 96;

// Reads (fileId, index) through the file layer and opens it as a face; null when either fails.
std::shared_ptr<SlotFont> LoadSampleFontFile(u16 fileId, u16 index);

// The fonts the layouts' text panes are set in until the font packages are read: the default
// font of "Data/Fonts/" through the graphics manager's LoadFont, one outline asset per face at
// asset and font numbers 1 on, each font named "Meiryo_Regular" (then "_1", "_2" ... for
// further faces) for the layouts, the first also the layouts' default font; then the bitmap
// font "SampleBitmap16.bfn" at the next number, named "SampleBitmap16", its glyph page at
// glyph-texture number 5. The provider, assets and fonts stay until ReleaseSampleTextFonts.
// False when the outline font gave no face.
inline constexpr const char* SampleTextFontName = "Meiryo_Regular";
inline constexpr const char* SampleBitmapFontFile = "SampleBitmap16.bfn";
inline constexpr const char* SampleBitmapFontName = "SampleBitmap16";
inline constexpr u32 SampleBitmapTextureNumber = 5;
bool LoadSampleTextFonts(Ov::Graphics::GraphicsManager& graphics);
void ReleaseSampleTextFonts();

} // namespace Kivo::Platform
