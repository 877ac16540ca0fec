// The rows of a context menu: every item's icon, label, sub-label, number, markers and mark
// filled into the templates and copied into its row, the rows measured against the layout's
// measuring panes, the frame and list sized to the widest row within the limits, and the row
// callbacks bound.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace Pane = ContextMenuPane;

namespace {

f32 Trunc(f32 v) {
    return std::trunc(v);
}

const char* MenuText(i32 id, int which) {
    if (id < -999 || id >= Kivo::Application::MenuTextIdLimit) return "";
    return Kivo::Application::GetMenuText(id, which);
}

void SetText(MenuDrawObject* o, const char* text) {
    SetDrawObjectText(o, text);
}

f32 LaidOutWidth(MenuDrawObject* o) {
    return GetDrawObjectTextWidth(o);
}

void SetNumber(MenuDrawObject* o, i32 value) {
    if (auto* n = dynamic_cast<MenuNumDrawObject*>(o)) {
        n->SetValue(value);
        return;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    SetText(o, digits);
}

void SetImage(MenuDrawObject* o, const ContextMenuInfo& item, const char* name) {
    auto* image = dynamic_cast<MenuImageDrawObject*>(o);
    if (image == nullptr) return;
    image->texture = item.iconTexture;
    image->SetTextureId(name != nullptr ? Kivo::Application::FindIconTextureId(name) : -1);
}

// Copies what a template shows into the row's own pane: visibility, alpha, position and text.
void CopyFromTemplate(MenuDrawObject* from, MenuDrawObject* to, const char* text) {
    CopyDrawObjectFromTemplate(from, to, text);
}

} // namespace

void MenuContextMenu::createMenuList(const ContextMenuInfo* source, i16 count) {
    LoadLayout();
    if (source == nullptr) count = 0;
    items.clear();
    FindDrawObject(Pane::HiddenOnBuild)->SetVisible(false, true);

    const f32 minWidth = GetDrawObjectWidth(Pane::MinWidth);
    const f32 maxWidth = GetDrawObjectWidth(Pane::MaxWidth);
    const f32 leftMargin = GetDrawObjectWidth(Pane::LeftMargin);
    const f32 leftGap = GetDrawObjectWidth(Pane::LeftGap);
    const f32 iconGap = GetDrawObjectWidth(Pane::IconGap);
    const f32 borderLeft = GetDrawObjectWidth(Pane::BorderLeft);
    const f32 borderRight = GetDrawObjectWidth(Pane::BorderRight);
    const f32 arrowGap = GetDrawObjectWidth(Pane::ArrowGap);
    const f32 numberGap = GetDrawObjectWidth(Pane::NumberGap);
    const f32 frameExtra = FindDrawObject(Pane::FrameExtra)->GetPaneRect(false).h;

    MenuDrawObject* icon = FindDrawObject(Pane::Icon);
    MenuDrawObject* iconFrame = FindDrawObject(Pane::IconFrame);
    MenuDrawObject* label = FindDrawObject(Pane::Label);
    MenuDrawObject* subLabel = FindDrawObject(Pane::SubLabel);
    MenuDrawObject* arrow = FindDrawObject(Pane::Arrow);
    MenuDrawObject* number = FindDrawObject(Pane::Number);
    MenuDrawObject* marker1 = FindDrawObject(Pane::Marker1);
    MenuDrawObject* marker2 = FindDrawObject(Pane::Marker2);
    MenuDrawObject* markerFrame = FindDrawObject(Pane::MarkerFrame);
    MenuDrawObject* noNumber = FindDrawObject(Pane::NoNumber);
    MenuDrawObject* markGroup = FindDrawObject(Pane::MarkGroup);
    MenuDrawObject* frame2 = FindDrawObject(Pane::Frame2);

    subLabel->SetVisible(false, true);
    markGroup->SetVisible(false, true);
    noNumber->SetVisible(true, true);
    markerFrame->SetVisible(false, true);
    number->SetVisible(false, true);
    frameObject = FindDrawObject(Pane::Frame);

    const i32 n = std::max<i32>(count, 0);
    const i32 rows = std::min<i32>(n, maxRows);
    if (list != nullptr) {
        list->ClearScroll();
        list->SetItemCount(n);
    }
    // One item per row; the list shows the frame's rows and its scroll bar brings in the rest.
    if (auto* lo = dynamic_cast<MenuListDrawObject*>(listObject)) lo->SetVisibleItemCount(1, static_cast<u32>(n));
    const f32 rowPitch = RowPitch();
    if (rows >= 1) {
        const f32 listHeight = rowPitch * static_cast<f32>(rows);
        frameObject->SetHeight(frameExtra + listHeight);
        frame2->SetHeight(frameExtra + listHeight);
        listObject->SetHeight(listHeight);
        // The list shows at most the frame's rows and scrolls through the rest.
        if (list != nullptr) list->listWindow->height = listHeight;
    } else {
        frameObject->SetHeight(rowPitch + 60);
        frame2->SetHeight(rowPitch + 60);
    }
    frameObject->SetVisible(true, true);
    frame2->SetVisible(true, true);

    bool hasArrows = false;
    for (i32 i = 0; i < n; ++i)
        hasArrows = hasArrows || source[i].hasSubMenu != 0;
    const f32 base = Trunc(leftMargin + leftGap);
    const f32 labelX = label->GetLocalPosition().x;
    f32 widest = 0;

    for (i32 i = 0; i < n; ++i) {
        items.push_back(source[i]);
        const ContextMenuInfo& item = items.back();
        const bool enabled = item.enabled != 0;
        icon->SetVisible(true, true);
        iconFrame->SetVisible(false, true);
        const f32 iconWidth = icon->GetPaneRect(false).w;
        f32 rowWidth = Trunc(iconGap + iconWidth + base);
        label->SetPositionXRaw(labelX);
        arrow->SetVisible(item.hasSubMenu != 0, true);
        if (hasArrows) rowWidth = Trunc(arrowGap + arrow->GetPaneRect(false).w + rowWidth);

        // The icon: a texture, an item's icon, a name, a command's icon; else none.
        if (item.iconTexture != nullptr) {
            SetImage(icon, item, nullptr);
        } else if (item.itemIconId != 0xFFFF) {
            SetImage(icon, item, Kivo::Application::GetItemIconNameForId(item.itemIconId));
            iconFrame->SetVisible(true, true);
        } else if (item.iconName[0] != '\0') {
            SetImage(icon, item, item.iconName);
        } else if (item.kind == ContextMenuInfo::KindCommand) {
            Kivo::Application::MenuCommandRow row;
            if (Kivo::Application::GetMenuCommandRow(item.textId, row)) {
                SetImage(icon, item, Kivo::Application::GetIconPartsName(row.iconRow));
            } else {
                nn::diag::LogVerbose(1, "menu: command row %d of a context menu item is not in the command table",
                                     item.textId);
                icon->SetVisible(false, true);
                label->SetPositionXRaw(leftMargin);
                rowWidth -= iconWidth;
            }
        } else {
            icon->SetVisible(false, true);
            label->SetPositionXRaw(leftMargin);
            rowWidth -= iconWidth;
        }

        subLabel->SetVisible(false, true);
        const char* labelText = "";
        const char* subText = nullptr;
        if (item.textId == -1) {
            labelText = item.label != nullptr ? item.label : "";
        } else if (item.kind == ContextMenuInfo::KindMenuText) {
            labelText = MenuText(item.textId, 0);
        } else {
            Kivo::Application::MenuCommandRow row;
            const bool found = Kivo::Application::GetMenuCommandRow(item.textId, row);
            if (found && row.nameTextId < Kivo::Application::MenuTextIdLimit) labelText = MenuText(row.nameTextId, 0);
            if (found) {
                SetSubLabel(subLabel, row.padSubLabel, row.pointerSubLabel);
                const bool pointer = GetInputSource() == InputSourcePointer && row.pointerSubLabel != 0;
                subText = MenuText(pointer ? row.pointerSubLabel : row.padSubLabel, 0);
            } else {
                nn::diag::LogVerbose(1, "menu: command row %d of a context menu item is not in the command table",
                                     item.textId);
            }
        }
        SetText(label, labelText);

        number->SetVisible(false, true);
        marker1->SetVisible(false, true);
        marker2->SetVisible(false, true);
        if (item.number >= 0) {
            SetNumber(number, item.number);
            number->SetVisible(true, true);
            rowWidth = Trunc(numberGap + number->GetPaneRect(false).w + rowWidth);
            MenuDrawObject* marker = item.marker == 2 ? marker2 : item.marker == 1 ? marker1 : nullptr;
            if (marker != nullptr) {
                marker->SetVisible(true, true);
                rowWidth += marker->GetPaneRect(false).w;
                markerFrame->SetVisible(true, true);
            }
            noNumber->SetVisible(false, true);
        }

        for (MenuDrawObject* o : {icon, label, subLabel, arrow, number})
            o->SetAlpha(enabled ? 255 : 128);
        if (!enabled) arrow->SetVisible(false, true);
        markGroup->SetVisible(item.mark != 0, true);

        rowWidth += LaidOutWidth(label);
        widest = std::max(widest, rowWidth);

        for (u32 hash : {Pane::Icon, Pane::IconFrame, Pane::Arrow, Pane::Marker1, Pane::Marker2, Pane::MarkerFrame,
                         Pane::NoNumber, Pane::MarkGroup})
            CopyFromTemplate(FindDrawObject(hash), RowChild(i, hash), nullptr);
        CopyFromTemplate(label, RowChild(i, Pane::Label), labelText);
        CopyFromTemplate(subLabel, RowChild(i, Pane::SubLabel), subText);
        if (MenuDrawObject* rowNumber = RowChild(i, Pane::Number)) {
            CopyFromTemplate(number, rowNumber, nullptr);
            if (item.number >= 0) SetNumber(rowNumber, item.number);
        }
    }

    const f32 content = std::clamp(widest, minWidth, std::max(minWidth, maxWidth));
    frameObject->SetWidth(borderLeft + borderRight + content);
    frame2->SetWidth(borderLeft + borderRight + content);
    listObject->SetWidth(content);
    const f32 backgroundH = FindDrawObject(Pane::RowBackground)->GetPaneRect(false).h;
    const f32 buttonH = FindDrawObject(Pane::RowButton)->GetPaneRect(false).h;
    const f32 highlightH = FindDrawObject(Pane::RowHighlight)->GetPaneRect(false).h;
    for (i32 i = 0; i < rows; ++i) {
        if (MenuDrawObject* o = RowChild(i, Pane::RowBackground)) {
            o->SetWidth(content);
            o->SetHeight(backgroundH);
        }
        if (MenuDrawObject* o = RowChild(i, Pane::RowButton)) {
            o->SetWidth(content - borderLeft);
            o->SetHeight(buttonH);
        }
        if (MenuDrawObject* o = RowChild(i, Pane::RowHighlight)) {
            o->SetWidth(content);
            o->SetHeight(highlightH);
        }
    }
    FindDrawObject(Pane::ListCursor)->SetWidth(content);

    // The row callbacks, with the row index as their second word.
    using namespace std::placeholders;
    for (i32 i = 0; i < n; ++i) {
        MenuDrawObject* button = RowChild(i, Pane::RowButton);
        if (button == nullptr || button->pane == nullptr) continue;
        ks::lyt::PaneBase* p = button->pane;
        p->onDecideCallback = {[this](unsigned long, unsigned long row) { DecideByIndex(static_cast<int>(row), true); },
                               {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(i)}};
        p->onSelectCallback = {[this](unsigned long, unsigned long row) { OnItemHoverIn(static_cast<int>(row)); },
                               {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(i)}};
        p->onLeaveCallback = {[this](unsigned long, unsigned long row) { OnItemHoverOut(static_cast<int>(row)); },
                              {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(i)}};
        p->setResponseEnable(true);
        if (p->pressed == 0) p->setState(0);
    }
    if (listObject->pane != nullptr)
        listObject->pane->onLeaveCallback = {[this](unsigned long, unsigned long) { OnListPointerLeave(); },
                                             {reinterpret_cast<unsigned long>(this), 0}};
    closeButton = FindDrawObject(Pane::CloseButton);
    if (closeButton->pane != nullptr) {
        closeButton->pane->onDecideCallback = {[this](unsigned long, unsigned long) { OnCloseDecide(); },
                                               {reinterpret_cast<unsigned long>(this), 0}};
        closeButton->pane->setResponseEnable(true);
    }
}

} // namespace Kivo::Framework
