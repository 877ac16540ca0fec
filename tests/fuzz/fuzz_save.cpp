// Save files and their scrambler. The first byte picks the reader: a game file, the system
// file, a game file's info entries, an entry walk with decoding, or the scrambler.
#include <vector>

#include "FuzzSupport.h"
#include "ks/memory/Allocation.h"
#include "ov/io/SaveFile.h"
#include "ov/io/SaveFileScrambler.h"

using namespace Ov::IO;

namespace {

void freeOwned(SaveEntryBuffer& b) {
    if (b.owned) ks::memory::free(b.data);
    b = {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 mode = in.byte() % 5;
    ks::memory::MemoryPool* pool = fuzz::pool();
    const u32 count = pool->getAllocationCount();
    switch (mode) {
    case 0: {
        GameSaveData game;
        parseGameImage(in.data, in.size, game, pool);
        freeOwned(game.info2);
        freeOwned(game.info3);
        freeOwned(game.info4);
        freeOwned(game.body);
        break;
    }
    case 1: {
        SystemLoadData system;
        u8 flag = 1;
        system.resetFlag = &flag;
        parseSystemImage(in.data, in.size, system, pool);
        freeOwned(system.body);
        break;
    }
    case 2: {
        SaveEntryBuffer storage[3];
        LoadGameInfoResult result;
        parseGameInfoImage(in.data, in.size, storage, result, pool);
        releaseGameInfo(storage);
        break;
    }
    case 3: {
        SaveFileReader reader(in.data, in.size);
        if (!reader.hasMagic()) break;
        reader.getEntryCount();
        for (u32 kind = 0; kind <= SaveFile::EntryKindMax; ++kind) {
            SaveFileEntry entry;
            if (reader.find(kind, entry) != SaveFileFindResult::Found) continue;
            std::vector<u8> plain(entry.size + 1);
            SaveFileReader::decode(entry, plain.data());
        }
        break;
    }
    default: {
        // Unscrambling what was scrambled gives the bytes back, whatever the offset.
        const u32 offset = in.byte();
        std::vector<u8> bytes(in.data, in.data + in.size);
        SaveFileScrambler::scramble(bytes.data(), static_cast<u32>(bytes.size()), offset);
        SaveFileScrambler::unscramble(bytes.data(), static_cast<u32>(bytes.size()), offset);
        if (!bytes.empty() && std::memcmp(bytes.data(), in.data, bytes.size()) != 0) std::abort();
        break;
    }
    }
    fuzz::expectNoLeftovers(pool, count);
    return 0;
}
