#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/event/TextLabel.h"
#include "kivo/framework/SoundData.h"
#include "kivo/framework/SoundManager.h"

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

namespace {

// Voice maps with a normal and an alternate cue for each key; the alternate cue is the normal
// one plus 100, so a result tells which map answered.
class TextLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_ = new Fw::SoundManager(400, &save_);
        manager_->saveData = &save_; // the options are read from here whether or not it registered
        Fw::g_soundManager = manager_;
        records_.reserve(32);
        const std::vector<std::pair<std::string, int>> keys = {
            {"SCENARIO_C4_012", 1}, {"SCENARIO_C2_003", 2}, {"HERO_HELLO", 3},     {"GUARD_LINE_01", 4},
            {"ABCDEFGHIJKLM", 5},   {"SHORT", 6},           {"DLG_DISMISS_02", 7}, {"SYSTEM_DIALOGUE_9", 8},
            {"EVT_PLAIN_LABEL", 9}, {"SCENARIO_X", 10},
        };
        for (const auto& [key, cue] : keys) {
            records_.push_back({0, cue, 0});
            manager_->voiceMaps[Fw::SoundManager::ParamVoice1][key] = &records_.back();
            records_.push_back({0, cue + 100, 0});
            manager_->voiceMaps[Fw::SoundManager::ParamVoice2][key] = &records_.back();
        }
    }
    void TearDown() override {
        Fw::g_soundManager = nullptr;
        delete manager_;
    }
    void SetVoiceSetting(u8 v) { save_.options.bytes[Fw::SoundOptionVoiceSetting] = v; }

    SystemSaveData save_;
    Fw::SoundManager* manager_ = nullptr;
    std::vector<Fw::SoundVoiceRecord> records_;
};

TEST_F(TextLabelTest, EachRuleFindsItsPartOfTheLabel) {
    SetVoiceSetting(0);
    // Variant 0 and variant 1 (with the voice setting off, the dialogue prefixes stay normal).
    struct Case {
        const char* label;
        u16 normal, alternate;
        const char* why;
    } cases[] = {
        {"EV_SCENARIO_C4SUB_012_TEXT", 1, 101, "C4SUB scenes use the C4 voices, without the final _TEXT"},
        {"EV_SCENARIO_C2_003_TEXT", 2, 102, "a scenario label up to its last _TEXT"},
        {"SCENARIO_C2_003_TEXT_TEXT", 0, 0, "only the last _TEXT is cut: SCENARIO_C2_003_TEXT is no key"},
        {"SCENARIO_X", 10, 110, "no _TEXT at the end: rule 1 is skipped and the whole label is found"},
        {"D_DIALOGUE_HERO_HELLO_DIALOGUE", 3, 103, "between the dialogue markers"},
        {"X_SPEECH_ABCDEFGHIJKLMNOP", 5, 105, "thirteen characters after SPEECH_"},
        {"SPEECH_SHORT", 6, 106, "fewer than thirteen: what remains"},
        {"Q_DLG_DISMISS_02_TEXT", 7, 7, "a dialogue prefix up to _TEXT"},
        {"SYSTEM_DIALOGUE_9_TEXT", 8, 8, "the system dialogue prefix"},
        {"EVT_PLAIN_LABEL", 9, 109, "the whole label"},
        {"EVT_UNKNOWN", 0, 0, "no rule finds it"},
        {"", 0, 0, "an empty label"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTextLabel(c.label, 0), c.normal) << c.label << ": " << c.why;
        EXPECT_EQ(ParseTextLabel(c.label, 1), c.alternate) << c.label << " (variant 1): " << c.why;
    }
    EXPECT_EQ(ParseTextLabel(nullptr, 0), 0);
}

TEST_F(TextLabelTest, TheVariantPicksTheMapButTheDialoguePrefixesFollowTheVoiceSetting) {
    SetVoiceSetting(0);
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 0), 9);
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 1), 109);
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 2), 9) << "2 and above follow the setting";
    EXPECT_EQ(ParseTextLabel("Q_DLG_DISMISS_02_TEXT", 1), 7) << "variant 1, setting off: the normal map";
    SetVoiceSetting(1);
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 0), 9);
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 255), 109);
    EXPECT_EQ(ParseTextLabel("Q_DLG_DISMISS_02_TEXT", 0), 107) << "variant 0, setting on: the alternate map";
}

TEST_F(TextLabelTest, WithoutASoundManagerNoLabelHasAVoice) {
    Fw::g_soundManager = nullptr;
    EXPECT_EQ(ParseTextLabel("EVT_PLAIN_LABEL", 0), 0);
    EXPECT_EQ(ParseTextLabel("Q_DLG_DISMISS_02_TEXT", 0), 0);
    Fw::g_soundManager = manager_;
}

} // namespace
