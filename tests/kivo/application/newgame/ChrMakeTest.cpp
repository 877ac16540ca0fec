// Character creation driven frame by frame over the real birthday, tarot and element windows,
// with the effect system replaced by a fake that notes every call: the five cards, the answers
// in the hero's stats, the highlight rules, every handle given back at the commit and the
// owner's notice; bad title data stops the run with a clear error.
#include <algorithm>
#include <map>
#include <set>

#include "NewGameTestSupport.h"
#include "kivo/application/newgame/BirthDayInputMenu.h"
#include "kivo/application/newgame/MenuElement.h"
#include "kivo/application/newgame/MenuTarot.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/title/ChrMake.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/framework/MenuInputState.h"
#include "ks/util/LittleEndian.h"
#include "writers/TitleDataWriter.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::Title;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
namespace Btn = Kivo::Framework::MenuButton;
namespace Id = Kivo::Framework::WindowMsgId;
using kivo::tools::Bytes;

struct FakeEffects : ChrMakeEffects {
    QsEffHandle next = 0x100;
    std::map<QsEffHandle, std::string> live; // handle -> what it was loaded as
    std::vector<std::string> loads;
    std::vector<std::pair<QsEffHandle, i32>> entries;
    std::set<QsEffHandle> notLoaded;
    std::set<std::pair<QsEffHandle, i32>> playing;
    std::vector<std::string> textures;
    QsEffHandle wrongKind = 0;
    QsEffCallback callback = nullptr;
    void* callbackData = nullptr;
    int doubleReleases = 0;
    bool narrationOver = false;
    std::map<QsEffHandle, i32> intValues;

    QsEffHandle New(const std::string& what) {
        loads.push_back(what);
        live[next] = what;
        return next++;
    }
    QsEffHandle LoadFile(u32 file) override { return New("file " + std::to_string(file)); }
    QsEffHandle LoadLogical(u32 id) override { return New("id " + std::to_string(id)); }
    int LoadState(QsEffHandle h) override { return h == wrongKind ? -1 : notLoaded.count(h) != 0 ? 1 : 2; }
    void Start(QsEffHandle) override {}
    void PlayEntry(QsEffHandle h, i32 e) override { entries.push_back({h, e}); }
    bool IsEntryPlaying(QsEffHandle h, i32 e) override { return playing.count({h, e}) != 0; }
    // The narration runs until it is said to be over; every other effect is done at once.
    bool IsDone(QsEffHandle h) override {
        const auto it = live.find(h);
        return it == live.end() || it->second != "file 1116" || narrationOver;
    }
    void SetUserData(QsEffHandle h, void* data) override {
        if (live[h] == "file 1116" || live[h] == "file 1117") callbackData = data;
    }
    void SetCallback(QsEffHandle, QsEffCallback fn) override { callback = fn; }
    void SetActive(QsEffHandle, bool) override {}
    void SetPosition(QsEffHandle, f32, f32, f32) override {}
    void SetIntValue(QsEffHandle h, i32 v) override { intValues[h] = v; }
    void Reset(QsEffHandle) override {}
    void Release(QsEffHandle h) override {
        if (live.erase(h) == 0) ++doubleReleases;
    }
    void ShareTexture(QsEffHandle, const char* t, QsEffHandle, const char* s) override {
        textures.push_back(std::string(t) + "<-" + s);
    }
    std::vector<i32> EntriesOf(QsEffHandle h, size_t from = 0) const {
        std::vector<i32> out;
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].first == h) out.push_back(entries[i].second);
        return out;
    }
};

struct Owner : Kivo::Framework::MenuWindowWrap {
    std::vector<std::pair<u64, u64>> commands;
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == Id::Command) commands.push_back({msg.param1, msg.param2});
        return 0;
    }
};

