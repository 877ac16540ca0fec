#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../SonkTestSupport.h"
#include "../engine/EngineFakes.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/EngineState.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundBankWriter;
using kivo::tools::SoundConfigWriter;
using kivo::tools::SoundMacroCommand;
using Lines = std::vector<std::string>;

u64 F(float f) {
    return SoundConfigWriter::floatBits(f);
}

Bytes Cmd(u8 opcode, u8 op = 0, u8 mode = 0, u8 selector = 0, u64 constant = 0, float second = 0, u8 layer = 0,
          u8 version = 0) {
    SoundMacroCommand c;
    c.opcode = opcode;
    c.op = op;
    c.mode = mode;
    c.selector = selector;
    c.constant = constant;
    c.second = second;
    c.layer = layer;
    c.version = version;
    return SoundConfigWriter::macroCommand(c);
}

Bytes Program(std::initializer_list<Bytes> commands) {
    Bytes out;
    for (const Bytes& c : commands)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Stops every candidate left, so the journal shows the list in order.
Bytes StopAll() {
    return Cmd(160, 3, 0, 0, F(0.0f));
}

struct MacroObject : sonk_test::FakeSound {
    MacroObject(sonk_test::Journal* j, const char* n) : FakeSound(j, n) {}
    bool GetMacroFacts(sonk::MacroFacts* out) const override {
        *out = facts;
        return true;
    }
    i32 SetMacroVolume(f32 t, f32 f) override { return Log("SetMacroVolume(%g,%g)", t, f); }
    void SetMacroValue(i32 w, f32 v) override { Log("SetMacroValue(%d,%g)", w, v); }
    sonk::MacroFacts facts;
    Bytes record;
};

// The object lists the macros gather from.
struct MacroWorld : sonk_test::FakeObjects {
    void VisitObjects(sonk::ObjectManagerKind kind, sonk::ObjectVisitor& v) override {
        for (MacroObject* o : kind == sonk::kManagerSound ? soundList : musicList)
            v.Visit(o);
    }
    std::vector<MacroObject*> soundList, musicList;
};

Bytes BankImage(u16 id) {
    SoundBankWriter w(SoundBankWriter::Kind::Sound, id);
    return w.build();
}

class SoundMacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonk::SetInitialized(true);
        bankImages[0] = BankImage(1);
        bankImages[1] = BankImage(2);
        for (int i = 0; i < 2; ++i) {
            banks[i].data = bankImages[i].data();
            banks[i].kind = 1;
        }
    }
    void TearDown() override {
        sonk::ReleaseMacroManager();
        sonk::ReleaseConfigManager();
        sonk::SetInitialized(false);
    }

    // Macro 1 is the program; record 0 stands for no macro.
    void Start(const Bytes& program, u32 capacity = 16) {
        SoundConfigWriter w;
        w.addMacro({});
        w.addMacro(program);
        file = w.build();
        ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
        ASSERT_EQ(sonk::CreateMacroManager(capacity), 0);
    }

    // The configuration's text form: the first macro line is macro 1.
    void StartText(const std::string& text) {
        SoundConfigWriter w;
        std::string error;
        ASSERT_TRUE(w.parseText(text, &error)) << error;
        file = w.build();
        ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
        ASSERT_EQ(sonk::CreateMacroManager(16), 0);
    }

    // A sound of bank 1 or 2 whose start macro is macro.
    void MakeSound(MacroObject& o, u16 bank, u16 id, u8 category, u8 macro = 0, u8 byteC = 0) {
        kivo::tools::SoundRecordSpec spec;
        spec.id = id;
        spec.category = category;
        spec.macro0 = macro;
        spec.byteC = byteC;
        Attach(o, 1, bank, SoundBankWriter::soundRecord(spec));
    }
    void MakeMusic(MacroObject& o, u16 bank, u16 id) {
        kivo::tools::MusicRecordSpec spec;
        spec.id = id;
        Attach(o, 3, bank, SoundBankWriter::musicRecord(spec));
    }
    // A playing object of the type with the record.
    void Attach(MacroObject& o, i32 type, u16 bank, Bytes record) {
        o.record = std::move(record);
        o.facts.type = type;
        o.facts.state = 2;
        o.facts.record = sonk::DataRecord(o.record.data(), static_cast<u32>(o.record.size()));
        o.facts.bank = &banks[bank - 1];
    }

    sonk_test::ScopedEngineHeap heap;
    MacroWorld world;
    Bytes bankImages[2];
    sonk::BankObject banks[2];
    Bytes file;
};

