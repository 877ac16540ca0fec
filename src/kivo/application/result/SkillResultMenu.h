#pragma once
// The last result window of the experience stage: one row for each unit that learned something
// in the battle, showing two of its learned entries and two of its new arts at a time and paging
// through the rest.
#include <vector>

#include "common/Types.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Application::BattleResult {

class SkillResultMenu final : public Framework::MenuWindowWrap, public IBattleResultWindow {
public:
    static constexpr const char* LayoutName = "mn_bt_result_skill";
    static constexpr u32 FramePane = 2, ListPane = 10;
    // A row's panes: the body, name and level; the two learned and the two art parts.
    static constexpr u32 RowBodyPane = 20, RowNamePane = 21, RowLevelPane = 22;
    static constexpr u32 LearnedParts[2] = {40, 41};
    static constexpr u32 ArtParts[2] = {42, 43};
    // A part's name text and its level text.
    static constexpr u32 PartNameOffset = 10, PartLevelOffset = 20;
    // Learned ids up to this are ability slots shown with their level.
    static constexpr u32 SlotIds = 21;
    enum : i32 { FadingIn = 1, Rows = 2, Animating = 3, Paging = 5, Finished = 6 };

    struct Row {
        i32 learned[2] = {0, 1};
        i32 arts[2] = {0, 1};
        i32 drawnLearned[2] = {-2, -2};
        i32 drawnArts[2] = {-2, -2};
        i32 stagger = 0;
        i32 state = 0;
        i32 countdown = 0;
        i32 page = -1;
        const UnitResultRecord* unit = nullptr;
        u8 visible = 0;
    };

    static SkillResultMenu* Make(BattleResultManager& manager);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    bool HasContent() const override { return manager != nullptr && manager->learnedSkill != 0; }
    bool IsDone() const override { return done != 0; }
    void OpenResult() override;
    void HideResult() override;
    void PassInput(const Framework::MenuInputState& input) override;

    void onCreate(BattleResultManager* owner);
    void onOpen();
    void onUpdate();
    void onClosed() {
        SetActive(false);
        done = 1;
    }
    void onDestroy() {}
    void BuildRows();

    // Moves a shown index on by 2 through a list of `length`: a first index past the end starts
    // again at 0, a second at 1.
    static i32 PageIndex(i32 index, i32 length, bool first);

    BattleResultManager* manager = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuListTable* table = nullptr;
    std::vector<Row> rows;
    i32 state = 0;
    i32 frames = 0;
    i32 page = -1;
    u8 done = 0;
    u8 skip = 0;
    u8 fast = 0;

private:
    void StepRow(i32 index);
    void DrawEntries(i32 index);
    Framework::MenuDrawObject* Part(i32 row, u32 id) const;
    ks::lyt::PaneBase* PartPane(i32 row, u32 id) const;
};

} // namespace Kivo::Application::BattleResult
