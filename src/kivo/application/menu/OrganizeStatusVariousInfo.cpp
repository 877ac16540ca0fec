#include "kivo/application/menu/OrganizeStatusVariousInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/menu/UnitClassTexts.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 SignMarginRow = 33;
constexpr f32 SignDigitWidth = 22;
constexpr i32 NoKindText = 8216, KindTextBase = 8112;
constexpr int NumberedLimit = 106;
constexpr i32 CountUpSound = 29, ElementSound = 2146;

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr) o->SetVisible(shown, true);
}

// The unit of the panel's sprite entry, at the sprite object's pane.
void DrawInfoSprite(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                    Framework::MenuDrawObject* object, u64 user) {
    const auto* e = reinterpret_cast<const UnitListEntry*>(static_cast<uintptr_t>(user));
    if (e != nullptr) (void)DrawRowSprite(context, state, object, *e, RowSpriteStyle{});
}

bool SortieView() {
    const u8 mode = GetUnitListMode();
    return mode == 2 || mode == 3;
}

} // namespace

i32 ExperienceThreshold(i32 level, i32 levelLimit) {
    if (level < 2) return 0;
    const DataTable table = g_battleDataManager.levelTable();
    const i32 row = std::min(level, levelLimit) - 2;
    if (row < 0 || row >= table.Count()) {
        // Past the table: the last row stands.
        return table.Count() == 0 ? 0 : static_cast<i32>(table.Row(table.Count() - 1).U32(0));
    }
    return static_cast<i32>(table.Row(static_cast<u32>(row)).U32(0));
}

ExperienceShown CalcExperienceShown(i32 level, u32 experience, i32 levelLimit, bool atCap) {
    if (atCap || level <= 0) return {1, 1, 100};
    const i64 now = ExperienceThreshold(level, levelLimit);
    const i64 next = ExperienceThreshold(level + 1, levelLimit);
    const i64 span = next - now;
    if (span <= 0) return {1, 1, 100};
    const i64 within = static_cast<i64>(experience) - now;
    ExperienceShown s;
    s.within = static_cast<i32>(std::clamp<i64>(within, 0, 9999));
    s.span = static_cast<i32>(std::clamp<i64>(span, 0, 9999));
    s.percent = static_cast<i32>(std::clamp<i64>(within * 100 / span, 0, 100));
    return s;
}

const OrganizeStatusVariousInfo::ValuePanes OrganizeStatusVariousInfo::Values[ValueCount] = {
    {{0x8799585Du, 0xAA51564Fu, 0}, {{0x8D44D75Cu, 0xDD5666D9u, 0x445F3763u}, {0, 0, 0}}},
    {{0x078B38A6u, 0xE80DC042u, 0x9F0AF0D4u},
     {{0x82BA8D74u, 0x6502A073u, 0xBAFC2B25u}, {0x7CFE291Fu, 0xF5BDBDE2u, 0x02E21E70u}}},
    {{0x708C0830u, 0x0603A16Eu, 0x710491F8u},
     {{0xE5F778A5u, 0x0BF91989u, 0xCDFB1BB3u}, {0x7B93ED06u, 0x92F04833u, 0x62259795u}}},
    {{0xE985598Au, 0x269C5C49u, 0x519B6CDFu},
     {{0x21F19850u, 0xC8923D65u, 0xD764FE9Cu}, {0xB8F8C9EAu, 0xBF950DF3u, 0xCFFFF97Cu}}},
    {{0x99EFAD05u, 0xDBF9C8F7u, 0xA2257053u},
     {{0x0D56B7A7u, 0x42F0994Du, 0xACFEF861u}, {0x945FE61Du, 0x35F7A9DBu, 0x329A6DC2u}}},
};

i16 OrganizeStatusVariousInfo::signMargin = 0;
bool OrganizeStatusVariousInfo::signMarginRead = false;

