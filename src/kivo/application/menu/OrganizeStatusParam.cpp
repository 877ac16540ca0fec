#include "kivo/application/menu/OrganizeStatusParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/EffectEstimate.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitBattleRules.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 FormulaTableWord = 22;
constexpr int ScalingStatus = 22;
constexpr u16 StrengthSkill = 195, TraitLevelSkill = 723;
constexpr u8 ScalingTrait = 25;
constexpr u16 ConsumableFirst = 1000, ConsumableLast = 1999;
constexpr u8 InnateCategory = 22;
constexpr i32 SignMarginRow = 34;
constexpr f32 SignDigitWidth = 22;
constexpr const char* EffectAnims[3] = {"param_effect", "param_effect_s", "param_effect"};
constexpr const char* HandIconNames[2] = {"org_param_icon_01", "org_param_icon_02"};
// The row labels carry their row as a user value.
constexpr u32 ParamLabelPanes[8] = {0xDBB33B08u, 0xACB40B9Eu, 0x32D09E3Du, 0x45D7AEABu,
                                    0xDCDEFF11u, 0xABD9CF87u, 0x3B66D216u, 0x4C61E280u};
constexpr u32 CombatLabelPanes[3] = {0x557AD3C1u, 0x227DE357u, 0xB2C2FEC6u};

bool IsInnate(u16 id) {
    if (id == 0 || (id >= ConsumableFirst && id <= ConsumableLast)) return false;
    return GetItemRecord(id).U8(2) == InnateCategory;
}

// The attack value of action `action` with `item` as the estimate reads a unit's action.
i32 ActionAttackValue(const UNIT_PARAM& param, u16 action, u16 item, int row) {
    UNIT unit;
    unit.Reset(nullptr);
    unit.param = param;
    const DataRow r = GetItemRecord(item);
    EffectEstimateContext ctx;
    ctx.reference = ACTION_REF{3, 0, action, action, 0};
    ctx.id = item;
    ctx.kind = r.U8(57);
    ctx.y = r.U8(58);
    ctx.pairWord = r.U8(39);
    ctx.pairByte = r.U8(40);
    ctx.category = r.U8(2);
    return EstimateActionEffect(&unit, nullptr, row, ctx, nullptr);
}

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr) o->SetVisible(shown, true);
}

} // namespace

void PanelNumberTexts::Set(Framework::MenuDrawObject* object, i32 value) {
    if (object == nullptr || object->IsDummy()) return;
    std::array<char, 16>& text = texts[object];
    std::snprintf(text.data(), text.size(), "%d", int(value));
    Framework::SetDrawObjectText(object, text.data());
}

void SumEquipBonuses(const u16 equipment[7], int ownLevel, int level, i16 out[ParamValueCount]) {
    std::fill(out, out + ParamValueCount, i16(0));
    for (int s = 0; s < 7; ++s) {
        if (equipment[s] == 0) continue;
        i8 bonus[EquipBonusBytes];
        GetEquipBonusLimits(nullptr, bonus, nullptr, equipment[s], ownLevel, level);
        for (int k = 0; k < ParamValueCount; ++k)
            out[k] = static_cast<i16>(out[k] + bonus[k]);
    }
}

void AddClamped(const u16 base[ParamValueCount], const i16 bonus[ParamValueCount], i16 out[ParamValueCount]) {
    for (int k = 0; k < ParamValueCount; ++k)
        out[k] = static_cast<i16>(std::clamp<i32>(i32(base[k]) + bonus[k], 0, k == 0 ? 9999 : 999));
}

i32 CombineActionPower(i64 e, i64 f, i64 g, const ActionPowerScaling& s) {
    // Wide enough for any table value; a term held at the bound below still lands on a cap.
    using Wide = __int128;
    constexpr Wide Bound = Wide(1) << 62;
    Wide we = e, wf = f;
    for (i32 percent : {s.statusPercent, s.skillPercent, s.traitPercent}) {
        we = std::clamp<Wide>(we * percent / 100, -Bound, Bound);
        wf = std::clamp<Wide>(wf * percent / 100, -Bound, Bound);
    }
    const Wide h = std::max<i64>(0, s.modifierBound);
    const Wide wg = std::clamp<Wide>(g, -100 * h, 100 * h);
    const Wide v = std::clamp<Wide>(we + wf * (wg + 10000) / 10000, 100, 999900);
    return static_cast<i32>(v / 100);
}

