#include "kivo/application/result/SkillResultMenu.h"

#include "kivo/application/result/ExpResultMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/unit/WeaponArts.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

using Framework::MenuDrawObject;
using Framework::MenuWindow;

namespace {

constexpr const char* EffectPanes[] = {"img_eff_radial_01", "img_eff_square_01", "img_eff_square_02"};

} // namespace

SkillResultMenu* SkillResultMenu::Make(BattleResultManager& owner) {
    return MakeResultWindow<SkillResultMenu>(owner);
}

u64 SkillResultMenu::Procedure(const Framework::WindowMsg& msg) {
    return RouteResultMsg(*this, msg);
}

void SkillResultMenu::PassInput(const Framework::MenuInputState& input) {
    if (IsResultSkipPress(input)) skip = 1;
}

i32 SkillResultMenu::PageIndex(i32 index, i32 length, bool first) {
    const i32 next = index + 2;
    if (next < length) return next;
    return first ? 0 : 1;
}

ks::lyt::PaneBase* SkillResultMenu::PartPane(i32 row, u32 id) const {
    return ResultRowPane(list, row, id);
}

MenuDrawObject* SkillResultMenu::Part(i32 row, u32 id) const {
    return ResultRowPart(drawObjects, list, row, id, &Framework::DummyDrawObject());
}

void SkillResultMenu::onCreate(BattleResultManager* owner) {
    manager = owner;
    LoadResultLayout(*this, LayoutName, "skill");
    frame = FindDrawObject(ResultPaneHash(FramePane));
    list = FindDrawObject(ResultPaneHash(ListPane));
    table = TakeResultListTable(list, false);
    AttachUnderRoot(this);
}

void SkillResultMenu::OpenResult() {
    Framework::OpenUnderMenuRoot(this);
}

void SkillResultMenu::HideResult() {
    MenuWindow::Hide(this, false);
}

void SkillResultMenu::BuildRows() {
    rows.clear();
    if (manager == nullptr) return;
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    const i32 count = std::clamp<i32>(manager->unitResultCount, 0, static_cast<i32>(ResultUnitCapacity));
    for (i32 i = 0; i < count; ++i) {
        const UnitResultRecord* r = manager->displayOrder[i];
        if (r == nullptr || (r->learned.empty() && r->arts.empty())) continue;
        Row row;
        row.unit = r;
        row.stagger = ResultTiming(28) * (static_cast<i32>(rows.size()) + 1);
        rows.push_back(row);
    }
    const i32 shown = ShowResultRows(list, table, static_cast<i32>(rows.size()));
    for (i32 i = 0; i < shown; ++i) {
        const UnitResultRecord* r = rows[static_cast<size_t>(i)].unit;
        lo->CopyItemChildFromTemplate(i, 0);
        Framework::SetDrawObjectText(Part(i, RowNamePane), ResultUnitName(*r).c_str());
        char text[16];
        std::snprintf(text, sizeof text, "Lv %d", r->levelAfter);
        Framework::SetDrawObjectText(Part(i, RowLevelPane), text);
        SetShown(Part(i, RowBodyPane), false);
        nn::diag::LogVerbose(1, "kivo: result skill window row %d: roster %d learned %d, arts %d", i, r->rosterIndex,
                             static_cast<i32>(r->learned.size()), static_cast<i32>(r->arts.size()));
    }
}

void SkillResultMenu::onOpen() {
    BuildRows();
    skip = 0;
    done = 0;
    fast = 0;
    page = -1;
    frames = 0;
    state = FadingIn;
    SetActive(true);
    PlayPaneAnim(frame, "MenuFadeIn");
}

void SkillResultMenu::DrawEntries(i32 index) {
    Row& row = rows[static_cast<size_t>(index)];
    const UnitResultRecord* r = row.unit;
    for (int k = 0; k < 2; ++k) {
        if (row.drawnLearned[k] != row.learned[k]) {
            row.drawnLearned[k] = row.learned[k];
            const i32 at = row.learned[k];
            MenuDrawObject* part = Part(index, LearnedParts[k]);
            const bool inside = at >= 0 && at < static_cast<i32>(r->learned.size());
            SetShown(part, inside);
            if (inside) {
                const LearnedEntry& e = r->learned[static_cast<size_t>(at)];
                const char* name = g_battleDataManager.GetAbilityName(static_cast<u16>(e.id));
                Framework::SetDrawObjectText(Part(index, LearnedParts[k] + PartNameOffset),
                                             name != nullptr && *name ? name : "?");
                char level[24] = " ";
                if (e.id >= 1 && e.id <= SlotIds && r->rosterIndex >= 0 &&
                    r->rosterIndex < static_cast<i32>(ArmyRosterSlots)) {
                    const i32 now = std::max<i32>(
                        1, GetUnitAbilitySlotLevel(g_army.roster[r->rosterIndex].param, static_cast<u16>(e.id)) & 0xFF);
                    const i32 before =
                        r->unit != nullptr
                            ? static_cast<i32>(GetUnitAbilitySlotLevel(r->unit->param, static_cast<u16>(e.id)) & 0xFF)
                            : 0;
                    std::snprintf(level, sizeof level, "Lv %d (+%d)", now, now - before);
                } else if (e.kind != 0) {
                    std::snprintf(level, sizeof level, "NEW");
                }
                Framework::SetDrawObjectText(Part(index, LearnedParts[k] + PartLevelOffset), level);
                nn::diag::LogVerbose(1, "kivo: result skill window row %d learned %u: \"%s\" %s", index, e.id,
                                     name != nullptr && *name ? name : "?", level);
            }
        }
        if (row.drawnArts[k] != row.arts[k]) {
            row.drawnArts[k] = row.arts[k];
            const i32 at = row.arts[k];
            MenuDrawObject* part = Part(index, ArtParts[k]);
            const bool inside = at >= 0 && at < static_cast<i32>(r->arts.size());
            SetShown(part, inside);
            if (inside) {
                const char* name =
                    g_battleDataManager.GetActionName(static_cast<u16>(r->arts[static_cast<size_t>(at)]));
                Framework::SetDrawObjectText(Part(index, ArtParts[k] + PartNameOffset),
                                             name != nullptr && *name ? name : "?");
                Framework::SetDrawObjectText(Part(index, ArtParts[k] + PartLevelOffset), " ");
            }
        }
    }
}

