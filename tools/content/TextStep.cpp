// Text packs: one text/<language>.json per text language, file 4000 at the language's index.
//   {"language": "en", "blocks": [[{"label": "...", "text": "..."}, ...], ...]}
// A row may give "tagged" in place of "text": the tagged-text source form with named codes
// (tools/writers/TaggedTextWriter.h), and "variants" ["M", "X"]: the two tags its conditions test.
// English is required; every pack defines the same labels, and every label that a game-data
// column marks as a text.
#include <optional>
#include <set>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/TaggedTextWriter.h"
#include "writers/TextPackWriter.h"

namespace kivo::content {

namespace {

constexpr u16 TextPackFileId = 4000;
// Text languages by their index, as the game numbers them.
const char* const kLanguages[] = {"ja", "en", "fr", "de", "es", "zh-cn", "zh-tw", "ko"};

struct Pack {
    std::string file;
    Node root;
    std::set<std::string> labels;
};

} // namespace

void BuildTextPacks(ContentBuilder& builder) {
    std::vector<std::pair<int, Pack>> packs;
    for (const std::string& relative : builder.List("text", ".json")) {
        const Node root = builder.Source(relative).Root();
        root.AllowOnly({"language", "blocks"});
        const Node languageNode = root.At("language");
        const std::string code = languageNode.String();
        int language = -1;
        for (int i = 0; i < 8; ++i)
            if (code == kLanguages[i]) language = i;
        if (language < 0) languageNode.Fail("unknown text language \"" + code + "\" (ja en fr de es zh-cn zh-tw ko)");
        for (const auto& [other, pack] : packs)
            if (other == language) languageNode.Fail("language \"" + code + "\" is also " + pack.file);

        Pack pack{relative, root, {}};
        tools::TextPackWriter writer;
        for (const Node& block : root.At("blocks").Items()) {
            const u32 b = writer.addBlock();
            for (const Node& row : block.Items()) {
                row.AllowOnly({"label", "text", "tagged", "variants"});
                const Node labelNode = row.At("label");
                const std::string label = labelNode.Name();
                if (!pack.labels.insert(label).second) labelNode.Fail("label \"" + label + "\" is given twice");
                if (const std::optional<Node> tagged = row.Find("tagged")) {
                    if (row.Find("text")) row.Fail("a row gives \"text\" or \"tagged\", not both");
                    std::string variants[2];
                    if (const std::optional<Node> given = row.Find("variants")) {
                        const std::vector<Node> items = given->Items();
                        if (items.size() > 2) given->Fail("at most two variant tags");
                        for (u64 i = 0; i < items.size(); ++i)
                            variants[i] = items[i].String();
                    }
                    const std::string source = tagged->String();
                    if (source.find('\0') != std::string::npos) tagged->Fail("a text may not hold a NUL character");
                    try {
                        writer.addTaggedRow(b, label, source, variants[0], variants[1]);
                    } catch (const tools::TaggedTextError& error) {
                        tagged->Fail(error.what());
                    }
                    continue;
                }
                const std::string text = row.At("text").String();
                if (text.find('\0') != std::string::npos) row.At("text").Fail("a text may not hold a NUL character");
                writer.addRow(b, label, text);
                builder.DeclareText(language, label, text);
            }
        }
        builder.AddGameFile(TextPackFileId, static_cast<u16>(language), writer.build(), Packing::Zip, root);
        packs.emplace_back(language, std::move(pack));
    }

    const Pack* english = nullptr;
    for (const auto& [language, pack] : packs)
        if (language == 1) english = &pack;
    if (english == nullptr) Fail(builder.SourcePath("text"), 0, "has no English pack (\"language\": \"en\")");
    for (const auto& [label, where] : builder.RequiredTexts())
        if (english->labels.count(label) == 0) where.Fail("label \"" + label + "\" has no text in " + english->file);
    for (const std::string& label : english->labels)
        builder.DeclareTextLabel(label);
    for (const auto& [language, pack] : packs) {
        for (const std::string& label : english->labels)
            if (pack.labels.count(label) == 0)
                pack.root.At("blocks").Fail("label \"" + label + "\" of " + english->file + " is missing");
        for (const std::string& label : pack.labels)
            if (english->labels.count(label) == 0)
                pack.root.At("blocks").Fail("label \"" + label + "\" is not in " + english->file);
    }
}

} // namespace kivo::content
