#include "kivo/application/result/MenuBtMerits.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/BonusResultMenu.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FormatText.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

using BattleResult::ResultPaneHash;
using BattleResult::ResultRowPart;

MenuBtMerits* g_merits = nullptr;
MenuBtMerits::ObjectiveTexts g_objectiveTexts;

constexpr i32 DecideSound = 2, CancelSound = 3;

void CopyText(char* out, u64 size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// A name of the game-data text table through the text manager, and its kind.
const char* TextRow(i64 row, u16* kind) {
    const DataRow r = g_battleDataManager.Entry(1).Row(row);
    *kind = 0;
    if (!r.valid()) return nullptr;
    *kind = r.U16(2);
    const char* label = r.Label(8);
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label, true) : label;
}

void StageTitle(char* out, u64 size, int nameId, int variant) {
    out[0] = 0;
    u16 kind = 0;
    const char* text = TextRow(static_cast<i64>(StageTextRow) + nameId, &kind);
    if (text == nullptr) return;
    if (kind == 1)
        Platform::FormatText(out, static_cast<int>(size), text, GetMenuText(variant));
    else
        CopyText(out, size, text);
}

bool Triggered(const Framework::MenuInputState& in) {
    return (in.trigger & 3) != 0 || (in.pointer.trigger & 3) != 0;
}

} // namespace

void MenuBtMerits::BuildStageObjective(int kind, int id, ObjectiveTexts& out) {
    out = ObjectiveTexts{};
    int nameId = -1, variant = 0;
    if (kind == ModeStage) {
        const FlagStore store = GameFlagWorkStore();
        nameId = GetVariable(store, StageNameVariable) & 0xFF;
        variant = GetVariable(store, StageVariantVariable) & 0xFF;
        id = GetVariable(store, ObjectiveVariableRow);
    } else if (kind == ModeDialog || kind == ModeBanner) {
        nameId = id >= 1 ? g_battleDataManager.Entry(ObjectiveCatalogueEntry).Row(id).U8(ObjectiveNameByte) : 0;
    }
    if (nameId >= 0) StageTitle(out.title, sizeof out.title, nameId, variant);
    for (int k = 0; k < 3 && out.lineCount < 3; ++k)
        if (Platform::GetBonusConditionText(out.lines[out.lineCount], 512, id, k)) ++out.lineCount;
    // The stage's extra condition fills a free line.
    if (out.lineCount < 3 && Platform::GetBonusConditionText(out.lines[out.lineCount], 512, id, 3)) ++out.lineCount;
}

const char* MenuBtMerits::StartAnimation(i32 meritCount) {
    return meritCount <= 1 ? "AtStart01" : meritCount == 2 ? "AtStart02" : "AtStart";
}

void MenuBtMerits::ShowStageObjective(int kind, int id, int priorityOffset) {
    BuildStageObjective(kind, id, g_objectiveTexts);
    Param p;
    p.priorityOffset = priorityOffset;
    p.mode = kind;
    p.title = g_objectiveTexts.title;
    for (int k = 0; k < g_objectiveTexts.lineCount; ++k)
        p.lines[k] = g_objectiveTexts.lines[k];
    p.lineCount = g_objectiveTexts.lineCount;
    nn::diag::LogVerbose(1, "kivo: objective card \"%s\" with %d condition lines (mode %d)", p.title, p.lineCount,
                         kind);
    Show(p);
}

