// The banned-word package split over the checker's block slots: packages assembled here from
// word-data blocks built by the writer, sound and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ov/akw/AkwPackage.h"
#include "ov/akw/KestoAKWManager.h"
#include "writers/AkwWriter.h"

using kivo::tools::AkwBlockSpec;
using kivo::tools::Bytes;
using Ov::AKW::Kesto::KestoAKWManager;

namespace {

void PutU32(Bytes& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = u8(v >> (8 * i));
}

Bytes Block(const char* word) {
    AkwBlockSpec spec;
    spec.words.push_back({word, 3, 0});
    return kivo::tools::akwBlock(spec);
}

// "pak", a spare byte, the count and count + 1 offsets, then the blocks back to back.
Bytes Package(const std::vector<Bytes>& blocks) {
    Bytes out = {'p', 'a', 'k', 0, 0, 0, 0, 0};
    PutU32(out, 4, u32(blocks.size()));
    out.resize(out.size() + 4 * (blocks.size() + 1), 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        PutU32(out, 8 + 4 * i, u32(out.size()));
        out.insert(out.end(), blocks[i].begin(), blocks[i].end());
    }
    PutU32(out, 8 + 4 * blocks.size(), u32(out.size()));
    return out;
}

u32 Offset(const Bytes& b, size_t i) {
    u32 v = 0;
    std::memcpy(&v, b.data() + 8 + 4 * i, 4);
    return v;
}

int g_packageLanguage = 0;
int PackageLanguage() {
    return g_packageLanguage;
}

TEST(AkwPackage, EntriesGoToTheirSlotsAndDamagedOnesAreLeftOut) {
    KestoAKWManager::SetLanguageSource(&PackageLanguage);
    struct Case {
        const char* what;
        int blocks; // sound blocks in the package before the damage
        void (*damage)(Bytes&);
        bool recognised;
        int registered, skipped;
        std::vector<int> slots;
    };
    const Case cases[] = {
        {"sound", 3, [](Bytes&) {}, true, 3, 0, {0, 1, 2}},
        {"no letters", 2, [](Bytes& b) { b[2] = 'x'; }, false, 0, 0, {}},
        {"count past the file", 2, [](Bytes& b) { PutU32(b, 4, 0x40000000u); }, true, 0, 0, {}},
        {"last entry past the file", 2, [](Bytes& b) { PutU32(b, 16, u32(b.size() + 1)); }, true, 1, 1, {0}},
        {"third starts inside the first", 3, [](Bytes& b) { PutU32(b, 16, Offset(b, 1) - 4); }, true, 1, 2, {0}},
        {"entry over the table", 2, [](Bytes& b) { PutU32(b, 8, 4); }, true, 1, 1, {1}},
        {"reversed entry", 2, [](Bytes& b) { PutU32(b, 12, Offset(b, 2) + 2); }, true, 0, 2, {}},
        {"nine entries", 9, [](Bytes&) {}, true, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"too short for a count", 0, [](Bytes& b) { b.resize(6); }, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> blocks;
        for (int i = 0; i < c.blocks; ++i)
            blocks.push_back(Block("VILE"));
        Bytes package = Package(blocks);
        c.damage(package);
        KestoAKWManager checker;
        const Ov::AKW::AkwPackageResult r =
            Ov::AKW::RegisterAkwPackage(checker, reinterpret_cast<char*>(package.data()), package.size());
        EXPECT_EQ(r.recognised, c.recognised) << c.what;
        EXPECT_EQ(r.registered, c.registered) << c.what;
        EXPECT_EQ(r.skipped, c.skipped) << c.what;
        std::vector<int> slots;
        for (int i = 0; i < KestoAKWManager::BlockCount; ++i)
            if (checker.HasBlock(i)) slots.push_back(i);
        EXPECT_EQ(slots, c.slots) << c.what;
        EXPECT_EQ(checker.GetListCount(), int(c.slots.size())) << c.what;
    }
    KestoAKWManager::SetLanguageSource(nullptr);
}

TEST(AkwPackage, EachLanguageChecksItsOwnEntryAndAnEmptyEntryIsNoFault) {
    KestoAKWManager::SetLanguageSource(&PackageLanguage);
    Bytes package = Package({Bytes{}, Block("ROTTEN"), Block("POURRI")});
    KestoAKWManager checker;
    const Ov::AKW::AkwPackageResult r =
        Ov::AKW::RegisterAkwPackage(checker, reinterpret_cast<char*>(package.data()), package.size());
    EXPECT_EQ(r.registered, 2);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_FALSE(checker.HasBlock(0));
    struct Case {
        int language;
        const char* name;
        bool banned;
    } cases[] = {{1, "Rottenhelm", true}, {1, "Pourrine", false}, {2, "Pourrine", true}, {2, "Rottenhelm", false},
                 {0, "Rottenhelm", false}};
    for (const Case& c : cases) {
        g_packageLanguage = c.language;
        EXPECT_EQ(checker.ContainsForbiddenWordUtf8(c.name), c.banned) << c.name << " in language " << c.language;
    }
    g_packageLanguage = 0;
    KestoAKWManager::SetLanguageSource(nullptr);
}

} // namespace
