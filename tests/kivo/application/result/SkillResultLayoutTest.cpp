// The skill window over the sample content's layout "mn_bt_result_skill": an entry part's fade-in
// flashes its three effects, and they are clear again once the fade-in has ended.
#include "../menu/SampleLayoutTestSupport.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/result/SkillResultMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"

namespace {

using namespace Kivo::Application;
using BattleResult::SkillResultMenu;
namespace Fw = Kivo::Framework;

class SkillResultLayoutTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({{SkillResultMenu::LayoutName, "bt_result_skill.txt"}});
        Fw::InitMenuSystem();
    }
    void TearDown() override {
        if (skill != nullptr) Fw::MenuWindow::Destroy(skill);
        Fw::ShutdownMenuSystem();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }
    static f32 Alpha(ks::lyt::PaneBase* p) { return p->getParam()->animColor[3]; }

    SkillResultMenu* skill = nullptr;
};

TEST_F(SkillResultLayoutTest, AnEntryPartsFadeInLeavesItsEffectsClear) {
    skill = Fw::NewMenuWindow<SkillResultMenu>();
    ASSERT_NE(skill, nullptr);
    Fw::MenuWindowArg create;
    create.head = Fw::WindowMsgId::Create;
    skill->Open(0, &create);
    ks::lyt::Instance* instance = skill->GetLayoutInstance();
    ASSERT_NE(instance, nullptr);
    for (const char* partName : {"result_skill_part_40", "result_skill_part_43"}) {
        SCOPED_TRACE(partName);
        ks::lyt::PaneBase* part = FindPaneByName(instance->getRootPane(), partName);
        ASSERT_NE(part, nullptr);
        std::vector<ks::lyt::PaneBase*> effects;
        for (const char* name : {"img_eff_radial_01", "img_eff_square_01", "img_eff_square_02"}) {
            effects.push_back(FindPaneByName(part, name));
            ASSERT_NE(effects.back(), nullptr) << name;
            SetPaneHidden(effects.back(), false);
        }
        // The window's own play step on the part's draw object.
        Fw::MenuDrawObject* object = FindByPane(skill->drawObjects, part);
        ASSERT_FALSE(object->IsDummy());
        SetShown(object, true);
        PlayPaneAnim(object, "FadeIn");
        std::vector<f32> brightest(effects.size(), 0.0f);
        int frames = 0;
        for (; frames < 30 && IsPaneAnimPlaying(object, "FadeIn"); ++frames) {
            instance->update(1.0f);
            for (size_t i = 0; i < effects.size(); ++i)
                brightest[i] = std::max(brightest[i], Alpha(effects[i]));
        }
        EXPECT_LT(frames, 30) << "the fade-in ends";
        EXPECT_FLOAT_EQ(Alpha(part), 1.0f) << "the part stays shown";
        for (size_t i = 0; i < effects.size(); ++i) {
            EXPECT_GT(brightest[i], 0.5f) << "effect " << i << " flashes";
            EXPECT_FLOAT_EQ(Alpha(effects[i]), 0.0f) << "effect " << i << " is clear after the fade-in";
        }
    }
}

} // namespace