void MenuBtMerits::Show(const Param& p) {
    if (g_merits == nullptr) {
        auto* w = Framework::NewMenuWindow<MenuBtMerits>();
        if (w == nullptr) return;
        g_merits = w;
        Framework::MenuWindowArg create;
        create.head = Id::Create;
        create.param1 = static_cast<u64>(static_cast<i64>(p.priorityOffset));
        w->Open(0, &create);
        w->flags |= Flags::FromFactory;
    }
    MenuBtMerits* w = g_merits;
    w->param = p;
    w->FillMeritRows();
    const bool bannerMode = p.mode == ModeBanner;
    SetShown(w->frame, !bannerMode);
    SetShown(w->banner, bannerMode);
    if (bannerMode) {
        w->SetOpenAnimName(StartAnimation(w->meritCount));
        w->SetCloseAnimName("AtStartEnd");
    }
    w->SetActive(false);
    w->stateFlags &= ~Framework::MenuWindowState::Parked;
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(root != nullptr ? root->root : nullptr, w, nullptr);
}

bool MenuBtMerits::IsClosed() {
    return g_merits == nullptr || g_merits->state == StateClosed;
}

void MenuBtMerits::Close() {
    if (g_merits != nullptr) MenuWindow::StartClose(g_merits);
}

MenuBtMerits* MenuBtMerits::Instance() {
    return g_merits;
}

MenuBtMerits::~MenuBtMerits() {
    if (g_merits == this) g_merits = nullptr;
}

u64 MenuBtMerits::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        onCreate(static_cast<i32>(static_cast<i64>(msg.param1)));
        break;
    case Id::Destroy:
        if (g_merits == this) g_merits = nullptr;
        break;
    case Id::Update:
        onUpdate(*Framework::GetMenuInputState());
        break;
    case Id::OpenStarted:
        onOpen();
        break;
    case Id::CloseStarted:
        // A close by input or by the banner's trigger has already reported closed.
        if (state != StateClosed) state = StateClosing;
        Framework::UpdatePopupWindowList(this, true);
        break;
    case Id::OpenFinished:
        state = StateOpen;
        break;
    case Id::CloseFinished:
        // A card closed from outside reports closed once it is gone.
        state = StateClosed;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        break;
    case Id::Input:
        onInput(*Framework::GetMenuInputState());
        break;
    default:
        break;
    }
    return 0;
}

void MenuBtMerits::onCreate(i32 priorityOffset) {
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(1, "kivo: no layout %s; the objective card runs without its panes", LayoutName);
    for (int i = 0; i < 3; ++i)
        titles[i] = FindDrawObject(ResultPaneHash(TitlePanes[i]));
    second = FindDrawObject(ResultPaneHash(SecondPane));
    conditions = FindDrawObject(ResultPaneHash(ConditionListPane));
    merits = FindDrawObject(ResultPaneHash(MeritListPane));
    frame = FindDrawObject(ResultPaneHash(FramePane));
    banner = FindDrawObject(ResultPaneHash(BannerPane));
    for (MenuDrawObject* list : {conditions, merits}) {
        auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
        if (lo == nullptr || lo->table == nullptr) continue;
        lo->table->flags &= ~Framework::ListFlag::HandlesInput;
    }
    SetShown(frame, true);
    SetPriority(static_cast<u8>(std::clamp(90 + priorityOffset, 0, 255)));
}

void MenuBtMerits::FillMeritRows() {
    meritCount = 0;
    // Outside a battle the log is empty.
    if (GetCurrentBattle() != nullptr)
        for (const ResultBonusEntry& e : g_battleResultLogs.bonuses) {
            if (meritCount >= MeritCapacity) break;
            meritRows[meritCount++] = e;
        }
}

MenuDrawObject* MenuBtMerits::Part(MenuDrawObject* list, i32 row, u32 id) const {
    return ResultRowPart(drawObjects, list, row, id);
}