ActionPowerScaling GetActionPowerScaling(const UNIT_PARAM& unit) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    ActionPowerScaling s;
    if (unit.HasStatusBit(ScalingStatus)) s.statusPercent = data.Constant(82);
    if (GetUnitAbilityLevel(unit, StrengthSkill) > 0) s.skillPercent = data.Constant(83);
    if (std::find(std::begin(unit.traits), std::end(unit.traits), ScalingTrait) != std::end(unit.traits)) {
        const i32 level = GetUnitAbilityLevel(unit, TraitLevelSkill);
        if (level > 0) s.traitPercent = data.Constant(256) + level * data.Constant(257);
    }
    s.modifierBound = data.Constant(85);
    return s;
}

i32 CalcActionPower(const UNIT_PARAM& param, int kind, u16 item) {
    const DataRow row = g_battleDataManager.Table(FormulaTableWord).Row(kind + 1);
    UNIT unit;
    unit.Reset(nullptr);
    unit.param = param;
    const WeightRow w{row};
    const u8 category = GetItemRecord(item).U8(2);
    const i64 e = SumKind1Base(unit, w, item, 0, 0);
    const i64 f = SumKind1Stats(unit, w, w, item, category);
    const i64 g = SumKind1Bonus(unit, nullptr, w, w, item, 0, kind);
    return CombineActionPower(e, f, g, GetActionPowerScaling(param));
}

HandWeapons ChooseHandWeapons(const UNIT_PARAM& unit) {
    const u16 a = unit.equipment.itemIds[0], b = unit.equipment.itemIds[1];
    const u16 e = GetUnitClassValue50(unit), f = GetUnitClassValue50B(unit);
    HandWeapons h;
    const auto pair = [&](u16 p, u16 q) {
        h.firstIcon = 1;
        h.secondIcon = 2;
        if (IsItemCategoryFlagA(p)) {
            h.first = p;
            h.second = f;
        } else {
            h.first = q;
            h.second = p;
        }
    };
    const auto innate = [&] {
        h.first = e;
        h.second = f;
        h.firstIcon = 1;
        h.secondIcon = 2;
    };
    if (a != 0 && b != 0) {
        if (IsInnate(a) && IsInnate(b)) {
            innate();
        } else if (IsInnate(a)) {
            pair(b, e);
        } else if (IsInnate(b)) {
            pair(a, e);
        } else if (IsItemCategoryFlagA(a) && IsItemCategoryFlagA(b)) {
            h = {a, b, 1, 1};
        } else if (IsItemCategoryFlagB(a) && IsItemCategoryFlagB(b)) {
            h = {a, b, 2, 2};
        } else {
            h = IsItemCategoryFlagA(a) ? HandWeapons{a, b, 1, 2} : HandWeapons{b, a, 1, 2};
        }
    } else if (a != 0 || b != 0) {
        const u16 x = a != 0 ? a : b;
        if (IsInnate(x)) {
            innate();
        } else {
            pair(x, e);
        }
    } else {
        innate();
    }
    return h;
}

void CalcCombatValues(const UNIT_PARAM& unit, i16 out[5]) {
    const HandWeapons h = ChooseHandWeapons(unit);
    const auto hand = [&](u16 w) -> i16 { return w == 0 ? i16(0) : static_cast<i16>(EstimateItemEffect(unit, w, nullptr)); };
    out[0] = hand(h.first);
    out[1] = hand(h.second);
    const u8 k708 = g_battleDataManager.Table(GameDataWord::actionTable).Row(708).U8(51);
    out[2] = static_cast<i16>(ActionAttackValue(unit, 708, unit.equipment.itemIds[0], k708));
    out[3] = static_cast<i16>(CalcActionPower(unit, 1, 385));
    out[4] = static_cast<i16>(CalcActionPower(unit, k708, 386));
}