kivo::tools::TitleDataSpec Spec() {
    kivo::tools::TitleDataSpec spec;
    for (u32 r = 0; r < CardRows; ++r) {
        Bytes row(CardRowBytes, 0);
        for (u32 i = 0; i < 10; ++i)
            for (u32 a = 0; a < 3; ++a)
                row[CardStatByte + a + 3 * i] = static_cast<u8>(1 + a + i);
        for (u32 k = 0; k < 6; ++k)
            for (u32 a = 0; a < 3; ++a)
                row[CardDeityByte + a + 3 * k] = static_cast<u8>(a == 0 ? 0 : a == 1 ? 200 : 1 + k);
        spec.questionRows.push_back(row);
    }
    Bytes hero(64, 0);
    hero[0] = 1; // unit 1
    hero[2] = 1; // the hero row
    hero[4] = 3; // class
    hero[8] = 77;
    for (u32 i = 0; i < 10; ++i)
        hero[UnitRowColumn::growth + i] = static_cast<u8>(i);
    spec.templateRows = {hero};
    return spec;
}

class ChrMakeTest : public newgametest::NewGameTest {
protected:
    void SetUp() override {
        NewGameTest::SetUp();
        Kivo::Application::SetLanguage(0);
        titleData = kivo::tools::WriteTitleData(Spec());
        owner.Open(0, nullptr);
    }
    void TearDown() override {
        BirthDayInputMenu::Global() = nullptr;
        NewGameTest::TearDown();
    }
    ChrMake* Make() {
        ChrMake* w = ChrMake::Create(&owner, &fx);
        EXPECT_NE(w, nullptr);
        w->UseTitleData(titleData.data(), titleData.size());
        MenuWindow::OpenWithParam(Kivo::Framework::GetMenuRootWindow(0)->root, w, nullptr);
        w->Rewind();
        w->randomState = 12345;
        return w;
    }
    // Frames until the state is reached (false after `limit` frames).
    static bool RunTo(ChrMake* w, i32 state, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (w->state == state) return true;
            Frames(1);
        }
        return w->state == state;
    }
    static Kivo::Framework::MenuInputState Pad(u32 trigger) {
        Kivo::Framework::MenuInputState s;
        s.trigger = trigger;
        return s;
    }

    FakeEffects fx;
    Owner owner;
    Bytes titleData;
};

