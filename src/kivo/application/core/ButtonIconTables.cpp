#include "kivo/application/core/ButtonIconTables.h"

#include "kivo/application/data/SystemDataManager.h"
#include "kivo/platform/FontRenderer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 MeasureSize = 64 * 4; // quarter pixels
constexpr u32 GlyphOffsets[3] = {0, 256, 1280};
constexpr u32 KeyConfigRows[3] = {42, 43, 44};

} // namespace

std::vector<std::vector<u32>> CreateKeyConfigIconTable(const SystemDataManager& data) {
    std::vector<std::vector<u32>> table(KeyConfigIconLists);
    const DataTable glyphs = data.Section(SystemDataManager::GlyphCodeWord);
    for (int k = 0; k < 3; ++k) {
        const i64 row = KeyConfigRows[k];
        if (row < glyphs.Count()) table[28 + k].push_back(glyphs.Row(row).U32(0));
    }
    return table;
}

void SetupButtonIcons(Platform::BaseFontRenderer& r, const SystemDataManager& data) {
    const DataTable icons = data.Section(SystemDataManager::IconCodeWord);
    for (i32 i = 0; i < icons.Count(); ++i) {
        const DataRow row = icons.Row(i);
        r.iconEntries.push_back({row.U16(0), row.U16(2), row.U8(4), row.U8(5)});
    }
    const DataTable glyphs = data.Section(SystemDataManager::GlyphCodeWord);
    for (i32 i = 0; i < glyphs.Count(); ++i) {
        const DataRow row = glyphs.Row(i);
        r.iconGlyphCodes.push_back({row.U32(0), row.U8(4)});
    }
    for (auto& table : r.keyConfigIconTables)
        table = CreateKeyConfigIconTable(data);
    if (r.iconGlyphCodes.empty()) return;
    Ov::Graphics::TextFont* font = nullptr;
    i32 fontSlot = -1;
    for (i32 slot : r.iconFonts)
        if (slot >= 0 && (font = r.GetFont(slot)) != nullptr) {
            fontSlot = slot;
            break;
        }
    if (font == nullptr) return;
    Platform::FontPreparation size;
    size.size = size.height = MeasureSize;
    size.scale = 1.0f;
    Platform::PrepareTextFont(*font, size);
    i32 best[3] = {0, 0, 0};
    for (const Platform::IconGlyphCode& g : r.iconGlyphCodes) {
        if (g.kind != 2) continue;
        for (int k = 0; k < 3; ++k) {
            const u32 code = g.code + GlyphOffsets[k];
            const i32 measure = Platform::GlyphAdvance(*font, code);
            if (measure > 0 && measure > best[k]) {
                best[k] = measure;
                r.widestIconCodes[k] = code;
            }
        }
    }
    nn::diag::LogVerbose(1, "kivo: button icons: widest device glyphs in font slot %d: %u (%d), %u (%d), %u (%d)",
                         fontSlot, r.widestIconCodes[0], best[0], r.widestIconCodes[1], best[1], r.widestIconCodes[2],
                         best[2]);
}

void SetupButtonIcons() {
    Platform::FontRenderer* r = Platform::g_fontRenderer;
    if (r == nullptr) return;
    r->iconEntries.clear();
    r->iconGlyphCodes.clear();
    SetupButtonIcons(*r, g_systemData);
    nn::diag::LogVerbose(
        1, "kivo: button icons: %zu icon codes, %zu glyph codes, key-configuration lists 28-30: %zu %zu %zu",
        r->iconEntries.size(), r->iconGlyphCodes.size(), r->keyConfigIconTables[0][28].size(),
        r->keyConfigIconTables[0][29].size(), r->keyConfigIconTables[0][30].size());
}

} // namespace Kivo::Application