void ExpCountUp::Begin(i32 startPercent, i32 targetPercent, u16 frames, u16 maxStepX100, u16 minStepX100,
                       u16 delayFrames) {
    start = current = static_cast<f32>(startPercent);
    target = static_cast<f32>(targetPercent);
    step = (target - start) / static_cast<f32>(frames == 0 ? 1 : frames);
    const f32 upper = static_cast<f32>(maxStepX100) / 100.0f, lower = static_cast<f32>(minStepX100) / 100.0f;
    if (step > upper) step = upper;
    if (step < lower) step = lower;
    // A step of nothing would never arrive.
    if (step <= 0.0f) step = 1.0f;
    delay = delayFrames;
    burstWait = 0;
    done = 0;
    running = 1;
}

u32 ExpCountUp::Frame(i32 burstFrames) {
    if (running == 0) return 0;
    u32 events = 0;
    if (delay > 0) {
        --delay;
    } else if (current < target) {
        const f32 previous = current;
        current = std::min(target, current + step);
        if (static_cast<i32>(current) / 100 != static_cast<i32>(previous) / 100) {
            events |= LevelCrossed;
            burstWait = burstFrames;
        }
    }
    if (done == 0 && target <= current) {
        done = 1;
        events |= Reached;
    }
    if (burstWait > 0) {
        --burstWait;
    } else if (done != 0) {
        running = 0;
        events |= Ended;
    }
    return events;
}

u32 ExpCountUp::JumpToEnd(i32* crossed) {
    if (running == 0) return 0;
    const i32 left = static_cast<i32>(target) / 100 - static_cast<i32>(current) / 100;
    if (crossed != nullptr) *crossed = left > 0 ? left : 0;
    current = target;
    burstWait = 0;
    const u32 events = (left > 0 ? LevelCrossed : 0u) | (done == 0 ? Reached : 0u);
    done = 1;
    return events;
}

u64 OrganizeStatusVariousInfo::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) OnCreate();
    if (msg.id == Framework::WindowMsgId::Update && spriteEntry != nullptr && spriteStepping &&
        spriteEntry->sprite.data != nullptr)
        spriteEntry->sprite.Step(1);
    if (msg.id == Framework::WindowMsgId::Update && expCount.Running()) {
        // The sample's burst has no animation of its own: it lasts no frame.
        const u32 e = expCount.Frame(0);
        SetGaugePercent(expCount.ShownPercent());
        if ((e & ExpCountUp::LevelCrossed) != 0) {
            ++burstsShown;
            nn::diag::LogVerbose(0, "kivo: various info: the experience crosses a level (burst %d)", burstsShown);
            if (observer != nullptr) observer->OnLevelUp();
        }
        if ((e & ExpCountUp::Ended) != 0) {
            nn::diag::LogVerbose(0, "kivo: various info: the experience count-up ends after %d bursts", burstsShown);
            if (observer != nullptr) observer->OnAnimEnd();
        }
    }
    if (msg.id == Framework::WindowMsgId::Update && maxCount.mode == 2) UpdateParamCountUp();
    if (msg.id == Framework::WindowMsgId::Update && elementFlashOn != 0) UpdateElementFlash();
    if (msg.id == Framework::WindowMsgId::Update) HideFinishedPopups();
    return 0;
}

bool OrganizeStatusVariousInfo::StartElementFlash(u8 element) {
    // Slots 0 and 9 are empty and nothing lies past them.
    if (element > 9) {
        nn::diag::LogVerbose(0, "kivo: various info: element %u has no icon slot; no flash", unsigned(element));
        return false;
    }
    Framework::MenuDrawObject* flash = FindDrawObject(FlashPane);
    StopPaneAnim(flash, "flash_effect");
    PlayPaneAnim(flash, "flash_effect");
    Show(FindDrawObject(FlashOverlayPane), true);
    for (Framework::MenuDrawObject* o : elementIcons)
        Show(o, false);
    if (element >= 1 && element <= 8) Show(elementIcons[element - 1], true);
    elementSound = Framework::PlaySe(ElementSound, 0, true, 1.0f);
    elementFlashOn = 1;
    elementFlashFrame = 0;
    nn::diag::LogVerbose(0, "kivo: various info: the element flash starts for element %u (sound %d)", unsigned(element),
                         int(ElementSound));
    return true;
}

