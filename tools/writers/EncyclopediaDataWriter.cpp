#include "writers/EncyclopediaDataWriter.h"

#include "writers/FlagScriptWriter.h"

namespace kivo::tools {

SubTableWriter& EncyclopediaFileWriter::table(u32 word, u32 stride) {
    return tables_.try_emplace(word, stride).first->second;
}

Bytes EncyclopediaFileWriter::build() const {
    Bytes out(headerBytes_, 0);
    const auto place = [&out](u32 word, const Bytes& block) {
        while (out.size() % 16 != 0) out.push_back(0);
        const u32 at = static_cast<u32>(out.size());
        for (int i = 0; i < 4; ++i) out[word + i] = static_cast<u8>(at >> (8 * i));
        out.insert(out.end(), block.begin(), block.end());
    };
    for (const auto& [word, t] : tables_) place(word, t.build());
    for (const auto& [word, b] : blocks_) place(word, b);
    return out;
}

Bytes encyclopediaConditions(const std::vector<std::string>& rows, std::string* error) {
    std::string listing = "indexed\n";
    for (int i = 0; i < 15; ++i) listing += "entry\n";
    listing += "entry\n";
    for (size_t r = 0; r < rows.size(); ++r) listing += "case " + std::to_string(r + 1) + "\n" + rows[r] + "\n";
    FlagScriptAssembly a = assembleFlagScript(listing);
    if (!a.ok) {
        if (error != nullptr) *error = "condition of row " + std::to_string(a.line >= 18 ? (a.line - 18) / 2 + 1 : 0) + ": " + a.reason;
        return {};
    }
    return a.block;
}

} // namespace kivo::tools