TEST_F(SoundMacroTest, AtMostTwoInstancesStopsTheLastGatheredWhenAThirdStarts) {
    StartText("macro 18 0 1 0 0 0 | 160 3 2 1 0 0.1 | 1\n");
    ASSERT_EQ(sonk::GetConfigManager()->View().MacroCommands(1).U8(2), 18);
    MacroObject a(&world.journal, "a"), b(&world.journal, "b"), other(&world.journal, "other"),
        third(&world.journal, "third");
    MakeSound(a, 1, 7, 1);
    MakeSound(b, 1, 7, 1);
    MakeSound(other, 1, 8, 1);
    MakeSound(third, 1, 7, 1, 1);
    world.soundList = {&a, &other};
    EXPECT_EQ(sonk::RunSoundMacro(&third, sonk::kMacroStart), 0);
    EXPECT_TRUE(world.journal.Take().empty()); // one other instance only
    world.soundList = {&a, &b, &other};
    EXPECT_EQ(sonk::RunSoundMacro(&third, sonk::kMacroStart), 0);
    EXPECT_EQ(world.journal.Take(), Lines{"b.Stop(-1,0.1)"});
    // The list went back for the next run.
    EXPECT_EQ(sonk::GetMacroManager()->GetIdleCount(), 1);
}

TEST(SoundMacroText, AMacroLineNeedsNumbers) {
    SoundConfigWriter w;
    std::string error;
    EXPECT_FALSE(w.parseText("macro 18 0 1 0 0 x\n", &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(w.parseText("macro | 1\n", &error));
}

TEST_F(SoundMacroTest, QuietestSelectorRefusesAQuieterNewcomerAndStopsNothing) {
    Start(Program({Cmd(160, 3, 1, 2, F(0.0f))}));
    MacroObject a(&world.journal, "a"), b(&world.journal, "b"), c(&world.journal, "c"), r(&world.journal, "r");
    MakeSound(a, 1, 1, 1);
    MakeSound(b, 1, 2, 1);
    MakeSound(c, 1, 3, 1);
    MakeSound(r, 1, 4, 1, 1);
    a.facts.volume = 0.3f;
    b.facts.volume = 0.6f;
    c.facts.volume = 0.3f;
    world.soundList = {&a, &b, &c}; // gathered as c, b, a: c is the earliest of the two quietest
    r.facts.volume = 0.2f;
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), sonk::kMacroRefused);
    EXPECT_TRUE(world.journal.Take().empty());
    r.facts.volume = 0.4f;
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 0);
    EXPECT_EQ(world.journal.Take(), Lines{"c.Stop(-1,0)"});
}

TEST_F(SoundMacroTest, FarthestSelectorStopsTheFarthestOrRefusesAFartherNewcomer) {
    Start(Program({Cmd(160, 3, 1, 3, F(0.5f))}));
    MacroObject a(&world.journal, "a"), b(&world.journal, "b"), r(&world.journal, "r");
    MakeSound(a, 1, 1, 1);
    MakeSound(b, 1, 2, 1);
    MakeSound(r, 1, 4, 1, 1);
    a.facts.distance = 9.0f;
    b.facts.distance = 2.0f;
    world.soundList = {&a, &b};
    r.facts.distance = 5.0f;
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 0);
    EXPECT_EQ(world.journal.Take(), Lines{"a.Stop(-1,0.5)"});
    r.facts.distance = 10.0f;
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), sonk::kMacroRefused);
    EXPECT_TRUE(world.journal.Take().empty());
}