const OrganizeStatusParam::ListPanes OrganizeStatusParam::ParamPanes{
    0x5652B2E0u,
    0x5CCC9FEAu,
    0x0C7365BDu,
    0x7B74552Bu,
    {{0x93322204u, 0x64C0CA44u, 0xF47FD7D5u}, {0x0A3B73BEu, 0x8378E743u, 0x7D3C4328u}},
    {{0x626F646Au, 0x8C610546u, 0x5D440622u}, {0xFC0BF1C9u, 0x156854FCu, 0xC5C5CE50u}}};
const OrganizeStatusParam::ListPanes OrganizeStatusParam::CombatPanes{
    0x6BD8D6DCu,
    0xB5AF3ADFu,
    0xE27D0491u,
    0x957A3407u,
    {{0x63AD0E5Du, 0x8DA36F71u, 0x14AA3ECBu}, {0x13C7FAD2u, 0xFDC99BFEu, 0x8ACEAB68u}},
    {{0x8B0CC15Fu, 0x9BA1BC35u, 0xC44D5798u}, {0x120590E5u, 0xFB6635D0u, 0x2BCBAF7Cu}}};

i16 OrganizeStatusParam::signMargin = 0;
bool OrganizeStatusParam::signMarginRead = false;
u16 OrganizeStatusParam::countFrame = 0;
i32 OrganizeStatusParam::countDelay = 0;
f32 OrganizeStatusParam::countStep = 0;
f32 OrganizeStatusParam::countTotal = 0;
i32 OrganizeStatusParam::effectSwapFrame = 0;
i32 OrganizeStatusParam::effectResetFrame = 0;
i32 OrganizeStatusParam::effectDuration = 0;

u64 OrganizeStatusParam::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        OnCreate();
    } else if (msg.id == Framework::WindowMsgId::Update) {
        Step();
    }
    return 0;
}

void OrganizeStatusParam::OnCreate() {
    if (!signMarginRead) {
        signMargin = static_cast<i16>(MenuDataManager::Constant(SignMarginRow));
        signMarginRead = true;
    }
    flags &= ~Framework::MenuWindowFlags::LayoutPointer;
    state = Idle;
    effectCounter = 0;
    PrepareUnitDetailPart(this, LayoutPart, Priority);
    BindPanes();
    SetOpenAnimName("");
    SetCloseAnimName("");
    flags &= ~0x400u;
    // The count-up and the flash step on the panel's own updates.
    flags |= Framework::MenuWindowFlags::UpdateEachFrame;
}

void OrganizeStatusParam::BindPanes() {
    int i = 0;
    for (const ListPanes* p : {&ParamPanes, &CombatPanes}) {
        lists[i] = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(p->list));
        if (lists[i] != nullptr && lists[i]->table != nullptr) {
            // Display only: no input, no cursor.
            lists[i]->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::ClipLifted |
                                        Framework::ListFlag::DrivesMenuCursor);
        }
        if (lists[i] == nullptr) {
            nn::diag::LogVerbose(1, "kivo: parameter panel: list %d has no pane; it shows nothing", i);
        }
        ++i;
    }
    for (int k = 0; k < 2; ++k)
        handIcons[k] = FindDrawObject(HandIconPanes[k]);
    for (int r = 0; r < 8; ++r)
        FindDrawObject(ParamLabelPanes[r])->SetUserId(static_cast<u16>(r));
    for (int r = 0; r < 3; ++r)
        FindDrawObject(CombatLabelPanes[r])->SetUserId(static_cast<u16>(r + 2));
    std::fill(&values[0][0], &values[0][0] + 2 * BlockValues, i16(0));
    showChanges = 0;
}

