// Seeds of the flag work fuzz target, written by the flag work writer: the full record in the
// layout of each version change and the short form of the battle menus, old and new.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "SeedFile.h"
#include "writers/FlagWorkWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;
using kivo::fuzzseed::withKindAndVersion;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_flagwork DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "flagwork";
    static FlagWorkValues values;
    for (u32 i = 0; i < values.store.size(); ++i)
        values.store[i] = static_cast<u8>(i * 7 + 1);
    for (u32 i = 0; i < values.state.size(); ++i)
        values.state[i] = static_cast<u8>(i * 3 + 5);
    values.long1 = 0x01020304;
    values.word10 = 0x0506;
    for (u32 s = 0; s < values.slots.size(); ++s) {
        values.slots[s].head[0] = static_cast<u8>(s);
        values.slots[s].store = values.store;
        values.slots[s].store[s] = 0xEE;
        values.slots[s].date = {static_cast<u8>(s), 0, 0, 0, 0xE8, 0x07, 4, 12};
    }
    values.quad1 = 0x1122334455667788ull;
    values.byte20 = 1;
    values.long2 = 0x0A0B0C0D;
    values.byte21 = 9;
    for (const u32 version : {0x81000044u, 0x81000045u, 0x81000065u, 0x81000070u, 0x81000073u, 0x81000091u,
                              0x81000102u}) {
        const std::string tag = std::to_string(version & 0xFFF);
        put(dir, "full-" + tag, withKindAndVersion(0, version, WriteFlagWork(values, version)));
        // The short form: the flag block, the trigger table and the first state fields.
        Bytes shortForm = WriteFlagBlock(values.store, version);
        shortForm.insert(shortForm.end(), values.state.begin(), values.state.begin() + 96);
        put(dir, "short-" + tag, withKindAndVersion(1, version, shortForm));
    }
    return 0;
}
