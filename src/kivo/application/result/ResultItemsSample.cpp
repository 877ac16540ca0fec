#include "kivo/application/result/ResultItemsSample.h"

#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/result/ItemResultMenu.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

namespace {

// The sample magic "Spark" and the item the boost row buys (row 0: item 4 for 500 points).
constexpr u16 SampleMagic = 1004, SampleItem = 4;
constexpr u8 MagicCategory = 34;
// The drop item window turns its page by itself after this many frames.
constexpr i32 DropAutoFrames = 60;

enum class Step { Idle, DropWindow, ItemWindow, BoostWindow, Finished };

Step g_step = Step::Idle;
BattleResultManager* g_manager = nullptr;
ItemResultMenu* g_window = nullptr;
ItemResultMenu* g_made[2] = {};
DropItemMenuData g_drop;

void Show(ItemResultMenu* w, const char* what, int frame) {
    g_window = w;
    g_made[g_made[0] == nullptr ? 0 : 1] = w;
    if (w == nullptr) {
        nn::diag::LogVerbose(0, "kivo: result sample: no %s", what);
        g_step = Step::Finished;
        return;
    }
    w->OpenResult();
    nn::diag::LogVerbose(0, "kivo: result sample: frame %d the %s opens with %d items on %d pages", frame, what,
                         int(w->itemCount), int(w->pageCount));
}

} // namespace

void OpenResultItemsSample() {
    if (DropItemMenu::Create() == nullptr) return;
    g_drop = DropItemMenuData{};
    g_drop.count = 2;
    g_drop.entries[0] = {SampleMagic, 1, MagicCategory};
    g_drop.entries[1] = {SampleItem, 1, 0};
    g_drop.autoFrames = DropAutoFrames;
    DropItemMenu::ShowList(g_drop);
    g_step = Step::DropWindow;
    nn::diag::LogVerbose(0, "kivo: result sample: the drop item window opens with magic %u and item %u",
                         unsigned(SampleMagic), unsigned(SampleItem));
}

void StepResultItemsSample(int frame) {
    const Framework::MenuInputState* input = Framework::GetMenuInputState();
    if (g_window != nullptr && input != nullptr) g_window->PassInput(*input);
    switch (g_step) {
    case Step::DropWindow:
        if (DropItemMenu::IsDone() == 0) return;
        // The records the result computation leaves: the magic among the battle's items, and
        // one boost item bought with the pool; nobody learned a skill.
        g_manager = Framework::NewMenuWindow<BattleResultManager>();
        if (g_manager == nullptr) {
            g_step = Step::Finished;
            return;
        }
        g_manager->items[0] = {SampleMagic, 1, 0};
        g_manager->itemCount = 1;
        g_manager->boostItems.push_back({SampleItem, 1});
        g_manager->learnedSkill = 0;
        Show(MakeResultWindow<DropItemResultMenu>(*g_manager), "result item window", frame);
        g_step = Step::ItemWindow;
        return;
    case Step::ItemWindow:
        if (!g_window->IsDone()) return;
        Show(MakeResultWindow<ExpBoostItemResultMenu>(*g_manager), "boost window", frame);
        if (g_step != Step::Finished) g_step = Step::BoostWindow;
        return;
    case Step::BoostWindow:
        if (!g_window->IsDone()) return;
        nn::diag::LogVerbose(0, "kivo: result sample: frame %d the boost window is done on its last page (%s)", frame,
                             g_window->lastPageStays != 0 ? "it stays" : "it closed");
        g_step = Step::Finished;
        return;
    default:
        return;
    }
}

void EndResultItemsSample() {
    g_window = nullptr;
    for (ItemResultMenu*& w : g_made) {
        if (w != nullptr) Framework::MenuWindow::Destroy(w);
        w = nullptr;
    }
    if (g_manager != nullptr) Framework::MenuWindow::Destroy(g_manager);
    g_manager = nullptr;
    g_step = Step::Idle;
}

} // namespace Kivo::Application::BattleResult