Framework::MenuDrawObject* OrganizeStatusParam::Child(int list, int row, u32 hash) const {
    Framework::MenuListDrawObject* l = lists[list];
    if (l == nullptr || row < 0 || row >= l->GetItemCount()) return nullptr;
    return l->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

void OrganizeStatusParam::SetIndicator(int list, int row, int dir, i32 value, bool shown) {
    const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
    Framework::MenuDrawObject* group = Child(list, row, p.indicator[dir][0]);
    Framework::MenuDrawObject* sign = Child(list, row, p.indicator[dir][1]);
    Framework::MenuDrawObject* number = Child(list, row, p.indicator[dir][2]);
    Show(group, shown);
    if (!shown) return;
    const i32 shownValue = std::abs(value);
    numbers.Set(number, shownValue);
    // The sign stands left of the digits: the number is right aligned in its pane.
    int digits = 1;
    for (i32 v = shownValue; v >= 10; v /= 10)
        ++digits;
    if (sign != nullptr && number != nullptr && !sign->IsDummy() && !number->IsDummy()) {
        const f32 width = number->pane != nullptr && number->pane->getParam() != nullptr
                              ? number->pane->getParam()->getData().size[0]
                              : 0.0f;
        const f32 right = number->GetLocalPosition().x + width;
        sign->SetPositionXRaw(right - SignDigitWidth * static_cast<f32>(digits) - SignDigitWidth - signMargin);
    }
}

void OrganizeStatusParam::Redraw(int list) {
    const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
    for (int row = 0; row < RowCount(list); ++row) {
        const int v = ValueIndex(list, row);
        const i32 before = values[0][v], after = values[1][v];
        const bool changed = showChanges != 0 && before != after;
        const bool rise = after > before;
        Show(Child(list, row, p.rise), changed && rise);
        Show(Child(list, row, p.fall), changed && !rise);
        Show(Child(list, row, p.value), !changed);
        SetIndicator(list, row, 0, 0, false);
        SetIndicator(list, row, 1, 0, false);
        if (changed) {
            numbers.Set(Child(list, row, rise ? p.rise : p.fall), after);
            SetIndicator(list, row, rise ? 0 : 1, after - before, true);
        } else {
            numbers.Set(Child(list, row, p.value), before);
        }
    }
}

void OrganizeStatusParam::RedrawParamList() {
    Redraw(0);
}

void OrganizeStatusParam::RedrawCombatList() {
    Redraw(1);
    for (int k = 0; k < 2; ++k) {
        Framework::MenuDrawObject* icon = handIcons[k];
        if (icon != nullptr && !icon->IsDummy()) icon->SetTexture(HandIconNames[handIconKinds[k] == 2 ? 1 : 0]);
    }
}

void OrganizeStatusParam::FillBlock(const UNIT_PARAM& unit, int block) {
    if (block < 0 || block > 1) return;
    i16 bonus[ParamValueCount];
    SumEquipBonuses(unit.equipment.itemIds, unit.growthLevel, unit.level, bonus);
    i16 sum[ParamValueCount];
    AddClamped(unit.derived, bonus, sum);
    for (int r = 0; r < ParamRows; ++r)
        values[block][r] = sum[r + 2];
    CalcCombatValues(unit, &values[block][ParamRows]);
    if (block == 0) {
        const HandWeapons h = ChooseHandWeapons(unit);
        handIconKinds[0] = h.firstIcon;
        handIconKinds[1] = h.secondIcon;
    }
}

void OrganizeStatusParam::SetUnit(const UNIT_PARAM* unit, int block) {
    if (unit == nullptr || block < 0 || block > 1) return;
    FillBlock(*unit, block);
    RedrawCombatList();
    RedrawParamList();
    const i16* v = values[block];
    nn::diag::LogVerbose(1,
                         "kivo: parameter panel: block %d: parameters %d %d %d %d %d %d %d %d, combat %d %d %d %d %d%s",
                         block, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                         showChanges != 0 ? " (changes shown)" : "");
}

void OrganizeStatusParam::StartCountUp(bool playSound) {
    largestRise = 0;
    for (int list = 0; list < 2; ++list) {
        if (lists[list] != nullptr && lists[list]->pane != nullptr) ks::lyt::resetPaneTreeState(lists[list]->pane->animState);
        const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
        for (int row = 0; row < RowCount(list); ++row) {
            const int v = ValueIndex(list, row);
            const i32 before = values[0][v], after = values[1][v];
            if (showChanges == 0 || before == after) continue;
            Show(Child(list, row, before < after ? p.rise : p.fall), false);
            Show(Child(list, row, p.value), true);
            numbers.Set(Child(list, row, p.value), before);
            largestRise = std::max(largestRise, after - before);
        }
    }
    soundEnabled = playSound ? 1 : 0;
    state = CountingUp;
}

void OrganizeStatusParam::UpdateCountUp() {
    if (countFrame == 0) {
        countDelay = g_menuConstants.rows43to47[0];
        countStep = static_cast<f32>(g_menuConstants.rows43to47[2]) / 100.0f;
        countTotal = 0;
    }
    ++countFrame;
    if (countFrame > countDelay) {
        const i32 oldWhole = static_cast<i32>(countTotal);
        countTotal += countStep;
        const i32 whole = static_cast<i32>(countTotal);
        for (int list = 0; list < 2; ++list) {
            const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
            for (int row = 0; row < RowCount(list); ++row) {
                const int v = ValueIndex(list, row);
                const i32 before = values[0][v], after = values[1][v];
                if (showChanges == 0 || before == after) continue;
                const i32 diff = after - before;
                Show(Child(list, row, diff > 0 ? p.rise : p.fall), false);
                Show(Child(list, row, p.value), true);
                numbers.Set(Child(list, row, p.value), std::min(before + whole, after));
                if (diff >= 1) {
                    SetIndicator(list, row, 0, std::max(diff - whole, 0), true);
                } else {
                    SetIndicator(list, row, 1, std::min(diff + whole, 0), true);
                }
            }
        }
        if (whole != oldWhole && soundEnabled != 0) {
            if (soundHandle == 0) soundHandle = std::max(0, Framework::PlaySe(CountUpSound, 0, true, 1.0f));
            soundHold = g_menuConstants.rows43to47[4];
        }
    }
    if (static_cast<f32>(largestRise) <= countTotal) {
        countFrame = 0;
        state = Idle;
        nn::diag::LogVerbose(0, "kivo: parameter panel: the count-up ends (largest rise %d)", largestRise);
        if (observer != nullptr) observer->OnAnimEnd();
    }
}

void OrganizeStatusParam::StartParamEffect(int kind) {
    for (int list = 0; list < 2; ++list) {
        const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
        for (int row = 0; row < RowCount(list); ++row) {
            const int v = ValueIndex(list, row);
            const i32 before = values[0][v], after = values[1][v];
            if (before == after) continue;
            Framework::MenuDrawObject* styled = Child(list, row, after > before ? p.rise : p.fall);
            Show(styled, true);
            numbers.Set(styled, after);
            Show(Child(list, row, p.value), false);
        }
    }
    effectKind = kind;
    state = Flashing;
}

void OrganizeStatusParam::UpdateEffect() {
    const char* anim = effectKind >= 0 && effectKind <= 2 ? EffectAnims[effectKind] : nullptr;
    if (effectCounter == 0) {
        effectSwapFrame = static_cast<i32>(g_menuConstants.row48);
        f32 frames = 0;
        Framework::MenuListDrawObject* combat = lists[1];
        if (anim != nullptr && combat != nullptr && combat->pane != nullptr) {
            if (const ks::lyt::PaneAnimation* a = ks::lyt::findPaneAnimByName(*combat->pane, anim)) frames = a->length;
        }
        effectDuration = static_cast<i32>(frames) + effectSwapFrame;
        effectResetFrame = effectKind == 0 ? g_menuConstants.rows43to47[3] : 0;
    }
    if (effectCounter == effectResetFrame) {
        for (int list = 0; list < 2; ++list) {
            for (int row = 0; row < RowCount(list); ++row) {
                const int v = ValueIndex(list, row);
                SetIndicator(list, row, values[1][v] < values[0][v] ? 1 : 0, 0, false);
            }
        }
    }
    if (effectCounter == effectSwapFrame) {
        for (int list = 0; list < 2; ++list) {
            const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
            for (int row = 0; row < RowCount(list); ++row) {
                const int v = ValueIndex(list, row);
                const i32 before = values[0][v], after = values[1][v];
                if (showChanges == 0 || before == after) continue;
                const int k = after > before ? 0 : 1;
                Framework::MenuDrawObject* styled = Child(list, row, k == 0 ? p.rise : p.fall);
                Show(styled, true);
                numbers.Set(styled, after);
                Show(Child(list, row, p.value), false);
                Framework::MenuDrawObject* group = Child(list, row, p.effect[k][0]);
                Show(group, true);
                numbers.Set(Child(list, row, p.effect[k][1]), after);
                numbers.Set(Child(list, row, p.effect[k][2]), after);
                if (group != nullptr && group->pane != nullptr) ks::lyt::UpdateSelectedStateTree(group->pane->animState);
            }
            Framework::MenuListDrawObject* l = lists[list];
            if (l != nullptr && l->pane != nullptr) {
                ks::lyt::UpdateSelectedStateTree(l->pane->animState);
                if (anim != nullptr) PlayPaneAnim(l, anim);
            }
        }
    }
    ++effectCounter;
    if (effectCounter >= effectDuration) {
        EndParamEffect();
        nn::diag::LogVerbose(0, "kivo: parameter panel: the flash of kind %d ends after %d frames", effectKind,
                             effectDuration);
        if (observer != nullptr) observer->OnParamEffectEnd();
    }
}

void OrganizeStatusParam::EndParamEffect() {
    for (int list = 0; list < 2; ++list) {
        Framework::MenuListDrawObject* l = lists[list];
        StopPaneAnim(l, EffectAnims[0]);
        StopPaneAnim(l, EffectAnims[1]);
        if (l != nullptr && l->pane != nullptr) ks::lyt::UpdateSelectedStateTree(l->pane->animState);
        const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
        for (int row = 0; row < RowCount(list); ++row) {
            const int v = ValueIndex(list, row);
            const i32 before = values[0][v], after = values[1][v];
            for (int k = 0; k < 2; ++k)
                Show(Child(list, row, p.effect[k][0]), false);
            Show(Child(list, row, p.value), true);
            numbers.Set(Child(list, row, p.value), after);
            Show(Child(list, row, after > before ? p.rise : p.fall), false);
        }
    }
    state = Idle;
    effectCounter = 0;
}

void OrganizeStatusParam::SetCompareUnits(const UNIT_PARAM& before, const UNIT_PARAM& after,
                                          const UNIT_PARAM& reference) {
    if (reference.level <= before.level) {
        // No level gained: the after values stand plainly.
        for (int list = 0; list < 2; ++list) {
            const ListPanes& p = list == 0 ? ParamPanes : CombatPanes;
            for (int row = 0; row < RowCount(list); ++row) {
                Show(Child(list, row, p.rise), false);
                Show(Child(list, row, p.fall), false);
                Show(Child(list, row, p.value), true);
                numbers.Set(Child(list, row, p.value), values[1][ValueIndex(list, row)]);
            }
        }
        return;
    }
    FillBlock(before, 0);
    RedrawCombatList();
    RedrawParamList();
    FillBlock(after, 1);
    RedrawCombatList();
    RedrawParamList();
}

void OrganizeStatusParam::Step() {
    if (soundHandle != 0) {
        if (soundHold == 0) {
            sonk::StopById(&soundHandle, 0);
            soundHandle = 0;
        } else {
            --soundHold;
        }
    }
    if (state == CountingUp) {
        UpdateCountUp();
    } else if (state == Flashing) {
        UpdateEffect();
    }
}

} // namespace Kivo::Application
