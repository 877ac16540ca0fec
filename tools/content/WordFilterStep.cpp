// The forbidden-word filter: wordfilter/words.json, the word package of file 10100/1 with one
// word-data block per text language (entry i = language i; a language without words has an
// empty entry).
//   {"languages": [{"language": "en", "words": [{"word": "ROTTEN", "match": "anywhere"}, ...]}, ...]}
#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/AkwWriter.h"

namespace kivo::content {

namespace {

constexpr u16 WordPackageFileId = 10100;
constexpr u16 WordPackageIndex = 1;
const char* const kLanguages[] = {"ja", "en", "fr", "de", "es", "zh-cn", "zh-tw", "ko"};
// How a word matches a typed text: all of it, its start, its end, or anywhere in it.
const char* const kMatches[] = {"whole", "start", "end", "anywhere"};

// "pak" and a byte, u32 entry count n, n + 1 u32 offsets from the start (entry i spans offsets
// i to i + 1), then the entries on 16-byte boundaries.
Bytes WordPackage(const std::vector<Bytes>& entries) {
    const u64 n = entries.size();
    Bytes out = tools::toBytes(std::string_view("pak\0", 4));
    tools::appendU32(out, static_cast<u32>(n));
    out.resize(out.size() + 4 * (n + 1), 0);
    for (u64 i = 0; i < n; ++i) {
        out.resize(tools::alignUp(out.size(), 16), 0);
        tools::putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        tools::appendBytes(out, entries[i]);
    }
    tools::putU32(out, 8 + 4 * n, static_cast<u32>(out.size()));
    return out;
}

} // namespace

void BuildWordFilter(ContentBuilder& builder) {
    const Node root = builder.Source("wordfilter/words.json").Root();
    root.AllowOnly({"languages"});
    std::vector<Bytes> entries;
    std::vector<u8> given(8, 0);
    for (const Node& l : root.At("languages").Items()) {
        l.AllowOnly({"language", "words"});
        const Node languageNode = l.At("language");
        const std::string code = languageNode.String();
        int language = -1;
        for (int i = 0; i < 8; ++i)
            if (code == kLanguages[i]) language = i;
        if (language < 0) languageNode.Fail("unknown text language \"" + code + "\" (ja en fr de es zh-cn zh-tw ko)");
        if (given[language]) languageNode.Fail("language \"" + code + "\" is given twice");
        given[language] = 1;
        tools::AkwBlockSpec spec;
        for (const Node& w : l.At("words").Items()) {
            w.AllowOnly({"word", "match"});
            const Node wordNode = w.At("word");
            const std::string word = wordNode.Name();
            for (char c : word)
                if (c >= 'a' && c <= 'z')
                    wordNode.Fail("write words in capitals: typed texts are compared in capitals");
            if (word.size() > 255 || tools::akwUtf16Length(word) > 127)
                wordNode.Fail("a word is at most 127 characters");
            const Node matchNode = w.At("match");
            const std::string match = matchNode.String();
            int kind = -1;
            for (int k = 0; k < 4; ++k)
                if (match == kMatches[k]) kind = k;
            if (kind < 0) matchNode.Fail("unknown match \"" + match + "\" (whole start end anywhere)");
            spec.words.push_back({word, static_cast<u8>(kind), 0});
        }
        if (entries.size() <= static_cast<u64>(language)) entries.resize(language + 1);
        entries[language] = tools::akwBlock(spec);
    }
    builder.AddGameFile(WordPackageFileId, WordPackageIndex, WordPackage(entries), Packing::Zip, root);
}

} // namespace kivo::content
