// Sprite animations: animation/sprites.json -> block 2 of the game data, one animation data
// blob per entry (built by tools/writers/SpriteAnimWriter).
#include <filesystem>
#include <map>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/GameDataWriter.h"
#include "writers/SpriteAnimWriter.h"

namespace kivo::content {

namespace {

constexpr u32 SpriteAnimationBlockWord = 2;
constexpr i64 SpriteAnimationEntries = 25;

tools::SpriteAnimCommand ReadCommand(const Node& n) {
    n.AllowOnly({"time", "type", "argument", "byte5", "byte6", "byte7", "x", "y", "z"});
    tools::SpriteAnimCommand c;
    c.time = static_cast<u16>(n.At("time").Integer(0, 65535));
    c.type = static_cast<u8>(n.At("type").Integer(0, 255));
    c.argument = static_cast<u16>(n.IntegerOr("argument", 0, 0, c.type == 8 ? 65535 : 255));
    c.byte5 = static_cast<u8>(n.IntegerOr("byte5", 0, 0, 255));
    c.byte6 = static_cast<u8>(n.IntegerOr("byte6", 0, 0, 255));
    c.byte7 = static_cast<i8>(n.IntegerOr("byte7", 0, -128, 127));
    c.x = static_cast<i16>(n.IntegerOr("x", 0, -32768, 32767));
    c.y = static_cast<i16>(n.IntegerOr("y", 0, -32768, 32767));
    c.z = static_cast<i16>(n.IntegerOr("z", 0, -32768, 32767));
    return c;
}

tools::Bytes ReadEntry(const Node& e) {
    e.AllowOnly({"entry", "divisor", "cells", "sets"});
    tools::SpriteAnimWriter w;
    w.setDivisor(static_cast<u8>(e.At("divisor").Integer(1, 255)));
    for (const Node& cell : e.At("cells").Items()) {
        cell.AllowOnly({"attribute", "parts", "scales"});
        tools::SpriteAnimCell c;
        c.attribute = static_cast<u8>(cell.At("attribute").Integer(0, 255));
        // Bytes 2-5 of the frame record; an icon frame shows only with one of them above 1.
        if (const std::optional<Node> scales = cell.Find("scales")) {
            const std::vector<Node> v = scales->Items();
            if (v.size() != 4) scales->Fail("scales are four bytes");
            for (size_t i = 0; i < 4; ++i)
                c.scales[i] = static_cast<u8>(v[i].Integer(0, 255));
        }
        for (const Node& part : cell.At("parts").Items()) {
            const std::vector<Node> v = part.Items();
            if (v.size() != 6) part.Fail("a part is [x, y, w, h, u, v]");
            c.parts.push_back({static_cast<i16>(v[0].Integer(-32768, 32767)),
                               static_cast<i16>(v[1].Integer(-32768, 32767)), static_cast<u16>(v[2].Integer(0, 65535)),
                               static_cast<u16>(v[3].Integer(0, 65535)), static_cast<u16>(v[4].Integer(0, 65535)),
                               static_cast<u16>(v[5].Integer(0, 65535))});
        }
        w.addCell(std::move(c));
    }
    const i64 cellCount = static_cast<i64>(e.At("cells").Items().size());
    for (const Node& set : e.At("sets").Items()) {
        set.AllowOnly({"set", "motions"});
        const u32 s = static_cast<u32>(set.At("set").Integer(0, 255));
        for (const Node& motion : set.At("motions").Items()) {
            motion.AllowOnly({"motion", "length", "mirror", "commands"});
            tools::SpriteAnimMotion m;
            const u32 number = static_cast<u32>(motion.At("motion").Integer(0, 3));
            m.length = static_cast<u16>(motion.At("length").Integer(0, 65535));
            if (const std::optional<Node> mirror = motion.Find("mirror")) m.mirror = mirror->Boolean();
            for (const Node& command : motion.At("commands").Items()) {
                tools::SpriteAnimCommand c = ReadCommand(command);
                if ((c.type == 0 || c.type == 2) && c.argument >= cellCount)
                    command.At("argument").Fail("cell " + std::to_string(c.argument) + " is not in the entry's cells");
                m.commands.push_back(c);
            }
            if (m.commands.size() > 255) motion.Fail("a motion holds at most 255 commands");
            w.setMotion(s, number, std::move(m));
        }
    }
    return w.build();
}

} // namespace

std::vector<u8> SpriteAnimationOf(const Node& entry) {
    return ReadEntry(entry);
}

void AddSpriteAnimations(ContentBuilder& builder, tools::GameDataWriter& data) {
    const std::string file = "animation/sprites.json";
    if (!std::filesystem::exists(builder.SourcePath(file))) return;
    const Node root = builder.Source(file).Root();
    root.AllowOnly({"entries"});
    std::map<i64, tools::Bytes> entries;
    for (const Node& e : root.At("entries").Items()) {
        const Node number = e.At("entry");
        const i64 n = number.Integer(0, SpriteAnimationEntries - 1);
        if (entries.count(n) != 0) number.Fail("entry " + std::to_string(n) + " is given twice");
        entries[n] = ReadEntry(e);
    }
    // The block holds entries 0 to the last one given; gaps are empty blobs.
    std::vector<tools::Bytes> blobs;
    if (!entries.empty()) blobs.resize(static_cast<size_t>(entries.rbegin()->first + 1), tools::Bytes(16, 0));
    for (auto& [n, bytes] : entries)
        blobs[static_cast<size_t>(n)] = std::move(bytes);
    data.setBlock(SpriteAnimationBlockWord, tools::offsetBlock(blobs));
}

} // namespace kivo::content