void OrganizeStatusVariousInfo::UpdateElementFlash() {
    Framework::MenuDrawObject* flash = FindDrawObject(FlashPane);
    i32 length = 0;
    if (flash != nullptr && flash->pane != nullptr)
        if (const ks::lyt::PaneAnimation* a = ks::lyt::findPaneAnimByName(*flash->pane, "flash_effect"))
            length = static_cast<i32>(a->length);
    if (elementFlashFrame == 30) {
        Show(FindDrawObject(StandbyElementPane), false);
        Show(FindDrawObject(ElementHiddenPane), false);
        Show(FindDrawObject(NewElementPane), true);
        nn::diag::LogVerbose(0, "kivo: various info: the new element display replaces the standby one");
    }
    ++elementFlashFrame;
    if (length <= elementFlashFrame) {
        const u16 frames = elementFlashFrame;
        StopElementFlash(false);
        nn::diag::LogVerbose(0, "kivo: various info: the element flash ends after %u frames", unsigned(frames));
        if (observer != nullptr) observer->OnAnimEnd();
    }
}

void OrganizeStatusVariousInfo::StopElementFlash(bool stopSound) {
    Framework::MenuDrawObject* flash = FindDrawObject(FlashPane);
    StopPaneAnim(flash, "flash_effect");
    Show(FindDrawObject(FlashOverlayPane), false);
    Show(FindDrawObject(NewElementPane), true);
    Show(FindDrawObject(StandbyElementPane), false);
    Show(FindDrawObject(ElementHiddenPane), false);
    elementFlashFrame = 0;
    elementFlashOn = 0;
    // The element sound is searched among the playing sounds by its id.
    if (stopSound && elementSound >= 0) sonk::StopById(&elementSound, 0);
}

void OrganizeStatusVariousInfo::StartParamCountUp(const UNIT_PARAM& before, const UNIT_PARAM& after, bool withSound) {
    MaxCount& c = maxCount;
    c = MaxCount{};
    const Value values[2] = {Max1, Max2};
    for (int m = 0; m < 2; ++m) {
        c.first[m] = before.derived[m];
        c.diff[m] = static_cast<i16>(after.derived[m] - before.derived[m]);
        if (c.diff[m] == 0) continue;
        for (int k = 0; k < 3; ++k)
            Show(styles[values[m]][k], false);
        Show(styles[values[m]][0], true);
        c.target = c.diff[m];
    }
    if (c.diff[0] == 0 && c.diff[1] == 0) {
        nn::diag::LogVerbose(0, "kivo: various info: the maxima have nothing to count");
        if (observer != nullptr) observer->OnAnimEnd();
        return;
    }
    c.withSound = withSound ? 1 : 0;
    c.mode = 2;
    nn::diag::LogVerbose(0, "kivo: various info: the maxima count by %d and %d", int(c.diff[0]), int(c.diff[1]));
}

void OrganizeStatusVariousInfo::UpdateParamCountUp() {
    MaxCount& c = maxCount;
    const MenuConstants& t = g_menuConstants;
    if (c.frame == 0) {
        c.delay = t.rows43to47[0];
        c.total = 0;
        c.soundHandle = -1;
        c.step = static_cast<f32>(t.rows43to47[2]) / 100.0f;
    }
    ++c.frame;
    if (c.soundHold > 0 && --c.soundHold == 0) c.soundHandle = -1;
    if (c.frame > c.delay) {
        const i32 before = static_cast<i32>(c.total);
        c.total += c.step;
        const i32 whole = static_cast<i32>(c.total);
        const Value values[2] = {Max1, Max2};
        for (int m = 0; m < 2; ++m) {
            const i32 d = c.diff[m];
            if (d == 0) continue;
            numbers.Set(styles[values[m]][0], std::min(c.first[m] + whole, c.first[m] + d));
            Framework::MenuDrawObject* const* ind = indicators[values[m]][d >= 0 ? 0 : 1];
            Show(ind[0], true);
            numbers.Set(ind[2], d >= 0 ? std::max(d - whole, 0) : -std::min(d + whole, 0));
        }
        if (whole != before && c.withSound != 0) {
            if (c.soundHandle < 0) c.soundHandle = Framework::PlaySe(CountUpSound, 0, true, 1.0f);
            c.soundHold = t.rows43to47[4];
        }
    }
    if (static_cast<f32>(c.target) <= c.total) {
        c.frame = 0;
        c.mode = 0;
        nn::diag::LogVerbose(0, "kivo: various info: the maxima count-up ends");
        if (observer != nullptr) observer->OnAnimEnd();
    }
}

