// The event data: event/common.json describes the common event data (file 900/20), its blocks
// by number; event/chapter-NN.json the data of chapter NN (file 900/NN + 9), its blocks by
// kind.
//   common:  {"scripts": [{"block": 9, "listing": "common.evs"}],
//             "speakers": [{"label": "UNIT_ARLEN"}, ...],   (block 1, by row)
//             "flagScripts": [{"block": 8, "listing": "pair1-keyed.fls"}, ...],
//             "stepVariables": [{"step": 1, "variable": 2, "replay": 0}, ...],   (block 18)
//             "switches": [{"map": 1, "flag": 2201, "enabled": 1, "animStop": 1, ...}, ...], (block 13)
//             "variables": [{"row": 0, "kind": "bit", "byte": 0, "bit": 0}, ...],    (block 3)
//             "chapterOpenings": [2, ...],   (block 0: the chapters whose first step starts at once)
//             "shortVariables": [{"row": 0, "kind": "nibble", "index": 0, "high": false}, ...]}
//   (block 4; kinds bit, nibble, byte). Every main variable row is declared for the system
//   data's conditions.
//   chapter: {"chapter": 1, "flagScripts": {"keyed": "c.fls", "indexed": "i.fls"},
//             "texts": [{"id": 1, "label": "EVT_...", "value": 0, "parts": 0, "alternative": 0}],
//             "progress": [{"stage": 1, "step": 1, "next": 2, ...}],   (fields of ProgressTableWriter.cpp)
//             "stages": [{"stage": 1, "scripts": [{"step": 3, "listing": "s.evs"}],
//                         "resources": [{"step": 1, "lists": [{"type": 3, "elements": [1]}]}],
//                         "unitData": [{"block": 1, "source": "units.json"}],
//                         "placement": {"block": 1, "rows": [{"actor": 20, "x": 4, "y": 2,
//                                       "facing": 2, "portrait": -1, "motionSet": 0,
//                                       "appearance": 0, "colourRow": 0, "variant": 0}]},
//                         "looks": [{"kind": 5, "id": 1, "picture": ["imp.png", "imp-step.png"],
//                                    "animation": {"divisor": 1, "cells": [...], "sets": [...]}}],
//                         "banks": [{"id": 1, "bank": {"id": 40, "name": "...", "sounds": [...]}}]}]}
// Each stage is the stage pack of file 900 + NN, index "stage": its step scripts (kind 0),
// step resource lists (kind 1), actor placement table (kind 6, the block id the progress rows
// name as their stage block), unit data tables (kind 7, UnitDataStep.cpp) and the actors'
// motion sets and appearances (kinds 4 and 5: a sprite animation set of animation/sprites.json's
// form over a picture of graphics/, ActorMotionWriter.h) and the sound banks its steps' bank
// lists name (kind 8, the game sound step's bank form).
// Flag-script listings are in the form of writers/FlagScriptWriter.h; they may use only the
// opcodes the game builds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/ActorMotionWriter.h"
#include "writers/ActorPlacementWriter.h"
#include "writers/EventDataPackWriter.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"
#include "writers/ScriptImageWriter.h"
#include "writers/StepResourceListWriter.h"
#include "writers/SwitchTableWriter.h"
#include "writers/VariableTableWriter.h"