void MenuBtMerits::onOpen() {
    state = StateOpening;
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    titleBuffer[0] = secondBuffer[0] = 0;
    for (auto& line : lineBuffers)
        line[0] = 0;
    mode = param.mode;
    CopyText(titleBuffer, sizeof titleBuffer, param.title);
    for (MenuDrawObject* t : titles)
        Framework::SetDrawObjectText(t, titleBuffer);
    CopyText(secondBuffer, sizeof secondBuffer, param.second != nullptr ? param.second : GetMenuText(MeritsSecondText));
    Framework::SetDrawObjectText(second, secondBuffer);

    auto* conditionList = dynamic_cast<Framework::MenuListDrawObject*>(conditions);
    const i32 lines = std::min<i32>(param.lineCount, 3);
    if (conditionList != nullptr) {
        const i32 shown = std::min(lines, conditionList->GetItemCount());
        if (conditionList->table != nullptr) conditionList->table->SetItemCount(shown);
        conditionList->SetVisibleItemCount(1, static_cast<u32>(shown));
    }
    for (i32 k = 0; k < lines && param.lines[k] != nullptr; ++k) {
        CopyText(lineBuffers[k], sizeof lineBuffers[k], param.lines[k]);
        if (conditionList != nullptr && k < conditionList->GetItemCount())
            conditionList->CopyItemChildFromTemplate(k, 0);
        Framework::SetDrawObjectText(Part(conditions, k, ConditionTextPane), lineBuffers[k]);
    }

    // The merit rows in their final look: achieved entries show achieved.
    auto* meritList = dynamic_cast<Framework::MenuListDrawObject*>(merits);
    if (meritList != nullptr) {
        const i32 shown = std::min(meritCount, meritList->GetItemCount());
        if (meritList->table != nullptr) meritList->table->SetItemCount(shown);
        meritList->SetVisibleItemCount(1, static_cast<u32>(shown));
    }
    for (i32 row = 0; row < meritCount; ++row) {
        const ResultBonusEntry& e = meritRows[row];
        if (meritList != nullptr && row < meritList->GetItemCount()) meritList->CopyItemChildFromTemplate(row, 0);
        char text[1024];
        BattleResult::BonusResultMenu::FormatDescription(text, sizeof text, e);
        SetShown(Part(merits, row, RowFramePane), e.achieved == 0);
        SetShown(Part(merits, row, RowAchievedPane), e.achieved != 0);
        Framework::SetDrawObjectText(Part(merits, row, RowTextPane), text);
        char number[16];
        if (e.itemId != 0) {
            const char* name = GetItemName(static_cast<ITEM_ID>(e.itemId), true, false);
            Framework::SetDrawObjectText(Part(merits, row, RowNamePane), name != nullptr ? name : "");
            std::snprintf(number, sizeof number, "%u", static_cast<u32>(e.count));
        } else {
            const char* label = GetMenuText(BattleResult::BonusResultMenu::ExperienceLabelText);
            Framework::SetDrawObjectText(Part(merits, row, RowNamePane), label != nullptr && *label ? label : "EXP");
            std::snprintf(number, sizeof number, "%d", e.value);
        }
        Framework::SetDrawObjectText(Part(merits, row, RowCountPane), number);
    }
    Framework::UpdatePopupWindowList(this, false);
}

void MenuBtMerits::onUpdate(const Framework::MenuInputState& in) {
    if (mode != ModeBanner || (stateFlags & 0x2) != 0 || !Triggered(in)) return;
    StopLayoutAnim(StartAnimation(meritCount), true);
    state = StateClosed;
    transition.state = Framework::MenuWindowAnim::None;
    MenuWindow::StartClose(this);
}

void MenuBtMerits::onInput(const Framework::MenuInputState& in) {
    i32 sound = 0;
    if ((in.trigger & 1) != 0) {
        sound = DecideSound;
    } else if ((in.trigger & 2) != 0 || (in.pointer.trigger & 3) != 0 || mode == ModeBanner) {
        sound = CancelSound;
    } else {
        return;
    }
    if (mode == ModeBanner) sound = 0;
    if (sound != 0) Framework::PlaySe(sound, 0, true, 1.0f);
    nn::diag::LogVerbose(1, "kivo: objective card closes (mode %d, sound %d)", mode, sound);
    state = StateClosed;
    MenuWindow::StartClose(this);
}

} // namespace Kivo::Application