TEST_F(SoundMacroTest, ZeroLengthOrOverlongCommandsEndTheMacro) {
    Bytes zero = Cmd(161);
    zero[1] = 0;
    zero[3] = 0;
    Bytes overlong = Cmd(161);
    overlong[3] = 200;
    struct Case {
        const char* name;
        Bytes program;
        i32 result;
    } cases[] = {
        {"refusal", Program({Cmd(161)}), 4},
        {"zero length first", Program({zero, Cmd(161)}), 0},
        {"overlong", Program({overlong}), 0},
        {"end first", Program({Cmd(1), Cmd(161)}), 0},
        {"unknown opcode skipped", Program({Cmd(99), Cmd(161)}), 4},
    };
    MacroObject r(&world.journal, "r");
    MakeSound(r, 1, 4, 1, 1);
    for (const Case& c : cases) {
        Start(c.program);
        EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), c.result) << c.name;
        sonk::ReleaseMacroManager();
        sonk::ReleaseConfigManager();
    }
}

TEST_F(SoundMacroTest, NothingRunsForMacroZeroAnIndexBeyondTheChunkOrWithoutAManager) {
    MacroObject r(&world.journal, "r");
    MakeSound(r, 1, 4, 1, 1);
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 0); // no manager
    Start(Program({Cmd(161)}));
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 4);
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStop), 0); // its stop macro is 0
    MakeSound(r, 1, 4, 1, 2);
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 0); // only records 0 and 1 exist
    r.facts.record = {};
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 0);
}

TEST_F(SoundMacroTest, ControlOpcodeTwoEndsByWhetherTheLastActionRan) {
    struct Case {
        const char* name;
        Bytes program;
        Lines journal;
    } cases[] = {
        {"after a failed action, control 1 goes on",
         Program({Cmd(164, 0, 5, 0, F(0.5f)), Cmd(2, 1), Cmd(164, 0, 0, 0, F(0.25f))}),
         {"r.SetMacroVolume(0.25,0)"}},
        {"after a run action, control 1 ends",
         Program({Cmd(164, 0, 0, 0, F(0.5f)), Cmd(2, 1), Cmd(164, 0, 0, 0, F(0.25f))}),
         {"r.SetMacroVolume(0.5,0)"}},
        {"after a failed action, control 2 ends", Program({Cmd(164, 0, 5), Cmd(2, 2), Cmd(164, 0, 0)}), {}},
        {"control 0 ends", Program({Cmd(2, 0), Cmd(164, 0, 0)}), {}},
        {"control 3 goes on", Program({Cmd(2, 3), Cmd(164, 0, 0)}), {"r.SetMacroVolume(0,0)"}},
        // Pausing with a selector other than 0 pauses nothing but counts as run.
        {"a pause that acts on nothing has run", Program({Cmd(170, 0, 0, 1), Cmd(2, 1), Cmd(164, 0, 0)}), {}},
    };
    MacroObject r(&world.journal, "r");
    MakeSound(r, 1, 4, 1, 1);
    for (const Case& c : cases) {
        Start(c.program);
        sonk::RunSoundMacro(&r, sonk::kMacroStart);
        EXPECT_EQ(world.journal.Take(), c.journal) << c.name;
        sonk::ReleaseMacroManager();
        sonk::ReleaseConfigManager();
    }
}

TEST_F(SoundMacroTest, GatheringTakesPlayingAndHeldObjectsWithDataInReverseOrderUpToItsRoom) {
    MacroObject s1(&world.journal, "s1"), s2(&world.journal, "s2"), held(&world.journal, "held"),
        stopping(&world.journal, "stopping"), prepared(&world.journal, "prepared"), empty(&world.journal, "empty"),
        m(&world.journal, "m"), r(&world.journal, "r");
    for (MacroObject* o : {&s1, &s2, &held, &stopping, &prepared, &empty})
        MakeSound(*o, 1, 1, 1);
    MakeMusic(m, 2, 1);
    MakeSound(r, 1, 4, 1, 1);
    held.facts.state = 4;
    stopping.facts.state = 6;
    prepared.facts.state = 1;
    empty.facts.record = {};
    world.soundList = {&s1, &stopping, &r, &s2, &prepared, &held, &empty};
    world.musicList = {&m};
    Start(Program({StopAll()}));
    sonk::RunSoundMacro(&r, sonk::kMacroStart);
    EXPECT_EQ(world.journal.Take(), (Lines{"m.Stop(-1,0)", "held.Stop(-1,0)", "s2.Stop(-1,0)", "s1.Stop(-1,0)"}));
    sonk::ReleaseMacroManager();
    sonk::ReleaseConfigManager();
    // Room for two: the first two gathered stay.
    Start(Program({StopAll()}), 2);
    sonk::RunSoundMacro(&r, sonk::kMacroStart);
    EXPECT_EQ(world.journal.Take(), (Lines{"s2.Stop(-1,0)", "s1.Stop(-1,0)"}));
}

