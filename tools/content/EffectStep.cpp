// The effect file group: effect/effects.json with its effect files in the effect file writer's
// description language -> file 200: index 0 the settings records, 1 the effect-number table,
// 2 the common effect file, 3 and up the magic effect files (3 also the fallback). The effect
// files are stored as LZ4 blocks, the form the effect library requests them in. A file entry
// with a "count" stores the same effect at that many consecutive indices (the per-language
// files of one effect, or effect ids whose files sit next to each other).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "content/ContentBuilder.h"
#include "content/Png.h"
#include "content/Steps.h"
#include "writers/EffectFileWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/WordPictureWriter.h"

namespace kivo::content {

namespace {

constexpr u16 EffectFileGroup = 200;
constexpr u32 SettingsWords = 29;

} // namespace

void BuildEffectFiles(ContentBuilder& builder) {
    const Node root = builder.Source("effect/effects.json").Root();
    root.AllowOnly({"settings", "numbers", "files"});

    std::vector<Bytes> records;
    if (const auto settings = root.Find("settings")) {
        for (const Node& r : settings->Items()) {
            const std::vector<Node> words = r.Items();
            if (words.size() != SettingsWords) r.Fail("a settings record holds 29 words");
            Bytes rec(4 * SettingsWords, 0);
            for (u32 i = 0; i < SettingsWords; ++i)
                tools::putF32(rec, 4 * i, words[i].Float32());
            records.push_back(rec);
        }
        if (records.size() > 4) settings->Fail("at most four settings records are read");
    }
    builder.AddGameFile(EffectFileGroup, 0, tools::effectSettingsFile(records), Packing::Raw, root);

    // An entry {"id": n, "number": d} places d at list effect id n, the ids skipped before it
    // holding no effect (-1).
    std::vector<i32> numbers;
    for (const Node& n : root.At("numbers").Items()) {
        if (!n.IsObject()) {
            numbers.push_back(static_cast<i32>(n.Integer(0, 1023)));
            continue;
        }
        n.AllowOnly({"id", "number"});
        const auto id = static_cast<std::size_t>(n.At("id").Integer(0, 4095));
        if (id < numbers.size()) n.Fail("list effect " + std::to_string(id) + " is already numbered");
        numbers.resize(id, -1);
        numbers.push_back(static_cast<i32>(n.At("number").Integer(0, 1023)));
    }
    builder.AddGameFile(EffectFileGroup, 1, tools::effectNumberTable(numbers), Packing::Raw, root);

    bool common = false, fallback = false;
    for (const Node& f : root.At("files").Items()) {
        f.AllowOnly({"index", "count", "source", "languages", "fonts", "textColour"});
        const u16 index = static_cast<u16>(f.At("index").Integer(2, 0xFFFF));
        const auto countNode = f.Find("count");
        const u32 count = countNode ? static_cast<u32>(countNode->Integer(1, 0x10000 - index)) : 1;
        const std::string source = f.At("source").Name();
        std::ifstream in(builder.SourcePath("effect/" + source), std::ios::binary);
        if (!in) f.Fail("effect/" + source + " cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        Bytes bytes;
        std::string error;
        // Pictures stay under the effect sources: a name may not climb out of them.
        const tools::EffectPictureSource pictures = [&](const std::string& file, tools::EffectPicture* pic,
                                                        std::string* why) {
            if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) {
                *why = "picture '" + file + "' is not a file under effect/";
                return false;
            }
            RgbaImage image;
            if (!ReadRgbaPng(builder.SourcePath("effect/" + file), &image, why, 1024)) return false;
            pic->width = image.width;
            pic->height = image.height;
            pic->rgba = std::move(image.pixels);
            return true;
        };
        // "languages": the files are those of consecutive effect ids, eight a piece (one for each
        // text language): each is built on its own, "{id}" in its description becoming the id's
        // number from 01 and its text= lines set in its language with the entry's fonts.
        const bool perLanguage = f.Find("languages") && f.At("languages").Boolean();
        std::vector<Bytes> fonts;
        if (const auto list = f.Find("fonts"))
            for (const Node& font : list->Items())
                fonts.push_back(SystemFontOf(font));
        u8 colour[4] = {255, 255, 255, 255};
        if (const auto c = f.Find("textColour")) {
            const std::vector<Node> v = c->Items();
            if (v.size() != 4) c->Fail("four numbers 0-255 are needed");
            for (int i = 0; i < 4; ++i)
                colour[i] = static_cast<u8>(v[i].Integer(0, 255));
        }
        int language = 1;
        const tools::EffectTextSource texts = [&](const std::string& label, u32 width, u32 height,
                                                  tools::EffectPicture* pic, std::string* why) {
            const std::string* line = builder.TextOf(language, label);
            if (line == nullptr) {
                *why = "label \"" + label + "\" has no text";
                return false;
            }
            if (fonts.empty()) {
                *why = "text= needs the entry's \"fonts\"";
                return false;
            }
            tools::WordPictureDesc d;
            d.text = *line;
            d.fonts = fonts;
            d.width = width;
            d.height = height;
            d.pixelSize = height * 3 / 4;
            std::copy(colour, colour + 4, d.colour);
            Bytes rgba;
            if (!tools::renderWordPicture(d, rgba, *why)) {
                *why = "label \"" + label + "\": " + *why;
                return false;
            }
            pic->width = width;
            pic->height = height;
            pic->rgba.resize(u64{width} * height);
            for (u64 i = 0; i < pic->rgba.size(); ++i)
                pic->rgba[i] = u32{rgba[4 * i]} | u32{rgba[4 * i + 1]} << 8 | u32{rgba[4 * i + 2]} << 16 |
                               u32{rgba[4 * i + 3]} << 24;
            return true;
        };
        if (perLanguage) {
            if (count % 8 != 0) f.Fail("\"languages\" files come eight to an id");
            for (u32 k = 0; k < count; ++k) {
                std::string described = text.str();
                char id[8];
                std::snprintf(id, sizeof id, "%02u", k / 8 + 1);
                for (std::size_t at = described.find("{id}"); at != std::string::npos; at = described.find("{id}"))
                    described.replace(at, 4, id);
                language = static_cast<int>(k % 8);
                Bytes one;
                if (!tools::buildEffectFile(described, &one, &error, pictures, texts))
                    Fail("effect/" + source, 0, error);
                builder.AddGameFile(EffectFileGroup, static_cast<u16>(index + k), tools::lz4Entry(one), Packing::Raw, f);
            }
            common = common || (index <= 2 && index + count > 2);
            fallback = fallback || (index <= 3 && index + count > 3);
            continue;
        }
        if (!tools::buildEffectFile(text.str(), &bytes, &error, pictures, texts)) Fail("effect/" + source, 0, error);
        const Bytes entry = tools::lz4Entry(bytes);
        for (u32 k = 0; k < count; ++k)
            builder.AddGameFile(EffectFileGroup, static_cast<u16>(index + k), entry, Packing::Raw, f);
        common = common || (index <= 2 && index + count > 2);
        fallback = fallback || (index <= 3 && index + count > 3);
    }
    if (!common || !fallback) root.Fail("the common effect file (index 2) and the fallback (index 3) are needed");
}

} // namespace kivo::content
