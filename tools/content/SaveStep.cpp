// The save thumbnail's overlay pictures: save/save.json {"banners": [PNG...], "chapters":
// [PNG...]} -> picture containers in file 350 + language, index 2 (the same for each of the
// eight languages) and file 300, index 6. Each PNG becomes an RGBA texture blob.
#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/BtxWriter.h"
#include "writers/PictureContainerWriter.h"

namespace kivo::content {

namespace {

constexpr u16 BannerFile = 350, BannerIndex = 2;
constexpr u16 ChapterFile = 300, ChapterIndex = 6;

Bytes Container(ContentBuilder& builder, const Node& list, const char* prefix) {
    std::vector<Bytes> blobs;
    for (const Node& file : list.Items()) {
        const IndexedImage png = ReadIndexedPng(builder.SourcePath("save/" + file.Name()), file, 384);
        Bytes rgba(png.pixels.size() * 4);
        for (std::size_t i = 0; i < png.pixels.size(); ++i) {
            const u32 c = png.palette[png.pixels[i]];
            for (u32 k = 0; k < 4; ++k)
                rgba[4 * i + k] = static_cast<u8>(c >> (8 * k));
        }
        const std::string name = prefix + std::to_string(blobs.size());
        blobs.push_back(tools::btxFromRgba(name, static_cast<u16>(png.width), static_cast<u16>(png.height), rgba));
    }
    return tools::pictureContainer(blobs);
}

} // namespace

void BuildSavePictures(ContentBuilder& builder) {
    const Node root = builder.Source("save/save.json").Root();
    root.AllowOnly({"banners", "chapters"});
    const Bytes banners = Container(builder, root.At("banners"), "save_banner_");
    for (u16 language = 0; language < 8; ++language)
        builder.AddGameFile(static_cast<u16>(BannerFile + language), BannerIndex, banners, Packing::Zip, root);
    builder.AddGameFile(ChapterFile, ChapterIndex, Container(builder, root.At("chapters"), "save_chapter_"),
                        Packing::Zip, root);
}

} // namespace kivo::content
