#pragma once
// Writes the game flag work's save form in the layout of any save version, older ones
// included, for the tests and fuzz seeds of its reader. Fields are given as the bytes they
// hold; what a version does not carry is left out.
#include <array>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct FlagWorkSlotValues {
    std::array<u8, 6> head{}; // word A, byte A, byte B, word B
    std::array<u8, 1264> store{};
    std::array<u8, 8> date{}; // day count, year, month, day
};

struct FlagWorkValues {
    std::array<u8, 1264> store{};
    // The state fields as the newest layout writes them after the store: the trigger table up
    // to state byte 19 (178 bytes, the zero byte among them), state long 1, state word 10.
    std::array<u8, 178> state{};
    u32 long1 = 0;
    u16 word10 = 0;
    std::array<FlagWorkSlotValues, 32> slots{};
    u64 quad1 = 0;
    u8 byte20 = 0;
    u32 long2 = 0;
    u8 byte21 = 0;
};

// The flag block of a store: 227 bytes of bits and 384 of nibbles up to 0x81000044.
Bytes WriteFlagBlock(const std::array<u8, 1264>& store, u32 version);
Bytes WriteFlagWork(const FlagWorkValues& values, u32 version);

} // namespace kivo::tools
