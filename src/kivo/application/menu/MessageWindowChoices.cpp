// A message that ends in choices: every line of its first page is one, picked with the list
// cursor; the message waits until one is chosen.
#include <algorithm>

#include "kivo/application/menu/MessageWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;

// A row is as tall as the layout's cursor bar, which the layout draws one text line tall; the
// text's own line height without one.
f32 MessageWindow::RowHeight(const Framework::MenuTextDrawObject* t) const {
    if (choiceCursorPane->pane != nullptr && choiceCursorPane->paneH > 0) return static_cast<f32>(choiceCursorPane->paneH);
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
    }
    pointerInChoices = 0;
    choiceHighlight->SetVisible(true, true);
}

void MessageWindow::InputSelect(const Framework::MenuInputState& in) {
    if (choicesBuilt == 0 || decided != 0 || choiceTable == nullptr) return;
    // The list reports back as list events: cursor moves and the decision.
    choiceTable->TakeInput(in);
    if (in.source == Framework::InputSourcePointer) {
        pointerInChoices = 0;
        return;
    }
    pointerInChoices = 1;
    const f32 line = RowHeight(CurrentText());
    choiceCursorPane->SetPositionYRaw(static_cast<f32>(choiceCursor < 0 ? 0 : choiceCursor) * line);
}

} // namespace Kivo::Application