void OrganizeStatusVariousInfo::ShowPopups(u32 flags) {
    const auto open = [](Framework::MenuDrawObject* popup, const char* anim) {
        StopPaneAnim(popup, anim);
        Show(popup, true);
        PlayPaneAnim(popup, anim);
        if (popup->pane != nullptr) ks::lyt::SetPaneInputEnable(*popup->pane, true);
    };
    const auto child = [](Framework::MenuDrawObject* popup, const char* name, bool shown) {
        if (Framework::MenuDrawObject* c = popup->FindChild(name)) Show(c, shown);
    };
    const bool level = (flags & PopupLevel) != 0;
    if (level && popups[LevelPopup] != nullptr && !popups[LevelPopup]->IsDummy()) {
        Framework::MenuDrawObject* p = popups[LevelPopup];
        child(p, "grp_level", true);
        child(p, "grp_level_skill", (flags & PopupLevelSkill) != 0);
        open(p, "Popup");
    }
    Framework::MenuDrawObject* skill = popups[level ? SkillBesidePopup : SkillPopup];
    if ((flags & PopupSkill) != 0 && skill != nullptr && !skill->IsDummy()) {
        const bool finish = (flags & PopupSkillFinish) != 0;
        child(skill, "grp_skill_finish", finish);
        child(skill, "grp_skill", !finish);
        open(skill, level ? "PopupLvAndSkillCharm" : "Popup");
    }
    nn::diag::LogVerbose(0, "kivo: various info: pop-ups for flags %u:%s%s%s", unsigned(flags),
                         level ? " the level pop-up" : "", (flags & PopupLevelSkill) != 0 ? " with its skill line" : "",
                         (flags & PopupSkill) != 0 ? (level ? " and the skill pop-up beside it" : " the skill pop-up")
                                                   : "");
}

void OrganizeStatusVariousInfo::HidePopups() {
    for (Framework::MenuDrawObject* p : popups) {
        StopPaneAnim(p, "Popup");
        Show(p, false);
    }
}

void OrganizeStatusVariousInfo::HideFinishedPopups() {
    for (int k = 0; k < 4; ++k) {
        Framework::MenuDrawObject* p = popups[k];
        if (p == nullptr || p->IsDummy() || !p->IsVisible()) continue;
        const bool skill = k == SkillPopup || k == SkillBesidePopup;
        if (IsPaneAnimPlaying(p, "Popup") || (skill && IsPaneAnimPlaying(p, "PopupLvAndSkillCharm"))) continue;
        Show(p, false);
        nn::diag::LogVerbose(0, "kivo: various info: pop-up %d has run and hides", k);
    }
}

u32 OrganizeStatusVariousInfo::ShowMaxChanges(const UNIT_PARAM& before, const UNIT_PARAM& after) {
    u32 changed = 0;
    const Value values[2] = {Max1, Max2};
    for (int m = 0; m < 2; ++m) {
        const i32 a = before.derived[m], b = after.derived[m];
        if (a == b) continue;
        changed |= 1u << m;
        Compare(values[m], a, &b);
    }
    nn::diag::LogVerbose(0, "kivo: various info: the maxima change (%u): %u to %u, %u to %u", unsigned(changed),
                         unsigned(before.derived[0]), unsigned(after.derived[0]), unsigned(before.derived[1]),
                         unsigned(after.derived[1]));
    return changed;
}

void OrganizeStatusVariousInfo::SetGaugePercent(i32 percent) {
    for (Framework::MenuDrawObject* g : expGauges) {
        if (auto* gauge = dynamic_cast<Framework::MenuGaugeDrawObject*>(g)) {
            gauge->percent = static_cast<u8>(percent);
        } else if (g != nullptr && !g->IsDummy()) {
            // A plain bar: its width follows the percentage.
            g->SetScale(static_cast<f32>(percent) / 100.0f, 1.0f);
        }
    }
}