namespace kivo::content {

namespace {

constexpr u16 CommonEventFileId = 900;
constexpr u16 CommonEventIndex = 20;
constexpr int CommonBlockCount = 20;
constexpr int MaxChapter = 99;

// A variable's descriptor; the short space has no words and smaller areas.
u32 Descriptor(const Node& v, bool shortSpace) {
    const Node kindNode = v.At("kind");
    const std::string kind = kindNode.String();
    if (kind == "bit") {
        v.AllowOnly({"row", "kind", "byte", "bit"});
        return tools::bitVariable(static_cast<u32>(v.At("byte").Integer(0, shortSpace ? 15 : 511)),
                                  static_cast<u32>(v.At("bit").Integer(0, 7)));
    }
    if (kind == "nibble") {
        v.AllowOnly({"row", "kind", "index", "high"});
        return tools::nibbleVariable(static_cast<u32>(v.At("index").Integer(0, shortSpace ? 31 : 511)),
                                     v.At("high").Boolean());
    }
    if (kind == "byte") {
        v.AllowOnly({"row", "kind", "index"});
        return tools::byteVariable(static_cast<u32>(v.At("index").Integer(0, shortSpace ? 15 : 127)));
    }
    if (kind == "word" && !shortSpace) {
        v.AllowOnly({"row", "kind", "index"});
        return tools::wordVariable(static_cast<u32>(v.At("index").Integer(0, 23)));
    }
    kindNode.Fail("unknown variable kind \"" + kind +
                  (shortSpace ? "\" (bit nibble byte)" : "\" (bit nibble byte word)"));
}

// Both descriptor tables; the main rows are declared as variables.
void AddVariables(ContentBuilder& builder, const Node& root, tools::VariableTableWriter& w) {
    for (const bool shortSpace : {false, true}) {
        const auto list = root.Find(shortSpace ? "shortVariables" : "variables");
        if (!list) continue;
        std::vector<u8> rows;
        for (const Node& v : list->Items()) {
            const Node rowNode = v.At("row");
            const u32 row = static_cast<u32>(rowNode.Integer(0, 32767));
            if (rows.size() <= row) rows.resize(row + 1, 0);
            if (rows[row]) rowNode.Fail("variable row " + std::to_string(row) + " is given twice");
            rows[row] = 1;
            if (shortSpace) {
                w.setShortVariable(row, Descriptor(v, true));
            } else {
                w.setVariable(row, Descriptor(v, false));
                builder.Declare("variable", row);
            }
        }
    }
}

std::string ReadListing(ContentBuilder& builder, const Node& node, std::string* path) {
    *path = "event/" + node.Name();
    std::ifstream in(builder.SourcePath(*path), std::ios::binary);
    if (!in) node.Fail("no listing '" + *path + "'");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes EventScriptBlock(ContentBuilder& builder, const Node& listingNode) {
    std::string path;
    const std::string text = ReadListing(builder, listingNode, &path);
    const tools::ScriptAssembly a = tools::assembleScript(text);
    if (!a.ok) Fail(builder.SourcePath(path), a.line, a.reason);
    return a.image;
}

Bytes FlagScriptBlock(ContentBuilder& builder, const Node& listingNode, const char* kind) {
    std::string path;
    const std::string text = ReadListing(builder, listingNode, &path);
    const tools::FlagScriptAssembly a = tools::assembleFlagScript(text);
    if (!a.ok) Fail(builder.SourcePath(path), a.line, a.reason);
    if (text.find(kind) == std::string::npos) listingNode.Fail(path + " is not a " + kind + " block");
    return a.block;
}

Bytes ProgressBlock(const Node& records) {
    tools::ProgressTableWriter w;
    std::vector<i64> steps;
    for (const Node& r : records.Items()) {
        w.addRecord();
        for (const auto& [name, value] : r.Members()) {
            if (!w.set(name, value.Integer(-32768, 65535)))
                value.Fail("\"" + name + "\" is no step field, or the value does not fit it");
            if (name == "step") {
                // A step's records stand together: the story walks them as one run.
                const i64 step = value.Integer(0, 65535);
                if (std::find(steps.begin(), steps.end(), step) != steps.end() && steps.back() != step)
                    value.Fail("step " + std::to_string(step) + " is given again apart from its other records");
                steps.push_back(step);
            }
        }
    }
    return w.build();
}

// A table of `rows` zeroed rows behind its 16-byte header {u32 0, u32 rows, offset 16, stride}.
Bytes TableOfRows(u64 rows, u32 rowSize) {
    Bytes table(16 + rowSize * rows, 0);
    tools::putU32(table, 4, static_cast<u32>(rows));
    tools::putU32(table, 8, 16);
    tools::putU32(table, 12, rowSize);
    return table;
}

void BuildCommon(ContentBuilder& builder) {
    const Node root = builder.Source("event/common.json").Root();
    root.AllowOnly({"scripts", "flagScripts", "stepVariables", "variables", "shortVariables", "speakers", "switches",
                    "chapterOpenings"});
    std::vector<Bytes> blocks(CommonBlockCount);
    std::vector<bool> given(CommonBlockCount, false);
    auto take = [&](const Node& s) {
        s.AllowOnly({"block", "listing"});
        const Node blockNode = s.At("block");
        const int block = static_cast<int>(blockNode.Integer(0, CommonBlockCount - 1));
        if (block == tools::kMainVariableBlock || block == tools::kShortVariableBlock)
            blockNode.Fail("block " + std::to_string(block) + " holds the variable descriptors");
        if (given[block]) blockNode.Fail("block " + std::to_string(block) + " is given twice");
        given[block] = true;
        return block;
    };
    for (const Node& s : root.At("scripts").Items()) {
        const int block = take(s);
        blocks[block] = EventScriptBlock(builder, s.At("listing"));
    }
    if (const auto flags = root.Find("flagScripts")) {
        for (const Node& s : flags->Items()) {
            const int block = take(s);
            // Blocks 8, 12 and 17 are the keyed halves of flag-script pairs 1-3; 7, 11, 16 the indexed.
            const bool keyed = block == 8 || block == 12 || block == 17;
            if (!keyed && block != 7 && block != 11 && block != 16)
                s.At("block").Fail("block " + std::to_string(block) + " holds no flag script");
            blocks[block] = FlagScriptBlock(builder, s.At("listing"), keyed ? "keyed" : "indexed");
        }
    }
    // Block 1: the speakers' names, rows {8 bytes, u64 offset of the name label, u64 offset of a
    // second label} behind a table header, the labels after the rows; an event text's value is
    // its speaker's row.
    if (const auto speakers = root.Find("speakers")) {
        constexpr u32 RowSize = 24;
        const std::vector<Node> rows = speakers->Items();
        Bytes table = TableOfRows(rows.size(), RowSize);
        for (u64 i = 0; i < rows.size(); ++i) {
            rows[i].AllowOnly({"label"});
            // An empty label is a row without a name (texts that name no speaker take row 0).
            const std::string label = rows[i].At("label").String();
            const u64 at = 16 + RowSize * i;
            const u64 text = table.size();
            table.insert(table.end(), label.begin(), label.end());
            table.push_back(0);
            tools::putU32(table, at + 8, static_cast<u32>(text));
            tools::putU32(table, at + 16, static_cast<u32>(text));
        }
        blocks[1] = table;
    }
    // Block 0: the chapter table a change of chapter reads, one row whose byte N is chapter N's
    // opening flag (set: the new chapter's first step starts at once).
    if (const auto openings = root.Find("chapterOpenings")) {
        Bytes table = TableOfRows(1, MaxChapter + 1);
        for (const Node& c : openings->Items())
            table[16 + static_cast<u64>(c.Integer(1, MaxChapter))] = 1;
        blocks[0] = table;
    }
    // Block 18: the variables a step's start sets to 1, rows {u16 step, byte 3: also during a
    // replay, i32 variable at 12} behind a table header.
    if (const auto vars = root.Find("stepVariables")) {
        constexpr u32 RowSize = 16;
        const std::vector<Node> rows = vars->Items();
        Bytes table = TableOfRows(rows.size(), RowSize);
        for (u64 i = 0; i < rows.size(); ++i) {
            rows[i].AllowOnly({"step", "variable", "replay"});
            const u64 at = 16 + RowSize * i;
            tools::putU16(table, at, static_cast<u16>(rows[i].At("step").Integer(0, 0xFFFF)));
            table[at + 3] = static_cast<u8>(rows[i].IntegerOr("replay", 0, 0, 1));
            tools::putU32(table, at + 12, static_cast<u32>(rows[i].At("variable").Integer(0, 0x7FFFFFFF)));
        }
        blocks[18] = table;
    }
    // Block 13: the map switches, rows by field name.
    if (const auto switches = root.Find("switches")) {
        tools::SwitchTableWriter table;
        for (const Node& row : switches->Items()) {
            row.AllowOnly({"map", "flag", "mirrorFlag", "localMap", "localBit", "enabled", "animStop", "animOnInstant",
                           "animOff"});
            table.addRow();
            for (const char* field : {"map", "flag", "mirrorFlag", "localMap", "localBit", "enabled", "animStop",
                                      "animOnInstant", "animOff"})
                if (const auto v = row.Find(field); v && !table.set(field, v->Integer(-32768, 65535)))
                    v->Fail(std::string("the switch field ") + field + " does not take that value");
        }
        blocks[13] = table.build();
    }
    tools::VariableTableWriter variables;
    AddVariables(builder, root, variables);
    variables.placeIn(blocks);
    builder.AddGameFile(CommonEventFileId, CommonEventIndex, tools::eventDataPack(blocks), Packing::Zip, root);
}

void BuildChapter(ContentBuilder& builder, const std::string& relative) {
    const Node root = builder.Source(relative).Root();
    root.AllowOnly({"chapter", "flagScripts", "texts", "progress", "stages"});
    const int chapter = static_cast<int>(root.At("chapter").Integer(1, MaxChapter));
    std::vector<tools::EventDataBlock> blocks;
    if (const auto progress = root.Find("progress")) blocks.push_back({1, ProgressBlock(*progress)});
    if (const auto flags = root.Find("flagScripts")) {
        flags->AllowOnly({"keyed", "indexed"});
        if (const auto k = flags->Find("keyed")) blocks.push_back({3, FlagScriptBlock(builder, *k, "keyed")});
        if (const auto i = flags->Find("indexed")) blocks.push_back({2, FlagScriptBlock(builder, *i, "indexed")});
    }
    if (const auto texts = root.Find("texts")) {
        std::vector<tools::EventTextRow> rows;
        for (const Node& t : texts->Items()) {
            t.AllowOnly({"id", "label", "value", "parts", "alternative"});
            tools::EventTextRow r;
            r.id = static_cast<u16>(t.At("id").Integer(0, 0xFFFF));
            r.label = t.At("label").String();
            if (r.label.empty()) t.At("label").Fail("a text needs a label");
            r.value = static_cast<u16>(t.IntegerOr("value", 0, 0, 0xFFFF));
            r.parts = static_cast<u8>(t.IntegerOr("parts", 0, 0, 255));
            r.alternative = static_cast<i16>(t.IntegerOr("alternative", 0, -32768, 32767));
            rows.push_back(r);
        }
        for (u64 i = 0; i < rows.size(); ++i)
            if (rows[i].parts > rows.size() - i) texts->Items()[i].At("parts").Fail("the parts run past the last text");
        blocks.push_back({6, tools::eventTextTable(rows)});
    }
    builder.AddGameFile(CommonEventFileId, static_cast<u16>(chapter + 9), tools::taggedEventDataPack(blocks),
                        Packing::Zip, root);
    if (const auto stages = root.Find("stages")) {
        std::vector<i64> seen;
        for (const Node& st : stages->Items()) {
            st.AllowOnly({"stage", "scripts", "resources", "unitData", "placement", "looks", "banks"});
            const i64 stage = st.At("stage").Integer(0, 0xFFFF);
            if (std::find(seen.begin(), seen.end(), stage) != seen.end())
                st.At("stage").Fail("stage " + std::to_string(stage) + " is given twice");
            seen.push_back(stage);
            std::vector<tools::EventDataBlock> stageBlocks;
            if (const auto scripts = st.Find("scripts"))
                for (const Node& sc : scripts->Items()) {
                    sc.AllowOnly({"step", "listing"});
                    const u32 step = static_cast<u32>(sc.At("step").Integer(0, 0x7FFF));
                    stageBlocks.push_back({tools::stageBlockTag(0, step), EventScriptBlock(builder, sc.At("listing"))});
                }
            if (const auto resources = st.Find("resources"))
                for (const Node& r : resources->Items()) {
                    r.AllowOnly({"step", "lists"});
                    std::vector<tools::StepResourceList> lists;
                    for (const Node& l : r.At("lists").Items()) {
                        l.AllowOnly({"type", "elements"});
                        tools::StepResourceList list;
                        list.type = static_cast<i16>(l.At("type").Integer(1, 6));
                        for (const Node& e : l.At("elements").Items())
                            list.elements.push_back(static_cast<i16>(e.Integer(-32768, 32767)));
                        lists.push_back(list);
                    }
                    const u32 step = static_cast<u32>(r.At("step").Integer(0, 0x7FFF));
                    stageBlocks.push_back({tools::stageBlockTag(1, step), tools::stepResourceLists(lists)});
                }
            if (const auto units = st.Find("unitData"))
                for (const Node& u : units->Items()) {
                    u.AllowOnly({"block", "source"});
                    const u32 block = static_cast<u32>(u.At("block").Integer(0, 0x2FFF));
                    stageBlocks.push_back({tools::stageBlockTag(7, block), UnitDataBlock(builder, u.At("source"))});
                }
            if (const auto looks = st.Find("looks"))
                for (const Node& l : looks->Items()) {
                    l.AllowOnly({"kind", "id", "picture", "animation"});
                    const int kind = static_cast<int>(l.At("kind").Integer(4, 5));
                    const u32 id = static_cast<u32>(l.At("id").Integer(1, 0x2FFF));
                    const Bytes animation = SpriteAnimationOf(l.At("animation"));
                    const Bytes picture = PicturePackOf(builder, l.At("picture"), id);
                    stageBlocks.push_back({tools::stageBlockTag(kind, id), tools::actorLooksBlock(animation, picture)});
                }
            if (const auto banks = st.Find("banks"))
                for (const Node& b : banks->Items()) {
                    b.AllowOnly({"id", "bank"});
                    const u32 id = static_cast<u32>(b.At("id").Integer(1, 0x2FFF));
                    stageBlocks.push_back({tools::stageBlockTag(8, id), SoundBankOf(b.At("bank"))});
                }
            if (const auto placement = st.Find("placement")) {
                placement->AllowOnly({"block", "rows"});
                std::vector<tools::ActorPlacementRow> rows;
                for (const Node& p : placement->At("rows").Items()) {
                    p.AllowOnly({"actor", "x", "y", "facing", "portrait", "motionSet", "appearance", "colourRow",
                                 "variant"});
                    tools::ActorPlacementRow r;
                    r.actorId = static_cast<i16>(p.At("actor").Integer(-32768, 32767));
                    r.x = static_cast<u8>(p.At("x").Integer(0, 31));
                    r.y = static_cast<u8>(p.At("y").Integer(0, 31));
                    r.facing = static_cast<u8>(p.IntegerOr("facing", 0, 0, 3));
                    r.portrait = static_cast<i16>(p.IntegerOr("portrait", -1, -32768, 32767));
                    r.motionSet = static_cast<i16>(p.IntegerOr("motionSet", 0, 0, 0x2FFF));
                    r.appearance = static_cast<i16>(p.IntegerOr("appearance", 0, 0, 0x2FFF));
                    r.colourRow = static_cast<u8>(p.IntegerOr("colourRow", 0, 0, 255));
                    r.variant = static_cast<u8>(p.IntegerOr("variant", 0, 0, 2));
                    rows.push_back(r);
                }
                const u32 block = static_cast<u32>(placement->At("block").Integer(0, 0x2FFF));
                stageBlocks.push_back({tools::stageBlockTag(6, block), tools::actorPlacementTable(rows)});
            }
            builder.AddGameFile(static_cast<u16>(CommonEventFileId + chapter), static_cast<u16>(stage),
                                tools::taggedEventDataPack(stageBlocks), Packing::Zip, st);
        }
    }
}

} // namespace

void BuildEventScripts(ContentBuilder& builder) {
    BuildCommon(builder);
    for (const std::string& c : builder.List("event", ".json", "chapter-"))
        BuildChapter(builder, c);
}

} // namespace kivo::content
