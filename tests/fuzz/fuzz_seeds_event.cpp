// Seeds of the event data, progress table and flag-script targets, written by their writers.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/ActorMotionWriter.h"
#include "writers/EventDataPackWriter.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"
#include "writers/StepResourceListWriter.h"
#include "writers/SwitchTableWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;

namespace {

Bytes Flags(const char* listing) {
    const FlagScriptAssembly a = assembleFlagScript(listing);
    if (!a.ok) {
        std::fprintf(stderr, "fuzz_seeds_event: line %d: %s\n", a.line, a.reason.c_str());
        std::exit(1);
    }
    return a.block;
}

Bytes Prefixed(std::initializer_list<u8> head, const Bytes& body) {
    Bytes out(head);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_event DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const Bytes keyed = Flags("keyed\nentry 1\n  SetLocation 2\n  CompareLocationCode == 0\nentry 2\n  AnyOf2\n"
                              "  (\n    CompareOne == 1\n  )\n  (\n    CompareScriptBit 3 == 0\n  )\n");
    const Bytes indexed = Flags("indexed\nentry\n  case 1\n    CompareOne == 1\n  case 2\n    SetWorldByteA 1\n"
                                "    AllOf\n    (\n      CompareWorldByteD == 0\n    )\n");
    put(root / "flagscript", "keyed", Prefixed({1, 0}, keyed));
    put(root / "flagscript", "indexed", Prefixed({2, 0}, indexed));

    ProgressTableWriter table;
    for (u16 step = 1; step <= 4; ++step) {
        table.addRecord();
        table.set("stage", step < 3 ? 1 : 2);
        table.set("step", step);
        table.set("next", step + 1);
        table.set("conditionType", step);
        table.set("conditionSubject", 1);
        table.set("transition", 3);
    }
    put(root / "progress", "table", Prefixed({1}, table.build()));

    // Two switches of map 3, the first kept locally in scene modes 7 and 9 (mode 7, map 3).
    SwitchTableWriter switches;
    for (int i = 0; i < 2; ++i) {
        switches.addRow();
        switches.set("map", 3);
        switches.set("flag", 20 + i);
        switches.set("mirrorFlag", 22);
        switches.set("localMap", i == 0 ? 3 : -1);
        switches.set("localBit", 5);
        switches.set("enabled", 1);
        switches.set("animStop", 1);
        switches.set("animOff", 2);
    }
    put(root / "switchtable", "table", Prefixed({7, 3}, switches.build()));

    const Bytes texts = eventTextTable({{1, 2, 2, "EVT_A", 0}, {1, 0, 0, "EVT_B", 0}, {3, 0, 0, "EVT_C", 1}});
    put(root / "eventdata", "common", Prefixed({0, 0}, eventDataPack({keyed, indexed, {}, {1, 2, 3}})));
    put(root / "eventdata", "chapter",
        Prefixed({1, 1}, taggedEventDataPack({{1, table.build()}, {2, indexed}, {3, keyed}, {6, texts}})));
    put(root / "eventdata", "stage",
        Prefixed({2, 4}, taggedEventDataPack({{stageBlockTag(0, 4), {1, 2}}, {stageBlockTag(6, 4), {3, 4, 5}}})));
    // Step 4's bank list names banks 2 and 3; bank 2 is a bank header alone, bank 3 claims more
    // than its block holds.
    Bytes bank = {'s', 'a', 'b', 'f', 2, 0, 16, 0, 0, 0, 40, 0, 16, 0, 0, 0};
    Bytes longBank = bank;
    longBank[12] = 64;
    put(root / "eventdata", "stage-banks",
        Prefixed({2, 4}, taggedEventDataPack({{stageBlockTag(1, 4), stepResourceLists({{3, {2, 3}}})},
                                              {stageBlockTag(8, 2), bank},
                                              {stageBlockTag(8, 3), longBank}})));
    // Looks: a two-cell animation over a picture pack's bytes (the reader only bounds them).
    const Bytes animation(64, 1);
    put(root / "actorlooks", "looks", actorLooksBlock(animation, Bytes(48, 2)));
    put(root / "actorlooks", "no-picture", actorLooksBlock(animation, {}));
    return 0;
}
