// The common event data: event/common.json names the script listings of the blocks of file
// 900/20, each assembled into a script image. The file is an event data pack: u32 0, i32 block
// count n (20), then n + 1 u32 block offsets from its start (block i spans offsets i to i + 1);
// a block without a source is empty.
//   {"scripts": [{"block": 9, "listing": "title.evs"}]}
#include <fstream>
#include <iterator>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/ScriptImageWriter.h"

namespace kivo::content {

namespace {

constexpr u16 CommonEventFileId = 900;
constexpr u16 CommonEventIndex = 20;
constexpr int CommonBlockCount = 20;

Bytes EventDataPack(const std::vector<Bytes>& blocks) {
    Bytes out;
    tools::appendU32(out, 0);
    tools::appendU32(out, static_cast<u32>(blocks.size()));
    out.resize(8 + 4 * (blocks.size() + 1), 0);
    for (u64 i = 0; i < blocks.size(); ++i) {
        out.resize(tools::alignUp(out.size(), 16), 0);
        tools::putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        tools::appendBytes(out, blocks[i]);
    }
    tools::putU32(out, 8 + 4 * blocks.size(), static_cast<u32>(out.size()));
    return out;
}

} // namespace

void BuildEventScripts(ContentBuilder& builder) {
    const Node root = builder.Source("event/common.json").Root();
    root.AllowOnly({"scripts"});
    std::vector<Bytes> blocks(CommonBlockCount);
    std::vector<bool> given(CommonBlockCount, false);
    for (const Node& s : root.At("scripts").Items()) {
        s.AllowOnly({"block", "listing"});
        const Node blockNode = s.At("block");
        const int block = static_cast<int>(blockNode.Integer(0, CommonBlockCount - 1));
        if (given[block]) blockNode.Fail("block " + std::to_string(block) + " is given twice");
        given[block] = true;
        const Node listingNode = s.At("listing");
        const std::string listing = "event/" + listingNode.Name();
        std::ifstream in(builder.SourcePath(listing), std::ios::binary);
        if (!in) listingNode.Fail("no listing '" + listing + "'");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const tools::ScriptAssembly a = tools::assembleScript(text);
        if (!a.ok) Fail(builder.SourcePath(listing), a.line, a.reason);
        blocks[block] = a.image;
    }
    builder.AddGameFile(CommonEventFileId, CommonEventIndex, EventDataPack(blocks), Packing::Zip, root);
}

} // namespace kivo::content