void OrganizeStatusVariousInfo::StartExpCountUp(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second) {
    if (first == nullptr || second == nullptr) return;
    HidePopups();
    const auto percent = [](const ARMY_UNIT_SLOT& r) {
        const UNIT_PARAM& u = r.param;
        const i32 limit = GetUnitLevelLimit(u);
        const bool atCap = u.growthLevel >= limit || u.growthLevel == GetVariable(GameFlagWorkStore(), GradeVariable);
        return CalcExperienceShown(u.growthLevel, r.points, limit, atCap).percent;
    };
    const i32 from = percent(*first);
    const i32 to = percent(*second) + (second->param.growthLevel - first->param.growthLevel) * 100;
    const MenuConstants& t = g_menuConstants;
    expCount.Begin(from, to, t.rows49to53[1], t.rows49to53[2], t.rows49to53[3], t.rows43to47[1]);
    burstsShown = 0;
    nn::diag::LogVerbose(0, "kivo: various info: the experience counts from %d %% to %d %% (step %.2f)", from, to,
                         double(expCount.step));
}

void OrganizeStatusVariousInfo::JumpExpToEnd() {
    i32 crossed = 0;
    const u32 e = expCount.JumpToEnd(&crossed);
    SetGaugePercent(expCount.ShownPercent());
    if ((e & ExpCountUp::LevelCrossed) != 0) {
        burstsShown += crossed;
        nn::diag::LogVerbose(0, "kivo: various info: the skip crosses %d levels at once", crossed);
        if (observer != nullptr) observer->OnLevelUp();
    }
}

void OrganizeStatusVariousInfo::OnCreate() {
    if (!signMarginRead) {
        signMargin = static_cast<i16>(MenuDataManager::Constant(SignMarginRow));
        signMarginRead = true;
    }
    PrepareUnitDetailPart(this, LayoutPart, Priority);
    BindPanes();
    spriteEntry = nullptr;
    // A motion played on the sprite steps on the panel's own updates.
    flags |= Framework::MenuWindowFlags::UpdateEachFrame;
}

void OrganizeStatusVariousInfo::BindPanes() {
    for (int v = 0; v < ValueCount; ++v) {
        for (int k = 0; k < 3; ++k)
            styles[v][k] = Values[v].styles[k] != 0 ? FindDrawObject(Values[v].styles[k]) : nullptr;
        for (int d = 0; d < 2; ++d)
            for (int k = 0; k < 3; ++k)
                indicators[v][d][k] = Values[v].indicator[d][k] != 0 ? FindDrawObject(Values[v].indicator[d][k]) : nullptr;
    }
    for (int e = 0; e < 8; ++e)
        elementIcons[e] = FindDrawObject(ElementIconPanes[e]);
    for (int g = 0; g < 2; ++g)
        expGauges[g] = FindDrawObject(ExpGaugePanes[g]);
    for (int k = 0; k < 4; ++k) {
        popups[k] = FindDrawObject(PopupPanes[k]);
        Show(popups[k], false);
    }
    // The sprite anchor: the anchor pane's place inside its rectangle.
    Framework::MenuDrawObject* anchor = FindDrawObject(0xB93AA3DDu);
    if (anchor != nullptr && anchor->pane != nullptr && anchor->pane->getParam() != nullptr) {
        const Framework::MenuDrawObject::Rect r = anchor->GetPaneRect(true);
        const ks::lyt::PaneParamData& d = anchor->pane->getParam()->getData();
        // The origin (0 left or top, 1 centre, 2 right or bottom) places the point.
        spriteAnchor[0] = r.x + r.w * static_cast<f32>(std::min<u32>(d.originX, 2)) / 2.0f;
        spriteAnchor[1] = r.y + r.h * static_cast<f32>(std::min<u32>(d.originY, 2)) / 2.0f;
    } else if (anchor != nullptr) {
        spriteAnchor[0] = static_cast<f32>(anchor->GetPositionX());
        spriteAnchor[1] = static_cast<f32>(anchor->GetPositionY());
    }
    for (Framework::MenuDrawObject* o : elementIcons)
        Show(o, false);
    // The sprite object sits at its own place moved by the offset object's.
    spriteObject = FindDrawObject(SpritePane);
    Framework::MenuDrawObject* offset = FindDrawObject(SpriteOffsetPane);
    if (spriteObject != nullptr && !spriteObject->IsDummy() && offset != nullptr && !offset->IsDummy()) {
        const Framework::MenuVec2 a = spriteObject->GetLocalPosition(), b = offset->GetLocalPosition();
        spriteObject->SetPosition(static_cast<f32>(static_cast<i32>(a.x) + static_cast<i32>(b.x)),
                                  static_cast<f32>(static_cast<i32>(a.y) + static_cast<i32>(b.y)));
    }
    spriteStepping = SortieView();
}