TEST_F(SoundMacroTest, FiltersKeepTheCandidatesTheirComparisonPasses) {
    MacroObject a(&world.journal, "a"), b(&world.journal, "b"), m(&world.journal, "m"), r(&world.journal, "r");
    MakeSound(a, 1, 1, 1, 0, 3);
    MakeSound(b, 1, 2, 2, 1, 4);
    MakeMusic(m, 2, 5);
    MakeSound(r, 1, 1, 1, 1, 3);
    a.facts.volume = 0.2f, b.facts.volume = 0.6f, m.facts.volume = 0.4f, r.facts.volume = 0.5f;
    a.facts.elapsed = 1.0f, b.facts.elapsed = 3.0f;
    a.facts.pan[0] = -0.95f, b.facts.pan[0] = 0.5f, m.facts.pan[0] = 0.95f, r.facts.pan[0] = 0.8f;
    a.facts.userValue = 10, b.facts.userValue = 20, r.facts.userValue = 15;
    world.soundList = {&a, &b};
    world.musicList = {&m}; // gathered as m, b, a
    struct Case {
        const char* name;
        Bytes filter;
        Lines left;
    } cases[] = {
        {"category equal", Cmd(17, 0, 0, 0, 1), {"a"}},
        {"category as the running object", Cmd(17, 0, 1, 0, 0), {"a"}},
        {"same sound", Cmd(18, 0, 1, 0, 0), {"a"}},
        {"sound id above", Cmd(18, 2, 0, 0, (1u << 16) | 1u), {"m", "b"}},
        {"sound id difference read unsigned", Cmd(18, 4, 1, 0, 0xFFFFFFFFu), {"m", "b", "a"}},
        {"byte C", Cmd(19, 0, 0, 0, 4), {"b"}},
        {"macro index of the trigger", Cmd(20, 0, 0, 0, 1), {"b"}},
        {"bank id", Cmd(21, 0, 0, 0, 2), {"m"}},
        {"played longer than 2 s", Cmd(22, 2, 0, 0, F(2.0f)), {"b"}},
        {"quieter than 0.5", Cmd(23, 4, 0, 0, F(0.5f)), {"m", "a"}},
        {"at least as loud as the running one", Cmd(23, 5, 1, 0, F(0.0f)), {"b"}},
        {"inside an arc", Cmd(24, 0, 0, 0, F(0.4f), 0.2f), {"b"}},
        {"inside an arc across 1", Cmd(24, 0, 0, 0, F(0.9f), 0.2f), {"m", "a"}},
        {"outside an arc across 1", Cmd(24, 1, 0, 0, F(0.9f), 0.2f), {"b"}},
        {"arc from the running pan", Cmd(24, 0, 1, 0, F(0.1f), 0.2f), {"m", "a"}},
        {"arc with another operator", Cmd(24, 3, 0, 0, F(0.9f), 0.2f), {"m", "b", "a"}},
        {"music only", Cmd(25), {"m"}},
        {"user value", Cmd(27, 0, 0, 0, 20), {"b"}},
        {"user value above the running one's", Cmd(27, 4, 1, 0, 0), {"b"}},
        {"operator 6 empties the list", Cmd(17, 6, 0, 0, 1), {}},
        {"mode 2 changes nothing", Cmd(17, 0, 2, 0, 9), {"m", "b", "a"}},
    };
    for (const Case& c : cases) {
        Start(Program({c.filter, StopAll()}));
        sonk::RunSoundMacro(&r, sonk::kMacroStart);
        Lines left;
        for (const std::string& line : world.journal.Take())
            left.push_back(line.substr(0, line.find('.')));
        EXPECT_EQ(left, c.left) << c.name;
        sonk::ReleaseMacroManager();
        sonk::ReleaseConfigManager();
    }
}

