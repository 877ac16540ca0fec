#pragma once
// The font renderer's button icons from the system data pack: the icon-code list (the section
// at header word 12), the glyph-code list (word 13), four key-configuration icon tables and the
// three widest icon glyphs.
#include <vector>

#include "common/Types.h"

namespace Kivo::Platform {
class BaseFontRenderer;
}

namespace Kivo::Application {

class SystemDataManager;

inline constexpr int KeyConfigIconLists = 31;

// 31 code lists; lists 28, 29 and 30 hold the codes of glyph rows 42, 43 and 44.
std::vector<std::vector<u32>> CreateKeyConfigIconTable(const SystemDataManager& data);

// Fills the renderer's lists and tables. With glyph codes and an icon font, the codes c,
// c + 256 and c + 1280 of every kind-2 glyph are measured at size 64; each of the three chosen
// codes becomes the one with the largest positive measure (the earlier on a tie) and stays as
// it was when none measures above 0.
void SetupButtonIcons(Platform::BaseFontRenderer& renderer, const SystemDataManager& data);
// The start-up's step over the game's renderer and system data.
void SetupButtonIcons();

} // namespace Kivo::Application