void OrganizeStatusVariousInfo::Compare(Value v, i32 first, const i32* second) {
    Framework::MenuDrawObject* const* s = styles[v];
    for (int k = 0; k < 3; ++k)
        Show(s[k], false);
    for (int d = 0; d < 2; ++d)
        Show(indicators[v][d][0], false);
    if (second == nullptr || *second == first) {
        Show(s[0], true);
        numbers.Set(s[0], first);
        return;
    }
    const bool rise = *second > first;
    Framework::MenuDrawObject* styled = s[rise ? 1 : 2];
    if (styled == nullptr) styled = s[0];
    Show(styled, true);
    numbers.Set(styled, *second);
    Framework::MenuDrawObject* const* ind = indicators[v][rise ? 0 : 1];
    if (ind[0] == nullptr) return;
    Show(ind[0], true);
    const i32 diff = std::abs(*second - first);
    numbers.Set(ind[2], diff);
    // The sign stands left of the number by the margin.
    if (ind[1] != nullptr && ind[2] != nullptr && !ind[1]->IsDummy() && !ind[2]->IsDummy()) {
        ind[1]->SetPositionXRaw(ind[2]->GetLocalPosition().x - (signMargin + SignDigitWidth));
    }
}

void OrganizeStatusVariousInfo::ShowParams(const UNIT_PARAM* first, const UNIT_PARAM* second) {
    if (first == nullptr) return;
    for (int p = 0; p < 2; ++p)
        numbers.Set(FindDrawObject(PairCurrentPanes[p]), p == 0 ? i16(first->pool0) : i16(first->pool1));
    const auto cmp = [&](Value v, i32 a, i32 b) { Compare(v, a, second != nullptr ? &b : nullptr); };
    cmp(Max1, first->derived[0], second != nullptr ? second->derived[0] : 0);
    cmp(Max2, first->derived[1], second != nullptr ? second->derived[1] : 0);
    cmp(ValueC, CalcUnitEquipSum(*first), second != nullptr ? CalcUnitEquipSum(*second) : 0);
    cmp(Level, GetEffectiveLevel(*first), second != nullptr ? GetEffectiveLevel(*second) : 0);
    const u8 element = second != nullptr ? second->classAttribute : first->classAttribute;
    for (int e = 0; e < 8; ++e) {
        const bool shown = element >= 1 && element <= 8 && e == element - 1;
        Show(elementIcons[e], shown);
        if (shown && elementIcons[e] != nullptr && !elementIcons[e]->IsDummy()) {
            char name[40];
            std::snprintf(name, sizeof name, "org_icon00_element_s_%04d_00", e);
            elementIcons[e]->SetTexture(name);
        }
    }
}

void OrganizeStatusVariousInfo::ShowClassValue(const UNIT_PARAM* first, const UNIT_PARAM* second) {
    if (first == nullptr) return;
    const auto value = [](const UNIT_PARAM& u) { return std::max<i32>(1, CalcUnitClassBonusValue(u, false) - 1); };
    const i32 b = second != nullptr ? value(*second) : 0;
    Compare(ValueD, value(*first), second != nullptr ? &b : nullptr);
}

