// The credits: credits/credits.json {"source": "credits.txt", "backgrounds": [{"scene": 2,
// "picture": "x.png"}, ...]} -> the credit data (the text form of
// tools/writers/CreditDataWriter.h) as file 2700/0 and each background picture (a PNG under
// graphics/, as a picture pack) as file 2750/scene.
#include <fstream>
#include <set>
#include <sstream>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/CreditDataWriter.h"

namespace kivo::content {

namespace {

constexpr u16 CreditFileId = 2700;
constexpr u16 BackgroundFileId = 2750;
// A background must fit the credits' image buffer.
constexpr u64 BackgroundLimit = 4195392;

} // namespace

void BuildCredits(ContentBuilder& builder) {
    const Node root = builder.Source("credits/credits.json").Root();
    root.AllowOnly({"source", "backgrounds"});
    const std::string path = builder.SourcePath("credits/" + root.At("source").Name());
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const Bytes data = tools::CreditDataFromText(text.str(), &error);
    if (data.empty()) {
        const size_t colon = error.find(':');
        Fail(path, colon != std::string::npos ? std::atoi(error.c_str() + 5) : 0,
             colon != std::string::npos ? error.substr(colon + 2) : error);
    }
    builder.AddGameFile(CreditFileId, 0, data, Packing::Zip, root);
    std::set<i64> scenes;
    for (const Node& b : root.At("backgrounds").Items()) {
        b.AllowOnly({"scene", "picture"});
        const Node sceneNode = b.At("scene");
        const i64 scene = sceneNode.Integer(2, 65535);
        if (!scenes.insert(scene).second) sceneNode.Fail("scene " + std::to_string(scene) + " is given twice");
        const Bytes picture = PicturePackOf(builder, b.At("picture"), static_cast<u64>(scene));
        if (picture.size() > BackgroundLimit)
            b.At("picture").Fail("the picture is larger than the credits' image buffer");
        builder.AddGameFile(BackgroundFileId, static_cast<u16>(scene), picture, Packing::Zip, b);
    }
}

} // namespace kivo::content
