// The title data: title/title.json -> file 2500/0 (tools/writers/TitleDataWriter).
//   {"questionStride": 57, "questionRows": [[bytes...], ...], "templateStride": 64,
//    "templateRows": [[bytes...], ...], "banks": [five sound banks as in sound/gamesound.json],
//    "layoutResources": [{"id": N, "index": I, "layouts": ["name", ...]}, ...]}
// Each layout resource is a menu pack of file 500 (one entry per layout name it stands for),
// listed in the file table under its resource id; the title loads it by that id.
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/MenuPackWriter.h"
#include "writers/TitleDataWriter.h"

namespace kivo::content {

namespace {

std::vector<Bytes> RowsOf(const Node& list, u32 stride) {
    std::vector<Bytes> rows;
    for (const Node& r : list.Items()) {
        Bytes row;
        for (const Node& b : r.Items())
            row.push_back(static_cast<u8>(b.Integer(0, 255)));
        if (row.size() > stride) r.Fail("a row is longer than its stride");
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

void BuildTitleData(ContentBuilder& builder) {
    const Node root = builder.Source("title/title.json").Root();
    root.AllowOnly({"questionStride", "questionRows", "templateStride", "templateRows", "banks", "layoutResources"});
    tools::TitleDataSpec spec;
    spec.questionStride =
        static_cast<u32>(root.At("questionStride").Integer(tools::TitleDataSpec::MinQuestionStride, 1024));
    spec.templateStride = static_cast<u32>(root.At("templateStride").Integer(4, 4096));
    spec.questionRows = RowsOf(root.At("questionRows"), spec.questionStride);
    spec.templateRows = RowsOf(root.At("templateRows"), spec.templateStride);
    const std::vector<Node> banks = root.At("banks").Items();
    if (banks.size() != spec.banks.size()) root.At("banks").Fail("the title data holds five sound banks");
    for (size_t i = 0; i < banks.size(); ++i)
        spec.banks[i] = SoundBankOf(banks[i]);
    builder.AddGameFile(2500, 0, tools::WriteTitleData(spec), Packing::Zip, root);
    if (const std::optional<Node> resources = root.Find("layoutResources"))
        for (const Node& r : resources->Items()) {
            r.AllowOnly({"id", "index", "layouts"});
            std::vector<Bytes> names;
            for (const Node& n : r.At("layouts").Items()) {
                const std::string name = n.String();
                names.emplace_back(name.begin(), name.end());
            }
            builder.AddResourceGameFile(500, static_cast<u16>(r.At("index").Integer(0, 0xFFFF)),
                                        static_cast<u32>(r.At("id").Integer(1, 0xFFFFFFFFll)), tools::menuPack(names),
                                        Packing::Zip, r);
        }
}

} // namespace kivo::content
