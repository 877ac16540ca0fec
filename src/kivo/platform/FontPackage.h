#pragma once
// Font packages: a container of sections (the font table, the condition characters and the
// joining characters) read into the font renderer's provider, assets and slot fonts.
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Platform {

class BaseFontRenderer;

inline constexpr u32 FontSectionTable = 1000;
inline constexpr u32 FontSectionConditionChars = 150;
inline constexpr u32 FontSectionJoinChars = 20;
inline constexpr u16 FontPackageFileId = 600;

// Walks the container and runs the section readers on `renderer`. Every count, size and offset
// is checked against the bytes: a container that does not fit is refused whole (false, `error`
// says why) and the renderer keeps what it had; a damaged font table stops at the damage.
bool ReadFontPackage(BaseFontRenderer& renderer, const void* package, u64 size, std::string* error = nullptr);
// The same on the program's renderer (false without one).
bool ReadFontPackage(const void* package, u64 size, std::string* error = nullptr);

// The font table. False when it reaches past `size` (what was read before the damage stays);
// fonts beyond slot 33 are not made.
bool ReadFontTable(BaseFontRenderer& renderer, const void* section, u64 size, std::string* error = nullptr);
void ReadConditionCharSet(BaseFontRenderer& renderer, const char* text);
void ReadJoinCharSet(BaseFontRenderer& renderer, const char* text);

// The family name of every face of a font file or collection, in face order; empty when
// FreeType cannot open the data.
std::vector<std::string> ListFontFaceNames(const void* data, size_t size);

// Makes a bitmap font's glyph texture from BTX bytes (the graphics manager's, null without one).
// Replaceable so that package reads can run without a graphics device.
using FontTextureMaker = std::shared_ptr<Ov::Graphics::Texture> (*)(const void* data, u64 size);
void SetFontTextureMaker(FontTextureMaker maker);

} // namespace Kivo::Platform
