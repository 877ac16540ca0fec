#pragma once
// Writes fortune-ring save blocks in the layout of any save version, older ones included, for
// the tests and fuzz seeds of the block's reader. Every moment is an empty battle; each node's
// header carries one tag-1 log entry (kind 3, value 2) in its version's log form.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct FortuneRingTreeShape {
    struct Node {
        i16 parent; // 0 for the root
        i16 id;     // 1-50; the node's header and record number
    };
    std::vector<Node> nodes; // depth-first pre-order, the root first
    i16 total = 0;
    i16 currentId = -1;
    u8 rewindCount = 0;
    // Every moment's challenges (at most ten) and two fields of its statistics, in the layout of
    // the version: no record before 0x81000039, no statistics before 0x81000040.
    struct Challenge {
        u16 id;
        u8 state;
    };
    std::vector<Challenge> challenges;
    i16 bestBlow = 0;
    u16 fullResults = 0; // stored from 0x81000041
};

Bytes WriteFortuneRingBlock(const FortuneRingTreeShape& shape, u32 version);

} // namespace kivo::tools
