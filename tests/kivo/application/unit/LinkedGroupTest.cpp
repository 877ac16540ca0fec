#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/LinkedGroup.h"
#include "kivo/application/unit/UNIT_PARAM.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Spells 1001 and 1002 usable (action numbers set), 1002 also marked for mode 1; 1003 has no
// action; 1004 is barred by byte 17.
class LinkedGroupTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& spells = w.table(15, 64);
        spells.ensureRows(8);
        spells.setU16(1, 4, 40);
        spells.setU16(2, 4, 41);
        spells.setU8(2, 54, 1);
        spells.setU16(4, 4, 42);
        spells.setU8(4, 17, 1);
        w.table(13, 152).ensureRows(761);
        LoadGameData(w);
    }
    static UNIT_PARAM Group(std::vector<u16> ids, std::vector<u8> flags) {
        UNIT_PARAM p{};
        for (int i = 0; i < 4; ++i) {
            p.linkedIds[i] = ids[i];
            p.linkedIdFlags[i] = flags[i];
        }
        return p;
    }
};

TEST_F(LinkedGroupTest, CollectFreeSkipsEmptyUsedAndRepeatedIds) {
    u16 out[4] = {};
    EXPECT_EQ(LinkedGroup::CollectFree(Group({5, 5, 9, 0}, {0, 0, 1, 0}), out), 1);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(LinkedGroup::CollectFree(Group({7, 3, 7, 2}, {0, 0, 0, 2}), out), 2);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 3);
}

TEST_F(LinkedGroupTest, SpellUsability) {
    const struct {
        u16 id;
        bool usable;
    } cases[] = {{1001, true}, {1002, true}, {1003, false}, {1004, false}, {5, false}, {2001, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSpellUsable(g_battleDataManager, c.id), c.usable) << c.id;
}

TEST_F(LinkedGroupTest, SpellCandidatesByModeAndTheCountLimit) {
    const UNIT_PARAM p = Group({1001, 1003, 1002, 1004}, {0, 0, 0, 0});
    std::vector<ActionCandidate> list(260);
    EXPECT_EQ(LinkedGroup::AddSpellCandidates(p, list.data(), 3, 0), 5);
    EXPECT_EQ(list[3].kind, CandidateKindSpell);
    EXPECT_EQ(list[3].id, 1001);
    EXPECT_EQ(list[4].id, 1002);
    EXPECT_EQ(list[4].value, 0u);
    EXPECT_EQ(LinkedGroup::AddSpellCandidates(p, list.data(), 0, 1), 1) << "mode 1 keeps the marked spell";
    EXPECT_EQ(list[0].id, 1002);
    list[256] = ActionCandidate{};
    EXPECT_EQ(LinkedGroup::AddSpellCandidates(p, list.data(), 255, 0), 256) << "stops after the write at 255";
    EXPECT_EQ(list[255].id, 1001);
    EXPECT_EQ(list[256].id, 0);
}

TEST_F(LinkedGroupTest, ConsumeUsedTakesOnlyWhatTheArmyHolds) {
    ARMY& army = g_army;
    army.stock.itemCount[5] = 2;
    army.stock.itemCount[9] = 0;
    UNIT_PARAM p = Group({5, 9, 6, 0}, {1, 1, 0, 1});
    army.stock.itemCount[6] = 1;
    LinkedGroup::ConsumeUsed(p, army);
    EXPECT_EQ(army.stock.itemCount[5], 1);
    EXPECT_EQ(p.linkedIdFlags[0], LinkedGroup::UsedUp);
    EXPECT_EQ(p.linkedIdFlags[1], LinkedGroup::InUse) << "no stock: stays in use";
    EXPECT_EQ(p.linkedIdFlags[2], LinkedGroup::Free);
    EXPECT_EQ(army.stock.itemCount[6], 1) << "free ids are not taken";
}

} // namespace