TEST_F(ChrMakeTest, TheWholeRunBuildsTheHeroReleasesEveryHandleAndTellsTheOwner) {
    ChrMake* w = Make();
    ASSERT_TRUE(RunTo(w, 12));
    EXPECT_EQ(fx.loads[0], "file 1108");
    EXPECT_EQ(fx.loads[1], "file 1116");
    EXPECT_EQ(fx.loads[2], "file 10130");
    ASSERT_NE(fx.callback, nullptr);
    EXPECT_EQ(w->hero.unitId, 1);
    EXPECT_EQ(w->hero.classId, 3);
    EXPECT_EQ(w->hero.level, 1) << "a row level of 0 takes the level byte";
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(w->draws[k], 0) << "cards 0-3 are drawn by the birthday";
    EXPECT_EQ(w->draws[4], -1);
    Frames(5);
    EXPECT_EQ(w->state, 12) << "waits for the narration's signal";
    fx.callback(w->mainEffect, 1, fx.callbackData);
    Frames(1);
    EXPECT_EQ(w->state, 13);
    BirthDayInputMenu* birthday = BirthDayInputMenu::Global();
    ASSERT_NE(birthday, nullptr);
    birthday->HandleInput(Pad(Btn::Decide));
    EXPECT_GE(w->draws[4], 0) << "card 4 with the birthday decided";
    std::set<i32> cards(w->draws, w->draws + 5);
    EXPECT_EQ(cards.size(), 5u) << "five different cards";

    const int wantAnswers[5] = {1, 0, 2, 2, 1};
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(RunTo(w, 18));
        EXPECT_EQ(w->shownAnswer, 1);
        EXPECT_EQ(w->answerEntryMask, (1u << 5) | (1u << 7) | (1u << 9));
        ASSERT_NE(w->tarotWindow, nullptr);
        // Each card opens the window again (the last answer closed it), so it takes input.
        EXPECT_EQ(w->tarotWindow->transition.state, Kivo::Framework::MenuWindowAnim::Opened);
        const Kivo::Framework::MenuContextWindowList& listed = Kivo::Framework::g_menuSystem.contextWindows[0];
        EXPECT_NE(std::find(listed.entries, listed.entries + listed.count, w->tarotWindow),
                  listed.entries + listed.count);
        if (wantAnswers[c] == 0) w->tarotWindow->HandleInput(Pad(Btn::Left));
        if (wantAnswers[c] == 2) w->tarotWindow->HandleInput(Pad(Btn::Right));
        Frames(1);
        w->tarotWindow->HandleInput(Pad(Btn::Decide));
        EXPECT_EQ(w->state, 19);
        Frames(1);
        EXPECT_EQ(w->answers[c], wantAnswers[c]);
        EXPECT_EQ(fx.intValues[w->slotEffects[c].face], c * 100);
    }
    ASSERT_TRUE(RunTo(w, 23));
    ASSERT_NE(w->elementWindow, nullptr);
    w->elementWindow->selection = 2; // deity 1
    w->elementWindow->state = MenuElement::Done;
    ASSERT_TRUE(RunTo(w, 27));
    EXPECT_EQ(w->deity, 1);
    EXPECT_EQ(fx.loads[fx.loads.size() - 1], "id 980") << "the chosen deity's effect";
    EXPECT_EQ(fx.textures.back(), "__dummy__god_02<-chmake_god_0000_02");
    EXPECT_EQ(fx.textures.front(), "__dummy__card_normal<-card_normal");
    ASSERT_TRUE(RunTo(w, 0));
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0], (std::pair<u64, u64>{7, 0}));
    EXPECT_TRUE(fx.live.empty()) << fx.live.size() << " handles still held";
    EXPECT_EQ(fx.doubleReleases, 0);

    // The stats: the row's growth plus the five answers' bonuses (1 + answer + i), x 10.
    StatGrowth g;
    StatGrowth::Init(g, w->hero);
    for (u32 i = 1; i < 10; ++i) {
        i64 want = 10 * i;
        for (int a : wantAnswers)
            want += 10 * (1 + a + i);
        EXPECT_EQ(g.Row(StatGrowth::Base)[i], want) << "stat " << i;
    }
    const u8* companions = CompanionDeities();
    for (int k = 1; k < 7; ++k) {
        EXPECT_GE(companions[k], 1);
        EXPECT_LE(companions[k], 8);
    }
}

TEST_F(ChrMakeTest, TheAnswerHighlightFollowsTheCursorWithoutReplayingLitEntries) {
    ChrMake* w = Make();
    ASSERT_TRUE(RunTo(w, 12));
    fx.callback(w->mainEffect, 1, fx.callbackData);
    Frames(1);
    BirthDayInputMenu::Global()->HandleInput(Pad(Btn::Decide));
    ASSERT_TRUE(RunTo(w, 17));
    ASSERT_TRUE(RunTo(w, 18));
    const QsEffHandle answersFx = w->cardAnswers;
    // Answer 1 shown (bits 5, 7, 9), a move to 2 (bits 6, 7, 8), then to 0: 4 and 9 only.
    w->tarotWindow->HandleInput(Pad(Btn::Right));
    fx.playing.insert({answersFx, 7});
    size_t mark = fx.entries.size();
    Frames(2);
    EXPECT_TRUE(fx.EntriesOf(answersFx, mark).empty()) << "nothing while entry 7 plays";
    fx.playing.clear();
    Frames(1);
    EXPECT_EQ(fx.EntriesOf(answersFx, mark), (std::vector<i32>{8, 6})) << "8 off for answer 1, 6 on for 2";
    EXPECT_EQ(w->answerEntryMask, (1u << 6) | (1u << 7) | (1u << 8));
    w->tarotWindow->HandleInput(Pad(Btn::Left));
    w->tarotWindow->HandleInput(Pad(Btn::Left));
    mark = fx.entries.size();
    Frames(1);
    EXPECT_EQ(fx.EntriesOf(answersFx, mark), (std::vector<i32>{4, 9}));
    EXPECT_EQ(w->answerEntryMask, (1u << 4) | (1u << 8) | (1u << 9));
}