TEST_F(SoundMacroTest, MusicPositionFilterComparesBarBeatAndTickOfPlayingMusic) {
    MacroObject early(&world.journal, "early"), late(&world.journal, "late"), still(&world.journal, "still"),
        sound(&world.journal, "sound"), r(&world.journal, "r");
    MakeMusic(early, 2, 1);
    MakeMusic(late, 2, 2);
    MakeMusic(still, 2, 3);
    MakeSound(sound, 1, 1, 1);
    kivo::tools::MusicRecordSpec spec;
    spec.id = 4;
    spec.macros = {1, 0, 0};
    Attach(r, 3, 2, SoundBankWriter::musicRecord(spec));
    r.facts.bar = 2, r.facts.beat = 1, r.facts.tick = 5;
    early.facts.bar = -1, early.facts.beat = 3;
    late.facts.bar = 2, late.facts.beat = 1, late.facts.tick = 6;
    still.facts.bar = 9, still.facts.playState = 1;
    world.soundList = {&sound};
    world.musicList = {&early, &late, &still};
    Start(Program({Cmd(26, 2), StopAll()}));
    sonk::RunSoundMacro(&r, sonk::kMacroStart);
    EXPECT_EQ(world.journal.Take(), Lines{"late.Stop(-1,0)"});
    sonk::ReleaseMacroManager();
    sonk::ReleaseConfigManager();
    Start(Program({Cmd(26, 4), StopAll()}));
    sonk::RunSoundMacro(&r, sonk::kMacroStart);
    EXPECT_EQ(world.journal.Take(), Lines{"early.Stop(-1,0)"});
}

TEST_F(SoundMacroTest, ActionsRunWhenTheirCountConditionHolds) {
    MacroObject a(&world.journal, "a"), b(&world.journal, "b"), r(&world.journal, "r");
    MakeSound(a, 1, 1, 1);
    MakeSound(b, 1, 2, 1);
    MakeSound(r, 1, 4, 1, 1);
    world.soundList = {&a, &b};
    const u64 half = F(0.5f);
    struct Case {
        const char* name;
        Bytes action;
        Lines journal;
        i32 result;
    } cases[] = {
        {"stop every candidate", Cmd(160, 0, 2, 0, half), {"b.Stop(-1,0.5)", "a.Stop(-1,0.5)"}, 0},
        {"stop the first", Cmd(160, 2, 1, 1, half), {"b.Stop(-1,0.5)"}, 0},
        {"unknown selector", Cmd(160, 0, 2, 7, half), {}, 0},
        {"count condition fails", Cmd(160, 2, 2, 0, half), {}, 0},
        {"refuse", Cmd(161, 1, 0), {}, 4},
        {"category master volume", Cmd(162, 3, 0, 5, half, 0.2f), {"category5.SetLayerVolume(-1,0.5,0.2)"}, 0},
        {"candidates' macro volume",
         Cmd(163, 3, 0, 0, half, 0.2f),
         {"b.SetMacroVolume(0.5,0.2)", "a.SetMacroVolume(0.5,0.2)"},
         0},
        {"own macro volume", Cmd(164, 3, 0, 0, half, 0.2f), {"r.SetMacroVolume(0.5,0.2)"}, 0},
        {"first value, count at least 1, version 1",
         Cmd(165, 3, 1, 0, half, 0.2f, 0, 1),
         {"r.SetMacroValue(0,1.2)"},
         0},
        {"first value, count above 1, version 0", Cmd(165, 2, 1, 0, half, 0.2f), {"r.SetMacroValue(0,0.5)"}, 0},
        {"first value, count equal", Cmd(165, 0, 2, 0, half, 0.2f), {"r.SetMacroValue(0,0.5)"}, 0},
        {"second value, count not 0", Cmd(166, 1, 0, 0, half, 0.2f), {"r.SetMacroValue(1,1.2)"}, 0},
        {"category second level", Cmd(167, 3, 0, 5, half, 0.2f), {"category5.SetSecondLevel(0.5,0.2)"}, 0},
        {"category pause", Cmd(168, 3, 0, 5, half), {"category5.PauseTree(0.5)"}, 0},
        {"category resume", Cmd(169, 3, 0, 5, half), {"category5.ResumeTree(0.5)"}, 0},
        {"unknown category", Cmd(169, 3, 0, 6, half), {}, 0},
        {"pause candidates", Cmd(170, 3, 0, 0, half), {"b.Pause(-1,0.5)", "a.Pause(-1,0.5)"}, 0},
        {"resume candidates", Cmd(171, 3, 0, 0, half), {"b.Resume(-1,0.5)", "a.Resume(-1,0.5)"}, 0},
        {"category layer", Cmd(172, 3, 0, 5, half, 0.2f, 1), {"category5.SetLayerVolume(1,0.5,0.2)"}, 0},
        {"operator 6 never runs", Cmd(161, 6, 0), {}, 0},
    };
    for (const Case& c : cases) {
        Start(c.action);
        EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), c.result) << c.name;
        EXPECT_EQ(world.journal.Take(), c.journal) << c.name;
        sonk::ReleaseMacroManager();
        sonk::ReleaseConfigManager();
    }
}