void OrganizeStatusVariousInfo::ShowExperience(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second) {
    (void)second;
    if (first == nullptr) return;
    const UNIT_PARAM& u = first->param;
    const i32 level = u.growthLevel;
    const i32 limit = GetUnitLevelLimit(u);
    const bool atCap = level >= limit || level == GetVariable(GameFlagWorkStore(), GradeVariable);
    const ExperienceShown s = CalcExperienceShown(level, first->points, limit, atCap);
    numbers.Set(FindDrawObject(ExpWithinPane), s.within);
    numbers.Set(FindDrawObject(ExpSpanPane), s.span);
    for (Framework::MenuDrawObject* g : expGauges) {
        if (auto* gauge = dynamic_cast<Framework::MenuGaugeDrawObject*>(g)) {
            gauge->percent = static_cast<u8>(s.percent);
        } else if (g != nullptr && !g->IsDummy()) {
            // A plain bar: its width follows the percentage.
            g->SetScale(static_cast<f32>(s.percent) / 100.0f, 1.0f);
        }
    }
    nn::diag::LogVerbose(1, "kivo: various info: experience %d of %d (%d %%) at level %d", s.within, s.span, s.percent,
                         level);
}

void OrganizeStatusVariousInfo::SetUnitPair(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second) {
    firstRecord = first;
    secondRecord = second;
    ShowParams(first != nullptr ? &first->param : nullptr, second != nullptr ? &second->param : nullptr);
    ShowClassValue(first != nullptr ? &first->param : nullptr, second != nullptr ? &second->param : nullptr);
    ShowExperience(first, second);
}

void OrganizeStatusVariousInfo::SetUnit(const UNIT_PARAM* unit, UnitListEntry* sprite, int number) {
    spriteEntry = sprite;
    spriteStepping = SortieView();
    if (unit == nullptr) return;
    // The sprite object draws the entry's unit.
    if (auto* g = dynamic_cast<Framework::MenuGroupDrawObject*>(spriteObject)) {
        g->customDraw = sprite != nullptr ? &DrawInfoSprite : nullptr;
        g->customUser = static_cast<u64>(reinterpret_cast<uintptr_t>(sprite));
    }
    nn::diag::LogVerbose(1, "kivo: various info: the sprite object %s the entry's unit%s",
                         spriteObject != nullptr && !spriteObject->IsDummy() ? "draws" : "is missing for",
                         sprite != nullptr && sprite->sprite.data != nullptr ? "" : " (no sprite data)");
    shownName = UnitDisplayName(*unit);
    Framework::SetDrawObjectText(FindDrawObject(NamePane), shownName.c_str());
    const char* className = GetUnitClassName(unit);
    Framework::MenuDrawObject* classText = FindDrawObject(ClassPane);
    Framework::SetDrawObjectText(classText, className);
    const int style = GetClassStyleIndex(unit->classId, GetUnitClassValue(*unit) == 1);
    classText->SetPattern(static_cast<u16>(style));
    const u8 mark = (unit->flags >> 3) & 3;
    Framework::MenuDrawObject* markObject = FindDrawObject(ClassMarkPane);
    Show(markObject, mark != 0);
    if (mark != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "org_parts00_nlc_%04d_00", mark - 1);
        markObject->SetTexture(name);
    }
    firstRecord = FindRosterSlotOf(unit);
    secondRecord = nullptr;
    ShowParams(unit, nullptr);
    ShowClassValue(unit, nullptr);
    ShowExperience(firstRecord, nullptr);
    const u8 kind = unit->flags & 7;
    Framework::SetDrawObjectText(FindDrawObject(KindPane), GetMenuText(kind == 0 ? NoKindText : KindTextBase + kind));
    const bool numbered = number < NumberedLimit && (sprite == nullptr || (sprite->flags & 0x40) == 0);
    Framework::MenuDrawObject* numberObject = FindDrawObject(NumberPane);
    Show(numberObject, numbered);
    Show(FindDrawObject(NoNumberPane), !numbered);
    if (numbered) numbers.Set(numberObject, number);
    ShowTypeAndMarks(*unit);
    nn::diag::LogVerbose(1, "kivo: various info: \"%s\", class \"%s\" (style %d), level %d, maxima %u %u",
                         shownName.c_str(), className, style, GetEffectiveLevel(*unit), unsigned(unit->derived[0]),
                         unsigned(unit->derived[1]));
}

