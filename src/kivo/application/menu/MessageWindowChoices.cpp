// A message that ends in choices: every line of its first page is one, picked with the list
// cursor; the message waits until one is chosen.
#include <algorithm>

#include "kivo/application/menu/MessageWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;

namespace {

// The first button pane at or below `pane`.
const ks::lyt::ButtonPane* FirstButton(ks::lyt::PaneBase* pane) {
    const ks::lyt::ButtonPane* found = nullptr;
    if (pane == nullptr) return nullptr;
    pane->traverse([&](ks::lyt::PaneBase& p) {
        found = dynamic_cast<const ks::lyt::ButtonPane*>(&p);
        return found != nullptr;
    });
    return found;
}

const char* ButtonStateName(i32 state) {
    static const char* const names[] = {"normal", "hovered", "pressed", "decided", "disabled"};
    return state >= 0 && state < 5 ? names[state] : "?";
}

} // namespace

// A row is as tall as the layout's cursor bar, which the layout draws one text line tall; the
// text's own line height without one.
f32 MessageWindow::RowHeight(const Framework::MenuTextDrawObject* t) const {
    if (choiceCursorPane->pane != nullptr && choiceCursorPane->paneH > 0)
        return static_cast<f32>(choiceCursorPane->paneH);
    return t != nullptr ? static_cast<f32>(t->GetLineHeight(0)) : 0.0f;
}

void MessageWindow::OpenChoiceList() {
    choicesBuilt = 1;
    const Framework::MenuTextDrawObject* t = CurrentText();
    if (t == nullptr || t->text.state == nullptr) return;
    // The rows are read from a working copy, so the shown text and its listener stay as they are.
    const Kivo::Platform::TextObject copy(t->text);
    if (copy.state == nullptr) return;
    // One row for each line of the first page (the text keeps its last line's index).
    const i32 rows = copy.state->firstPageLines + 1;
    const f32 line = RowHeight(t);
    const f32 width = static_cast<f32>(textWidth > 0 ? textWidth : static_cast<i32>(t->w));
    const f32 tx = t->x, ty = t->y;
    const f32 fromFrame = tx - framePane->x;

    // The cursor bar spans the frame; the first frame part follows the text and reaches as far
    // as the text is wider than the second.
    choiceCursorPane->SetPosition(-fromFrame, static_cast<f32>(choiceCursor < 0 ? 0 : choiceCursor) * line);
    choiceCursorPane->SetWidth(framePane->w);
    choiceCursorPane->SetHeight(line);
    // The frame parts stand in the list's own space, which starts at the text.
    choiceFrame[0]->ResetSize();
    choiceFrame[0]->SetWidth(choiceFrame[0]->w + std::max(0.0f, width - choiceFrame[1]->w));
    choiceHighlight->SetPosition(tx, ty);
    choiceHighlight->SetWidth(width);
    choiceHighlight->SetHeight(line * static_cast<f32>(rows));

    // A layout list gives the rows their own panes, each with its button.
    auto* listObject = dynamic_cast<Framework::MenuListDrawObject*>(choiceList);
    auto* listPane = listObject != nullptr ? dynamic_cast<ks::lyt::ListPane*>(listObject->pane) : nullptr;
    if (listPane != nullptr) {
        const f32 cell[2] = {width, line};
        listPane->setItemSize(cell);
        listPane->setColRow(1, static_cast<u16>(std::max(rows, 0)));
        if (choiceTable == nullptr) choiceTable = listObject->table;
    }
    if (choiceTable == nullptr) {
        Framework::ListTableParams p;
        p.owner = this;
        p.columns = 1;
        p.itemCount = rows;
        p.cellWidth = static_cast<i32>(width);
        p.cellHeight = static_cast<i32>(line);
        choiceTable = Framework::MenuListTable::Create(p);
        if (choiceTable != nullptr) Framework::MenuWindow::AddChild(this, choiceTable->listWindow);
    }
    if (choiceTable != nullptr) {
        choiceTable->owner = this;
        choiceTable->itemWidth = static_cast<u16>(width);
        choiceTable->itemHeight = static_cast<u16>(line);
        choiceTable->SetItemCount(rows);
        if (choiceTable->listWindow != nullptr) {
            choiceTable->listWindow->width = width;
            choiceTable->listWindow->height = line * static_cast<f32>(rows);
        }
        // The list takes the input and answers the window; it stops at its ends.
        choiceTable->flags |= Framework::ListFlag::ScrolledThisFrame | Framework::ListFlag::DrivesMenuCursor |
                              Framework::ListFlag::HandlesInput;
        choiceTable->ClearScroll();
        choiceTable->flags &= ~(Framework::ListFlag::CancelSound | Framework::ListFlag::WrapRight |
                                Framework::ListFlag::WrapVertical | Framework::ListFlag::WrapLeft);
        choiceTable->SetCursorImmediate(std::clamp<i32>(choiceCursor, 0, rows - 1), false);
        // Each row's button carries the cursor pane's hash; this host hashes a pane by where it
        // stands, so a row button of another hash is found as the first button of the first row.
        choiceTable->SetItemButtonHash(choiceCursorPane->pane != nullptr &&
                                               choiceCursorPane->pane->getParam() != nullptr
                                           ? choiceCursorPane->pane->getParam()->hashId
                                           : 0);
        if (choiceTable->ItemButton(0) == nullptr && listPane != nullptr) {
            const ks::lyt::ButtonPane* b = FirstButton(listPane->getItem(0));
            choiceTable->SetItemButtonHash(b != nullptr && b->getParam() != nullptr ? b->getParam()->hashId : 0);
        }
        choiceTable->ApplyToggleStates(true);
        // The rows' buttons see the pointer only through the window's layout.
        if (choiceTable->ItemButton(0) != nullptr) flags |= Framework::MenuWindowFlags::LayoutPointer;
        if (choiceTable->ItemButton(0) != nullptr)
            nn::diag::LogVerbose(0, "kivo: message: the choice list's %d rows carry their buttons", int(rows));
    }
    pointerInChoices = 0;
    choiceHighlight->SetVisible(true, true);
}

void MessageWindow::InputSelect(const Framework::MenuInputState& in) {
    if (choicesBuilt == 0 || decided != 0 || choiceTable == nullptr) return;
    // The list reports back as list events: cursor moves and the decision.
    choiceTable->TakeInput(in);
    if (in.source == Framework::InputSourcePointer) {
        // From here the pointer's hover drives the row buttons.
        if (pointerInChoices != 0)
            for (i32 i = 0; i < choiceTable->itemCount; ++i)
                choiceTable->SetItemButtonState(i, ks::lyt::ButtonNormal);
        pointerInChoices = 0;
        return;
    }
    pointerInChoices = 1;
    for (i32 i = 0; i < choiceTable->itemCount; ++i) {
        const i32 state = i != choiceCursor ? ks::lyt::ButtonNormal
                          : decided != 0    ? ks::lyt::ButtonSelected
                                            : ks::lyt::ButtonHover;
        if (choiceTable->SetItemButtonState(i, state))
            nn::diag::LogVerbose(0, "kivo: message: choice row %d's button is %s", int(i), ButtonStateName(state));
    }
    const f32 line = RowHeight(CurrentText());
    choiceCursorPane->SetPositionYRaw(static_cast<f32>(choiceCursor < 0 ? 0 : choiceCursor) * line);
}

} // namespace Kivo::Application