TEST_F(ChrMakeTest, AnEffectOfTheWrongKindHoldsTheStepAndAMissingLoadIsWaitedFor) {
    ChrMake* w = Make();
    Frames(1);
    ASSERT_EQ(w->state, 2);
    fx.notLoaded.insert(w->cardBackEffect);
    Frames(80);
    EXPECT_EQ(w->state, 2) << "waits for the card back";
    fx.notLoaded.clear();
    fx.wrongKind = w->mainEffect;
    Frames(3);
    EXPECT_EQ(w->state, 2);
    fx.wrongKind = 0;
    Frames(1);
    EXPECT_EQ(w->state, 3);
}

TEST_F(ChrMakeTest, ANarrationThatEndedWithoutItsSignalDoesNotHoldTheBirthday) {
    ChrMake* w = Make();
    ASSERT_TRUE(RunTo(w, 12));
    Frames(5);
    EXPECT_EQ(w->state, 12) << "a running narration is waited for";
    fx.narrationOver = true;
    Frames(1);
    EXPECT_EQ(w->state, 13) << "one that is over will never signal";
}

TEST_F(ChrMakeTest, BadTitleDataStopsTheNewGameWithTheRowAndBackToTheMenu) {
    struct Case {
        const char* name;
        kivo::tools::TitleDataSpec spec;
        const char* want;
    };
    kivo::tools::TitleDataSpec noHero = Spec();
    noHero.templateRows[0][2] = 2;
    std::vector<Case> cases = {{"no hero row", noHero, "no hero row"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        titleData = kivo::tools::WriteTitleData(c.spec);
        owner.commands.clear();
        ChrMake* w = Make();
        Frames(1);
        EXPECT_EQ(w->state, 0);
        EXPECT_NE(w->error.find("title data 2500/0"), std::string::npos) << w->error;
        EXPECT_NE(w->error.find(c.want), std::string::npos) << w->error;
        ASSERT_EQ(owner.commands.size(), 1u);
        EXPECT_EQ(owner.commands[0].first, 3u) << "the title's menu again";
        EXPECT_TRUE(fx.live.empty()) << "nothing loaded";
    }
    // A short card row: the writer refuses one, so the stride word is cut by hand.
    titleData = kivo::tools::WriteTitleData(Spec());
    const u32 table = ks::util::loadLE32(titleData.data() + 8);
    titleData[table + 12] = 56;
    titleData[table + 13] = titleData[table + 14] = titleData[table + 15] = 0;
    owner.commands.clear();
    ChrMake* w = Make();
    Frames(1);
    EXPECT_NE(w->error.find("card row 0 is 56 bytes"), std::string::npos) << w->error;
    ASSERT_EQ(owner.commands.size(), 1u);
}

TEST(ChrMakeCards, EachCardHasItsThreeEffectsAndEvenRowsPlayFaceEntryOne) {
    for (i32 code : {0, 1, 42, 43}) {
        const ChrMake::CardEffects e = ChrMake::CardEffectRow(code);
        EXPECT_EQ(e.face, 913 + code / 2);
        EXPECT_EQ(e.question, 935 + code / 2);
        EXPECT_EQ(e.answers, 957 + code / 2);
        EXPECT_EQ(e.faceEntry, code % 2 == 0 ? 1 : 2);
    }
    EXPECT_EQ(ChrMake::CardEffectRow(44).face, 0);
}

} // namespace