void OrganizeStatusVariousInfo::PlayUnitMotion(i32 motion) {
    spriteStepping = false;
    if (spriteEntry == nullptr) return;
    spriteEntry->Refresh(motion, 0);
    spriteStepping = motion != ArmyListMotion;
}

bool OrganizeStatusVariousInfo::IsUnitMotionDone() const {
    if (spriteEntry == nullptr) return false;
    if (spriteEntry->sprite.data == nullptr) return true;
    return (spriteEntry->sprite.flags & UnitSpriteAnim::FlagEnded) != 0;
}

u8 OrganizeStatusVariousInfo::GetUnitMotionEvent() const {
    if (spriteEntry == nullptr || spriteEntry->sprite.data == nullptr) return 0;
    return spriteEntry->sprite.signals;
}

void OrganizeStatusVariousInfo::HoldUnitMotion() {
    if (spriteEntry == nullptr) return;
    spriteEntry->sprite.flags |= UnitSpriteAnim::FlagPaused;
    (void)spriteEntry->sprite.StartAt(0);
}

void OrganizeStatusVariousInfo::ShowTypeAndMarks(const UNIT_PARAM& unit) {
    const int type = AffiliationIndex(&unit);
    char own[sizeof(ARMY_NAME_SHORT::text) + 1] = {};
    const char* text = type != OrganizeUnionName::OwnName ? g_battleDataManager.GetAffiliationName(type) : nullptr;
    if (text == nullptr) {
        const ARMY_NAME_SHORT shown = GetNameRecord(g_army.firstName);
        std::memcpy(own, shown.text, sizeof shown.text);
        text = own;
    }
    Framework::MenuDrawObject* typeText = FindDrawObject(TypePane);
    Framework::SetDrawObjectText(typeText, text);
    if (typeText != nullptr) typeText->SetPattern(static_cast<u16>(type));
    // The emblem's style: the unit's derived row value, counted from 1 (0 stays 0).
    const i16 emblemValue =
        static_cast<i16>(g_battleDataManager.GetRowDerivedData(unit.classId, GetUnitId(unit), unit.flags).b);
    const u16 emblemStyle = static_cast<u16>(emblemValue > 0 ? emblemValue - 1 : 0);
    Framework::MenuDrawObject* emblem = FindDrawObject(EmblemPane);
    if (emblem != nullptr) emblem->SetPattern(emblemStyle);
    // The emblem's vertex colours: the colour rows of the unit's kind, top and bottom alternating.
    const u32 kind = g_battleDataManager.LookupKindByte(unit.side, static_cast<u8>(unit.variantFlags));
    const u32 top = MenuDataManager::Colour(static_cast<i32>(2 * kind + 5)) | 0x80000000u;
    const u32 bottom = MenuDataManager::Colour(static_cast<i32>(2 * kind + 6)) | 0x80000000u;
    const u32 colours[4] = {top, bottom, top, bottom};
    if (emblem != nullptr) emblem->SetColors(colours);
    Framework::MenuDrawObject* word = FindDrawObject(WordPane);
    const char* wordTexture = (unit.variantFlags & 0x20) != 0   ? "word_0001_00"
                              : (unit.variantFlags & 0x80) != 0 ? "word_0000_00"
                                                                : nullptr;
    Show(word, false);
    if (word != nullptr && wordTexture != nullptr && !word->IsDummy()) {
        (void)word->SetTexture(wordTexture);
        word->SetPattern((unit.variantFlags & 0x20) != 0 ? 1 : 0);
        Show(word, true);
    }
    nn::diag::LogVerbose(1, "kivo: various info: type %d \"%s\", emblem style %u, word %s", type, text,
                         unsigned(emblemStyle), wordTexture != nullptr ? wordTexture : "none");
    nn::diag::LogVerbose(1, "kivo: various info: the emblem takes the colours of kind %u (%08x %08x)", unsigned(kind),
                         unsigned(top), unsigned(bottom));
}

} // namespace Kivo::Application
