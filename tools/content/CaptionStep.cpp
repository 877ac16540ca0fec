// The caption data: caption/captions.json {"source": "captions.txt"} with its text source (the
// form of tools/writers/CaptionDataWriter.h) -> file 2700, index text language + 1, the same
// data for each of the eight languages.
#include <fstream>
#include <sstream>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/CaptionDataWriter.h"

namespace kivo::content {

void BuildCaptions(ContentBuilder& builder) {
    const Node root = builder.Source("caption/captions.json").Root();
    root.AllowOnly({"source"});
    const std::string path = builder.SourcePath("caption/" + root.At("source").Name());
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const Bytes data = tools::CaptionDataFromText(text.str(), &error);
    if (data.empty()) {
        const size_t colon = error.find(':');
        Fail(path, colon != std::string::npos ? std::atoi(error.c_str() + 5) : 0,
             colon != std::string::npos ? error.substr(colon + 2) : error);
    }
    for (u16 language = 0; language < 8; ++language)
        builder.AddGameFile(2700, static_cast<u16>(language + 1), data, Packing::Zip, root);
}

} // namespace kivo::content