void SkillResultMenu::StepRow(i32 index) {
    Row& row = rows[static_cast<size_t>(index)];
    auto parts = [&](auto&& f) {
        for (int k = 0; k < 2; ++k) {
            if (row.arts[k] < static_cast<i32>(row.unit->arts.size())) f(ArtParts[k]);
            if (row.learned[k] < static_cast<i32>(row.unit->learned.size())) f(LearnedParts[k]);
        }
    };
    switch (row.state) {
    case 1:
        if (fast) row.stagger = 0;
        if (row.stagger > 0) {
            --row.stagger;
            break;
        }
        row.visible = 1;
        row.state = 2;
        SetShown(Part(index, RowBodyPane), true);
        DrawEntries(index);
        for (int k = 0; k < 2; ++k) {
            SetShown(Part(index, LearnedParts[k]), false);
            SetShown(Part(index, ArtParts[k]), false);
        }
        if (!fast) {
            PlayPaneAnim(Part(index, RowBodyPane), "UnitFadeIn");
            row.countdown = ResultTiming(26);
        } else {
            row.state = 4;
        }
        break;
    case 2:
        if (IsPaneAnimPlaying(Part(index, RowBodyPane), "UnitFadeIn")) break;
        if (row.countdown > 0 && --row.countdown > 0) break;
        row.state = 3;
        parts([&](u32 id) {
            SetShown(Part(index, id), true);
            for (const char* name : EffectPanes)
                SetPaneHidden(FindPaneByName(PartPane(index, id), name), false);
            PlayPaneAnim(Part(index, id), "FadeIn");
        });
        break;
    case 3: {
        bool playing = false;
        parts([&](u32 id) { playing = playing || IsPaneAnimPlaying(Part(index, id), "FadeIn"); });
        if (!playing) row.state = 4;
        break;
    }
    case 4:
        row.drawnLearned[0] = row.drawnLearned[1] = row.drawnArts[0] = row.drawnArts[1] = -2;
        DrawEntries(index);
        PlayPaneAnim(Part(index, RowBodyPane), "End");
        row.state = 5;
        break;
    case 5:
        if (page >= 0 && page != row.page) {
            row.page = page;
            const i32 learned = static_cast<i32>(row.unit->learned.size());
            const i32 arts = static_cast<i32>(row.unit->arts.size());
            row.learned[0] = PageIndex(row.learned[0], learned, true);
            row.learned[1] = PageIndex(row.learned[1], learned, false);
            row.arts[0] = PageIndex(row.arts[0], arts, true);
            row.arts[1] = PageIndex(row.arts[1], arts, false);
            DrawEntries(index);
        }
        break;
    default:
        break;
    }
}

void SkillResultMenu::onUpdate() {
    for (size_t i = 0; i < rows.size(); ++i)
        StepRow(static_cast<i32>(i));
    switch (state) {
    case FadingIn:
        if (IsPaneAnimPlaying(frame, "MenuFadeIn")) break;
        state = Rows;
        break;
    case Rows:
        if (table != nullptr && table->listWindow != nullptr) MenuWindow::SetEnable(table->listWindow, true);
        for (Row& row : rows)
            row.state = 1;
        frames = 0;
        state = Animating;
        nn::diag::LogVerbose(1, "kivo: result skill window shows %d units", static_cast<i32>(rows.size()));
        break;
    case Animating: {
        const bool all = std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.state == 5; });
        if (all) {
            if (skip) fast = 1;
            skip = 0;
            state = Paging;
            nn::diag::LogVerbose(1, "kivo: result skill window waits for a press (%d rows)",
                                 static_cast<i32>(rows.size()));
            break;
        }
        if (skip) {
            for (Row& row : rows)
                if (row.state != 1 && row.state != 5) row.state = 4;
            fast = 1;
            skip = 0;
            state = Paging;
        }
        break;
    }
    case Paging:
        if (++frames >= ResultTiming(27)) {
            ++page;
            frames = 0;
        }
        if (skip) {
            done = 1;
            state = Finished;
            nn::diag::LogVerbose(1, "kivo: result skill window ends at page %d", page);
        }
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::BattleResult