// An object that runs its stop macro before it changes state, as sound objects do.
struct SelfStopping : MacroObject {
    using MacroObject::MacroObject;
    i32 Stop(i32 c, f32 f) override {
        Log("Stop(%d,%g)", c, f);
        return sonk::RunSoundMacro(this, sonk::kMacroStop);
    }
};

TEST_F(SoundMacroTest, StopMacrosThatStopEachOtherEndAfterEightNestedRuns) {
    Start(Program({StopAll()}));
    SelfStopping a(&world.journal, "a"), b(&world.journal, "b");
    kivo::tools::SoundRecordSpec spec;
    spec.macro1 = 1;
    Attach(a, 1, 1, SoundBankWriter::soundRecord(spec));
    Attach(b, 1, 1, SoundBankWriter::soundRecord(spec));
    world.soundList = {&a, &b};
    EXPECT_EQ(sonk::RunSoundMacro(&a, sonk::kMacroStop), 0);
    EXPECT_EQ(world.journal.Take(), (Lines{"b.Stop(-1,0)", "a.Stop(-1,0)", "b.Stop(-1,0)", "a.Stop(-1,0)",
                                           "b.Stop(-1,0)", "a.Stop(-1,0)", "b.Stop(-1,0)", "a.Stop(-1,0)"}));
    EXPECT_EQ(sonk::GetMacroManager()->GetIdleCount(), 8);
}

TEST_F(SoundMacroTest, ManagerKeepsAtMostThirtyTwoIdleListsAndAnswersMinusOneWithoutOne) {
    ASSERT_EQ(sonk::CreateMacroManager(0), -1);
    Start(Program({Cmd(161)}), 4);
    EXPECT_EQ(sonk::CreateMacroManager(8), 0);
    sonk::SharedRef<sonk::MacroManager> manager = sonk::GetMacroManager();
    EXPECT_EQ(manager->GetCapacity(), 4u);
    std::vector<sonk::MacroCandidateList*> lists;
    for (int i = 0; i < 33; ++i)
        lists.push_back(manager->TakeList());
    for (sonk::MacroCandidateList* l : lists)
        manager->GiveBack(l);
    EXPECT_EQ(manager->GetIdleCount(), sonk::MacroManager::kMaxIdleLists);
    for (int i = 0; i < 32; ++i)
        lists[i] = manager->TakeList();
    MacroObject r(&world.journal, "r");
    MakeSound(r, 1, 4, 1, 1);
    sonk_test::TrackingHeap::Get().failAfter = 0;
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), -1);
    sonk_test::TrackingHeap::Get().failAfter = -1;
    for (int i = 0; i < 32; ++i)
        manager->GiveBack(lists[i]);
    EXPECT_EQ(sonk::RunSoundMacro(&r, sonk::kMacroStart), 4);
}

} // namespace
