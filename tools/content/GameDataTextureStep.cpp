// The game data's shared texture packs: graphics/textures.json -> words 4-12 of the game data.
//   {"common": [{"name": "item_icons", "picture": "item-icons.png", "slot": 0}, ...], (word 4, at most 26)
//    "sheets": [{"language": 1, "name": "sheet_en", "picture": "sheet-en.png"}], (word 5 + language)
//    "icons": [{"name": "map_icon_00", "picture": "map-icon.png", "ash": true}]} (word 3)
// Each picture becomes one RGBA BTX image; the game puts entry i of word 4 into texture-pack
// slot i and the sheet of its text language into slot 26.
#include <filesystem>
#include <map>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/GameDataWriter.h"

namespace kivo::content {

namespace {

constexpr u32 MapIconWord = 3;
constexpr u32 CommonTextureWord = 4;
constexpr u32 LanguageTextureWord0 = 5;
constexpr i64 TextLanguages = 8;
constexpr size_t CommonSlots = 26;

tools::Bytes PictureBtx(ContentBuilder& builder, const Node& t) {
    const Node file = t.At("picture");
    const IndexedImage png = ReadIndexedPng(builder.SourcePath("graphics/" + file.Name()), file);
    tools::Bytes rgba(png.pixels.size() * 4);
    for (std::size_t i = 0; i < png.pixels.size(); ++i) {
        const u32 c = png.palette[png.pixels[i]];
        for (u32 k = 0; k < 4; ++k)
            rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
    }
    return tools::btxFromRgba(t.At("name").String(), static_cast<u16>(png.width), static_cast<u16>(png.height), rgba);
}

} // namespace

void AddGameDataTextures(ContentBuilder& builder, tools::GameDataWriter& data) {
    const std::string file = "graphics/textures.json";
    if (!std::filesystem::exists(builder.SourcePath(file))) return;
    const Node root = builder.Source(file).Root();
    root.AllowOnly({"common", "sheets", "icons"});
    // An entry goes into the next slot, or into the one its "slot" names; slots passed over
    // stay empty.
    std::vector<tools::Bytes> common;
    for (const Node& t : root.At("common").Items()) {
        t.AllowOnly({"name", "picture", "slot"});
        if (const std::optional<Node> slot = t.Find("slot")) {
            const auto n = static_cast<size_t>(slot->Integer(0, static_cast<i64>(CommonSlots) - 1));
            if (n < common.size()) slot->Fail("slot " + std::to_string(n) + " is filled already");
            common.resize(n);
        }
        if (common.size() == CommonSlots) t.Fail("the game loads at most 26 language-independent textures");
        common.push_back(PictureBtx(builder, t));
    }
    data.setBlock(CommonTextureWord, tools::offsetBlock(common));
    std::map<i64, tools::Bytes> sheets;
    for (const Node& t : root.At("sheets").Items()) {
        t.AllowOnly({"language", "name", "picture"});
        const Node language = t.At("language");
        const i64 n = language.Integer(0, TextLanguages - 1);
        if (sheets.count(n) != 0) language.Fail("language " + std::to_string(n) + " has a sheet already");
        sheets[n] = PictureBtx(builder, t);
    }
    for (auto& [n, sheet] : sheets)
        data.setBlock(LanguageTextureWord0 + static_cast<u32>(n), tools::offsetBlock({sheet}));
    // The map icons by icon number; an "ash" icon is stored packed.
    std::vector<tools::Bytes> icons;
    if (const std::optional<Node> list = root.Find("icons")) {
        for (const Node& t : list->Items()) {
            t.AllowOnly({"name", "picture", "ash"});
            tools::Bytes btx = PictureBtx(builder, t);
            const std::optional<Node> ash = t.Find("ash");
            icons.push_back(ash && ash->Boolean() ? tools::ashBlock(btx) : std::move(btx));
        }
    }
    if (!icons.empty()) data.setBlock(MapIconWord, tools::offsetBlock(icons));
}

} // namespace kivo::content
