#include "writers/EncyclopediaDataWriter.h"

#include <cstring>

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

Bytes encyclopediaChartBlock(const std::vector<EncyclopediaChartRegion>& regions, const std::vector<EncyclopediaChartNode>& nodes) {
    Bytes out(16 + 32 * regions.size() + 64 * nodes.size(), 0);
    const auto put = [&out](size_t at, u32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(4, static_cast<u32>(nodes.size()), 2);
    put(6, static_cast<u32>(regions.size()), 2);
    for (size_t r = 0; r < regions.size(); ++r) {
        put(16 + 32 * r, regions[r].label, 4);
        put(16 + 32 * r + 20, static_cast<u32>(regions[r].head), 4);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const EncyclopediaChartNode& n = nodes[i];
        const size_t at = 16 + 32 * regions.size() + 64 * i;
        put(at + 4, n.entry, 2);
        put(at + 6, n.kind, 2);
        put(at + 8, static_cast<u16>(n.region), 2);
        u32 bits;
        std::memcpy(&bits, &n.x, 4);
        put(at + 12, bits, 4);
        std::memcpy(&bits, &n.y, 4);
        put(at + 16, bits, 4);
        for (int k = 0; k < 8; ++k) {
            put(at + 32 + 2 * k, k < static_cast<int>(n.links.size()) ? n.links[k] : 0xFFFF, 2);
            put(at + 48 + 2 * k, k < 4 ? n.directions[k] : 0xFFFF, 2);
        }
    }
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

Bytes encyclopediaFlagScripts(const std::vector<EncyclopediaFlagScript>& scripts, std::string* error) {
    std::string listing = "keyed\n";
    for (const EncyclopediaFlagScript& f : scripts) {
        if (f.kind < 0 || f.kind > 8 || f.key < 0 || f.key >= 512) {
            if (error != nullptr) *error = "flag script of kind " + std::to_string(f.kind) + " for " + std::to_string(f.key) + ": out of range";
            return {};
        }
        listing += "entry " + std::to_string(f.kind * 512 + f.key) + "\n" + f.listing + "\n";
    }
    FlagScriptAssembly a = assembleFlagScript(listing);
    if (!a.ok) {
        if (error != nullptr) *error = "flag scripts, line " + std::to_string(a.line) + ": " + a.reason;
        return {};
    }
    return a.block;
}

} // namespace kivo::tools
