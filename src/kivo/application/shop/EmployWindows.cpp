#include "kivo/application/shop/EmployWindows.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 HpLabelText = 8065, MpLabelText = 8066, TraitTextBase = 8112;
constexpr i32 AlignmentRowText = 3193, ElementRowText = 3196;
constexpr u16 FirstFemaleCharacter = 163;
constexpr u8 ArmyGroup = 19;

void Text(Framework::MenuDrawObject* o, const char* s) {
    if (o != nullptr) Framework::SetDrawObjectText(o, s != nullptr ? s : "");
}

void Show(Framework::MenuDrawObject* o, bool on) {
    if (o != nullptr) o->SetVisible(on, true);
}

} // namespace

Framework::MenuDrawObject* ShopEmployClassStatusWindow::Serial(u32 serial) {
    return ShopPaneBySerial(this, serial);
}

u64 ShopEmployClassStatusWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(ShopLayout, Entry);
        Text(FindDrawObject(HpLabelPane), GetMenuText(HpLabelText));
        Text(FindDrawObject(MpLabelPane), GetMenuText(MpLabelText));
        return 0;
    case Framework::WindowMsgId::Update:
        if (hasCandidate) Text(Serial(NameSerial), name.text);
        return 0;
    case Framework::WindowMsgId::OpenStarted:
        ShowEmployAlignment(false);
        ShowEmployElement(false);
        lastGender = 255;
        return 0;
    default:
        return 0;
    }
}

void ShopEmployClassStatusWindow::SetGauge(const u32 (&panes)[4], i32 value, i32 max) {
    Framework::MenuDrawObject* bar = FindDrawObject(panes[0]);
    Framework::MenuDrawObject* frame = FindDrawObject(panes[3]);
    if (bar != nullptr && frame != nullptr && !frame->IsDummy()) {
        const f32 full = frame->GetPaneRect(false).w;
        bar->SetWidth(max > 0 ? full * static_cast<f32>(std::clamp(value, 0, max)) / static_cast<f32>(max) : 0.0f);
    }
    SetShopNumber(FindDrawObject(panes[1]), value);
    SetShopNumber(FindDrawObject(panes[2]), max);
}

void ShopEmployClassStatusWindow::SetEmployCandidate(const UNIT_PARAM& param, const STORED_NAME& n, i32 highest) {
    candidate = param;
    name = n;
    highestAttribute = highest;
    hasCandidate = true;
    SetGauge(HpGauge, param.derived[0], param.derived[0]);
    SetGauge(MpGauge, 0, param.derived[1]);
    const u8 gender = param.unitId < FirstFemaleCharacter ? 1 : 2;
    lastGender = gender;
    Text(Serial(ClassSerial), GetClassNameText(param.classId));
    char line[64];
    std::snprintf(line, sizeof line, "Lv %d %s", static_cast<int>(GetEffectiveLevel(param)),
                  gender == 1 ? "male" : "female");
    Text(Serial(LevelSerial), line);
    const u8 group = static_cast<u8>(param.variantFlags & 0x1F);
    std::snprintf(line, sizeof line, group == ArmyGroup ? "Your company" : "Group %u", unsigned(group));
    Text(Serial(GroupSerial), line);
    const u8 trait = static_cast<u8>(param.flags & 7);
    Text(Serial(TraitSerial), trait != 0 ? GetMenuText(TraitTextBase + trait) : "");
    SetShopNumber(Serial(EquipSumSerial), CalcUnitEquipSum(param));
    SetEmployAlignPart(GetEmployAlignment(param));
    SetEmployElementIcon(param.classAttribute);
    Text(Serial(NameSerial), name.text);
    // The eight attributes, one a row of the attribute list.
    if (auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(AttributeListPane))) {
        for (u32 i = 0; i < 8; ++i) {
            ks::lyt::PaneBase* p = list->FindItemChild(i, AttributeValuePane);
            if (p == nullptr || p->getType() != static_cast<u32>(ks::lyt::PaneType::Text)) continue;
            std::snprintf(line, sizeof line, "%d", static_cast<int>(param.derived[2 + i]));
            static_cast<ks::lyt::TextPane*>(p)->setText(line);
        }
    }
    nn::diag::LogVerbose(0, "kivo: shop: the class status shows %s (class %u, level %d, hit points %u, magic %u)",
                         name.text, unsigned(param.classId), static_cast<int>(GetEffectiveLevel(param)),
                         unsigned(param.derived[0]), unsigned(param.derived[1]));
}

void ShopEmployClassStatusWindow::ShowEmployAlignment(bool shown) {
    Show(FindDrawObject(AlignmentPane), shown);
    Show(FindDrawObject(AlignmentFramePane), shown);
    Show(Serial(AlignmentNameSerial), shown);
}

void ShopEmployClassStatusWindow::ShowEmployElement(bool shown) {
    Show(FindDrawObject(ElementPane), shown);
    Show(FindDrawObject(ElementFramePane), shown);
    Show(Serial(ElementNameSerial), shown);
}

void ShopEmployClassStatusWindow::SetEmployAlignPart(i32 value) {
    char part[48];
    std::snprintf(part, sizeof part, "org_parts00_nlc_%04d_00", static_cast<int>(value - 1));
    if (Framework::MenuDrawObject* o = FindDrawObject(AlignmentPane)) (void)o->SetTexture(part);
    Text(Serial(AlignmentNameSerial), value >= 1 && value <= 3 ? GetMenuText(AlignmentRowText + value - 1) : "");
    ShowEmployAlignment(value >= 1 && value <= 3);
}

void ShopEmployClassStatusWindow::SetEmployElementIcon(i32 value) {
    char part[48];
    std::snprintf(part, sizeof part, "org_icon00_element_s_%04d_00", static_cast<int>(value > 0 ? value - 1 : 0));
    if (Framework::MenuDrawObject* o = FindDrawObject(ElementPane)) (void)o->SetTexture(part);
    Text(Serial(ElementNameSerial), value >= 1 && value <= 6 ? GetMenuText(ElementRowText + value - 1) : "");
    ShowEmployElement(value >= 1 && value <= 6);
}

} // namespace Kivo::Application
