#include <algorithm>
#include <cstring>

#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/NameTextEncoding.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/font/FontProvider.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/textservice/KestoTextServiceManager.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
using Window = MenuNameInput::MenuNameInputWindow;

namespace {

constexpr i32 SeChosen = 1, SeBack = 2, SeEntryEnd = 3;

struct CommandEntry {
    i32 text;
    i32 command;
    bool withoutCancel;
};
constexpr CommandEntry kCommands[4] = {
    {428, Window::StartEntry, true},
    {424, Window::Restore, true},
    {124, Window::CancelName, false},
    {125, Window::DecideName, true},
};

ks::lyt::TextPane* TextPaneOf(const MenuDrawObject* object) {
    return object != nullptr && !object->IsDummy() ? dynamic_cast<ks::lyt::TextPane*>(object->pane) : nullptr;
}

f32 LaidOutWidth(ks::lyt::TextPane* pane, const std::string& text) {
    pane->setText(text.empty() ? " " : text.c_str());
    // The text's own extent: the laid-out size is the pane's box when it has one.
    const ks::lyt::TextFont* font = pane->getTextFont();
    const ks::text::Text* laid = font != nullptr ? font->getText() : nullptr;
    return laid != nullptr && !text.empty() ? laid->bounds[2] - laid->bounds[0] : 0.0f;
}

char32_t ReplacementCharacter() {
    const std::u32string r = DecodeUtf8ToUtf32(GetMenuText(MenuNameInput::ReplacementText, 0));
    return r.empty() ? U'?' : r[0];
}

Ov::TextService::TextServiceManager* Service() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    return view != nullptr ? view->textService.get() : nullptr;
}

} // namespace

Window::MenuNameInputWindow(MenuNameInput* o) : owner(o) {
    MenuDrawObject* dummy = &Framework::DummyDrawObject();
    frame = subject = counter = nameArea = name = selectionBar = underline = caret = dummy;
    candidatePanel = candidateList = keyboardPanel = keyboardImage = measure = furtherNames = dummy;
}

Window::~MenuNameInputWindow() {
    if (owner != nullptr && owner->keyboardWindow == this) owner->keyboardWindow = nullptr;
}

bool Window::ReplaceMissingGlyphs(std::u32string& text, MenuDrawObject* pane) const {
    ks::lyt::TextPane* tp = TextPaneOf(pane);
    const ks::lyt::TextFont* tf = tp != nullptr ? tp->getTextFont() : nullptr;
    ks::text::font::Font* font = tf != nullptr ? tf->getFont() : nullptr;
    if (font == nullptr) return false;
    bool replaced = false;
    char32_t replacement = 0;
    for (char32_t& c : text) {
        if (font->hasGlyph(static_cast<u32>(c))) continue;
        if (replacement == 0) replacement = ReplacementCharacter();
        c = replacement;
        replaced = true;
    }
    return replaced;
}

void Window::NormalizeNameText(const std::string& text, std::string& out) {
    std::u32string decoded = DecodeUtf8ToUtf32(text);
    (void)ReplaceMissingGlyphs(decoded, name);
    out = EncodeUtf32ToUtf8(decoded);
}

int Window::Fit(const std::u32string& text, MenuDrawObject* pane, f32 limit, bool keepCells) {
    ks::lyt::TextPane* tp = TextPaneOf(pane);
    if (keepCells) cells.clear();
    if (tp == nullptr) return static_cast<int>(text.size());
    const f32 top = pane->y, height = pane->h;
    f32 before = 0;
    int kept = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        const f32 width = LaidOutWidth(tp, EncodeUtf32ToUtf8(text.substr(0, i)));
        if (limit > 0 && width > limit) break;
        if (keepCells) cells.push_back(Cell{before, top, width - before, height});
        before = width;
        kept = static_cast<int>(i);
    }
    return kept;
}

void Window::MeasureText(const std::u32string& text, f32 rect[4]) {
    ks::lyt::TextPane* tp = TextPaneOf(name);
    const f32 width = tp != nullptr ? LaidOutWidth(tp, EncodeUtf32ToUtf8(text)) : 0.0f;
    rect[0] = name->x;
    rect[1] = name->y;
    rect[2] = name->y + name->h;
    rect[3] = name->x + width;
}

bool Window::Validate(std::u32string& text, int* out) {
    validatedName.clear();
    const int length = static_cast<int>(text.size());
    bool missing = ReplaceMissingGlyphs(text, name);
    int a = maximumCharacters;
    ks::lyt::PaneBase* group = furtherNames->IsDummy() ? nullptr : furtherNames->pane;
    for (ks::lyt::PaneBase* c = group != nullptr ? group->getFirstChild() : nullptr; c != nullptr; c = c->getNext()) {
        if (measure->pane == c) continue;
        auto* further = dynamic_cast<ks::lyt::TextPane*>(c);
        if (further == nullptr) continue;
        std::u32string copy = text;
        const ks::lyt::TextFont* tf = further->getTextFont();
        if (ks::text::font::Font* f = tf != nullptr ? tf->getFont() : nullptr)
            for (char32_t ch : copy)
                if (!f->hasGlyph(static_cast<u32>(ch))) missing = true;
        int fits = 0;
        const f32 limit = further->getParam() != nullptr ? further->getParam()->getData().size[0] : 0.0f;
        for (size_t i = 1; i <= copy.size(); ++i) {
            if (limit > 0 && LaidOutWidth(further, EncodeUtf32ToUtf8(copy.substr(0, i))) > limit) break;
            fits = static_cast<int>(i);
        }
        a = std::min(a, fits);
    }
    a = std::min(a, length);
    const int b = Fit(text, name, nameArea->IsDummy() ? 0.0f : nameArea->w, true);
    int count = std::min(a, b);
    if (count != length) {
        if (owner != nullptr) owner->ShowTooLongWarning(this);
        lastCutLength = static_cast<i8>(count);
    }
    if (maximumCharacters < count) count = maximumCharacters;
    allGlyphsAvailable = missing ? 0 : 1;
    validatedName = EncodeUtf32ToUtf8(text.substr(0, static_cast<size_t>(count)));
    const bool cut = count < length;
    currentCount = static_cast<i8>(count);
    UpdateCounter();
    if (!cut && owner != nullptr) {
        MenuHelp* help = MenuHelp::GetCurrent();
        const bool warning = help != nullptr && help->kind == 2 && help->shared.released == 0;
        if (!warning || count < lastCutLength) owner->ShowHelpPrompt(false, false);
    }
    if (out != nullptr) *out = count;
    return cut;
}

void Window::UpdateCounter() {
    const std::string text = NameCounterText(currentCount, maximumCharacters);
    std::snprintf(counterText, sizeof counterText, "%s", text.c_str());
    SetPaneString(counter->IsDummy() ? nullptr : counter->pane, counterText);
}

void Window::ShowName() {
    SetPaneString(name->IsDummy() ? nullptr : name->pane, shownText.c_str());
}

void Window::PlaceCaret() {
    if (caret->IsDummy()) return;
    const int p = caretPosition;
    // The caret's place in the layout is the name's left edge.
    if (p > 0 && static_cast<size_t>(p) <= cells.size()) {
        const Cell& c = cells[static_cast<size_t>(p) - 1];
        caret->SetPositionXRaw(caretLeft + c.left + c.width);
    } else if (p == 0) {
        caret->SetPositionXRaw(caretLeft);
    }
}

void Window::SetNameUtf16(const char16_t* text) {
    if (Ov::TextService::TextServiceManager* service = Service(); service != nullptr && service->closed == 0) {
        service->SetText(text);
        return;
    }
    std::u16string s;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
        s.push_back(*p);
    SetNameUtf8(EncodeUtf16ToUtf8(s).c_str());
}

void Window::SetNameUtf8(const char* text) {
    if (Ov::TextService::TextServiceManager* service = Service(); service != nullptr && service->closed == 0) {
        std::u16string s = DecodeUtf8ToUtf16(text != nullptr ? text : "");
        service->SetText(s.c_str());
        return;
    }
    shownText = text != nullptr ? text : "";
    std::u32string decoded = DecodeUtf8ToUtf32(shownText);
    int count = 0;
    if (Validate(decoded, &count)) shownText = validatedName;
    else shownText = EncodeUtf32ToUtf8(decoded);
    ShowName();
}

void Window::BuildCommands() {
    commandCount = 0;
    const bool withCancel = owner != nullptr && owner->cancelAllowed != 0;
    for (const CommandEntry& e : kCommands) {
        if (!withCancel && !e.withoutCancel) continue;
        Framework::ContextMenuInfo& row = commandRows[commandCount++];
        row.Clear();
        Framework::SetContextMenuInfoText(row, e.text);
        row.value = static_cast<u16>(e.command);
        row.enabled = 1;
    }
    if (commandPanel == nullptr) commandPanel = CreateMenuCommand(nullptr, this);
    if (commandPanel == nullptr) return;
    commandInfo = MenuCommandOpenInfo{};
    commandInfo.styleFlags = MenuCommand::DefaultStyle;
    commandInfo.owner = this;
    commandInfo.rows = commandRows;
    commandInfo.rowCount = commandCount;
    commandInfo.displayedRows = commandCount;
    commandPanel->cursorRow = 0;
    commandPanel->SetPriority(Priority);
    commandPanel->flags |= Flags::AcceptsInput;
    commandPanel->OpenWithParam(commandInfo, false);
}

void Window::OnOpen() {
    // The layout is made at the first naming: one made at start-up would hold a layout slot for
    // the whole run.
    if (GetLayoutInstance() == nullptr) {
        const int layout = Framework::GetLayoutIdByName(LayoutName);
        if (layout < 0 || !LoadLayout(layout, 0))
            nn::diag::LogVerbose(2, "menu: no layout %s; the name entry runs without its panes", LayoutName);
    }
    SetInputAccept(true);
    currentCount = 0;
    caretPosition = 0;
    lastCutLength = 0;
    if (owner != nullptr) maximumCharacters = static_cast<i8>(owner->maximumCharacters);
    frame = FindByPaneHash(drawObjects, FramePane);
    subject = FindByPaneHash(drawObjects, SubjectPane);
    counter = FindByPaneHash(drawObjects, CounterPane);
    nameArea = FindByPaneHash(drawObjects, NameAreaPane);
    name = FindByPaneHash(drawObjects, NamePane);
    caret = FindByPaneHash(drawObjects, CaretPane);
    selectionBar = FindByPaneHash(drawObjects, SelectionPane);
    underline = FindByPaneHash(drawObjects, UnderlinePane);
    keyboardPanel = FindByPaneHash(drawObjects, KeyboardPanelPane);
    keyboardImage = FindByPaneHash(drawObjects, KeyboardImagePane);
    candidatePanel = FindByPaneHash(drawObjects, CandidatePanelPane);
    candidateList = FindByPaneHash(drawObjects, CandidateListPane);
    measure = FindByPaneHash(drawObjects, MeasurePane);
    furtherNames = FindByPaneHash(drawObjects, FurtherNamesPane);
    frame->SetVisible(true, true);
    if (!caretPlaced) {
        caretLeft = !caret->IsDummy() && caret->pane->getParam() != nullptr ? caret->pane->getParam()->getData().position[0] : 0.0f;
        caretPlaced = 1;
    }
    underlineOffset = underline->x;
    underline->SetWidth(0);
    underline->SetPositionXRaw(0);
    keyboardPanel->SetVisible(false, true);
    MenuDrawObject* anchor = FindByPaneHash(drawObjects, AnchorPane);
    MenuDrawObject* reference = FindByPaneHash(drawObjects, KeyboardReferencePane);
    if (!anchor->IsDummy() && !reference->IsDummy())
        reference->SetPosition(static_cast<f32>(anchor->GetPositionX()), static_cast<f32>(anchor->GetPositionY()));
    static constexpr i32 SubjectRows[3] = {24, 25, 27};
    const int mode = owner != nullptr ? owner->mode : 0;
    if (mode >= 0 && mode <= 2)
        SetPaneString(subject->IsDummy() ? nullptr : subject->pane,
                      GetMenuText(static_cast<i32>(MenuDataManager::Constant(SubjectRows[mode])), 0));
    candidatePanel->SetVisible(false, true);
    candidateRows.clear();
    candidateRows.reserve(100);
    BuildCommands();
    cursorAnnounced = 0;
    commandsFrozen = 0;
    // Made ready, not shown: only a pop-up would show it.
    if (contextMenu == nullptr) {
        contextMenu = Framework::NewMenuWindow<NameinputContextMenu>();
        if (contextMenu != nullptr) {
            contextMenu->Open(0, nullptr);
            contextMenu->flags |= Flags::FromFactory;
            contextMenu->onChosen = [this](u8 command) { (void)DispatchCommand(command); };
        }
    }
    UpdateCounter();
    closing = 0;
    windowState = -1;
    SetState(Idle);
}

void Window::SetState(int state) {
    if (state == windowState) return;
    windowState = state;
    Framework::MenuFocusStack& focus = Framework::CurrentFocusStack();
    switch (state) {
    case Idle:
    case Entry:
        if (commandPanel != nullptr) {
            Framework::PopMenuFocus(focus, commandPanel);
            Framework::RemoveInputWindow(commandPanel);
        }
        if (state == Idle) {
            Framework::PopMenuFocus(focus, this);
            Framework::RemoveInputWindow(this);
            caret->SetVisible(false, true);
        } else {
            Framework::PushMenuFocus(focus, this);
            Framework::AddInputWindow(this);
            if (owner != nullptr) owner->ShowHelpPrompt(false, true);
            PlaceCaret();
            caret->SetVisible(true, true);
        }
        break;
    case Commands:
        Framework::PopMenuFocus(focus, this);
        Framework::RemoveInputWindow(this);
        caret->SetVisible(false, true);
        if (commandPanel != nullptr) {
            Framework::AddInputWindow(commandPanel);
            Framework::PushMenuFocus(focus, commandPanel);
            if (cursorAnnounced == 0) {
                commandPanel->SetCursor();
                cursorAnnounced = 1;
            }
        }
        break;
    case Finished:
        commandsFrozen = 1;
        if (commandPanel != nullptr) Framework::PopMenuFocus(focus, commandPanel);
        break;
    default: break;
    }
    nn::diag::LogVerbose(1, "name entry: keyboard window state %d", state);
}

void Window::StartInput() {
    if (closing != 0) {
        EndOfEntry(false);
        return;
    }
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    if (view == nullptr) return;
    if (view->textService) {
        startPending = 1;
        return;
    }
    startPending = 0;
    MenuSystemButton* button = MenuSystemButton::Get();
    systemButtonWasHidden = button != nullptr && (button->systemFlags & MenuSystemButton::FlagUsable) != 0 ? 1 : 0;
    MenuSystemButton::SetHidden(false);
    if (!view->OpenTextService() || !view->textService) {
        nn::diag::LogVerbose(0, "name entry: the text service could not be opened");
        return;
    }
    Ov::TextService::TextServiceManager& service = *view->textService;
    service.ClearCallbacks();
    service.textChanged = [this](std::u32string& text, int& length) {
        int count = 0;
        const bool cut = Validate(text, &count);
        length = count;
        return cut;
    };
    service.onEditing = [this] {
        if (textEntryActive == 0) return;
        SetState(Entry);
    };
    const u32* texture = service.GetTextureId();
    if (texture != nullptr && *texture != 0xFFFFFFFFu && !keyboardImage->IsDummy()) {
        Framework::MenuImageDrawObject::SetTextureSlot(keyboardImage->pane, static_cast<i32>(*texture), 0);
        nn::diag::LogVerbose(1, "name entry: the keyboard image shows texture %u", *texture);
    }
    const f32 h = static_cast<f32>(service.GetKeyboardHeight());
    MenuDrawObject* reference = FindByPaneHash(drawObjects, KeyboardReferencePane);
    if (!reference->IsDummy() && !frame->IsDummy() &&
        static_cast<f32>(reference->GetPositionY()) < h + static_cast<f32>(frame->GetPositionY()))
        frame->SetPositionYRaw(h + static_cast<f32>(frame->GetPositionY()) - static_cast<f32>(reference->GetPositionY()));
    keyboardPanel->SetVisible(true, true);
    SetNameUtf8(shownText.c_str());
    service.SetVisible(true);
    sawEditing = 0;
    entryPhase = 1;
}

void Window::StopInput(bool keepState) {
    EndOfEntry(keepState);
}

void Window::EndOfEntry(bool keepState) {
    if (textEntryActive == 0 && entryPhase == 0) return;
    (void)Framework::PlayMenuSe(SeEntryEnd);
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    if (Ov::TextService::TextServiceManager* service = Service()) {
        OnTextUpdate(*service);
        if (service->IsVisible()) service->SetVisible(false);
        service->ClearCallbacks();
    }
    for (u16 i = 0; i < commandCount; ++i)
        commandRows[i].enabled = 1;
    if (commandPanel != nullptr && commandPanel->live != 0) commandPanel->RebuildList();
    if (!keepState) SetState(Commands);
    if (systemButtonWasHidden != 0) MenuSystemButton::SetHidden(true);
    keyboardPanel->SetVisible(false, true);
    if (view != nullptr) view->CloseTextService();
    textEntryActive = 0;
    entryPhase = 0;
    nn::diag::LogVerbose(1, "name entry: typing ended with \"%s\" (%s)", validatedName.c_str(), counterText);
}

void Window::OnTextUpdate(Ov::TextService::TextServiceManager& service) {
    if (service.text.size() > static_cast<size_t>(MaxServiceCharacters)) {
        service.SetVisible(false);
        return;
    }
    if (service.textModified != 0) {
        service.textModified = 0;
        std::u32string text = service.text;
        (void)ReplaceMissingGlyphs(text, name);
        (void)Fit(text, name, 0.0f, true);
        shownText = EncodeUtf32ToUtf8(text);
        (void)Fit(text, name, 0.0f, true);
    }
    caretPosition = service.GetCursorPos();
    PlaceCaret();
    // The host's keyboard has no selection and no composition.
    selectionBar->SetWidth(0);
    underline->SetWidth(0);
    const std::vector<std::string>& candidates = service.GetCandidates();
    if (!candidates.empty()) {
        FillCandidates(candidates, 0);
    } else if (candidatePanel->IsVisible()) {
        if (candidatesHiddenPending == 0)
            candidatesHiddenPending = 1;
        else {
            candidatePanel->SetVisible(false, true);
            candidatesHiddenPending = 0;
        }
    }
    ShowName();
}

void Window::FillCandidates(const std::vector<std::string>& candidates, int selected) {
    candidateRows = BuildNameCandidateRows(static_cast<int>(candidates.size()));
    selectedCandidate = selected;
    selectedRow = NameCandidateRowOf(selected);
    candidatePanel->SetVisible(!candidateRows.empty(), true);
}

void Window::OnUpdate() {
    if (closing != 0) return;
    if (startPending != 0) StartInput();
    Ov::TextService::TextServiceManager* service = Service();
    if (entryPhase == 0 || service == nullptr) return;
    service->Update();
    if (entryPhase == 1) {
        if (!service->IsEditing()) return;
        textEntryActive = 1;
        SetState(Entry);
        for (u16 i = 0; i < commandCount; ++i)
            commandRows[i].enabled = 0;
        entryPhase = 2;
        sawEditing = 1;
        nn::diag::LogVerbose(1, "name entry: the keyboard is up");
        return;
    }
    if (owner != nullptr) owner->ShowHelpPrompt(true, true);
    OnTextUpdate(*service);
    // Enter or cancel on the keyboard hides it: the entry ends.
    if (!service->IsEditing()) EndOfEntry(false);
}

int Window::DispatchCommand(int command) {
    if (entryPhase != 0 && command != EndEntry) return 2;
    switch (command) {
    case StartEntry:
        (void)Framework::PlayMenuSe(SeChosen);
        StartInput();
        return 2;
    case Restore:
        (void)Framework::PlayMenuSe(SeChosen);
        if (owner != nullptr) {
            owner->restoring = 1;
            owner->ShowDefaultName();
            owner->restoring = 0;
        }
        return 3;
    case CancelName:
        if (owner != nullptr) owner->OpenCancelQuestion(true);
        return 2;
    case DecideName:
        (void)Framework::PlayMenuSe(SeChosen);
        SetState(Idle);
        if (owner != nullptr) owner->TryDecide();
        return 2;
    case EndEntry:
        (void)Framework::PlayMenuSe(SeChosen);
        if (textEntryActive != 0) EndOfEntry(false);
        return 3;
    default: return 2;
    }
}

u64 Window::OnCommandEvent(u64 code) {
    if (owner == nullptr || owner->cancelled != 0) return 0;
    switch (code) {
    case CommandCode::Decide: {
        if (commandsFrozen != 0 || commandPanel == nullptr) return DecideKeep;
        const i32 row = commandPanel->cursorRow;
        if (row < 0 || row >= commandCount) return DecideKeep;
        return static_cast<u64>(DispatchCommand(commandRows[row].value));
    }
    case CommandCode::Cancel:
        if (commandsFrozen == 0 && owner->cancelAllowed != 0 && entryPhase == 0) {
            owner->PlayCancelSe();
            owner->OpenCancelQuestion(false);
        }
        return 1;
    case CommandCode::HoverMoved:
        if (cursorAnnounced == 0 && commandPanel != nullptr) {
            cursorAnnounced = 1;
            commandPanel->SetCursor();
        }
        return 0;
    case CommandCode::PointerLeft: owner->ShowHelpPrompt(true, true); return 0;
    default: return 0;
    }
}

void Window::OnPointerInput(const Framework::MenuInputState& in) {
    if (closing != 0) return;
    Ov::TextService::TextServiceManager* service = Service();
    if (service == nullptr || IsMenuCursorActive() || service->IsEditing()) return;
    if (in.source != Framework::InputSourcePointer || (in.pointer.trigger & Framework::PointerButton::Right) == 0) return;
    if (textEntryActive != 0) {
        if (service->IsVisible()) {
            service->SetVisible(false);
        } else {
            EndOfEntry(false);
        }
        nn::diag::LogVerbose(1, "name entry: the pointer's back ends the typing");
        return;
    }
    if (owner != nullptr && owner->cancelAllowed != 0 && entryPhase == 0) {
        owner->PlayCancelSe();
        owner->OpenCancelQuestion(false);
    }
}

u64 Window::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        flags |= Flags::CursorOwned;
        SetPriority(Priority);
        break;
    case Id::OpenStarted: OnOpen(); break;
    case Id::Update: OnUpdate(); break;
    case Id::CloseStarted:
        closing = 1;
        SetInputAccept(false);
        EndOfEntry(true);
        SetState(Idle);
        if (commandPanel != nullptr) {
            CloseCommand(commandPanel, 0, false, true);
            (void)MenuWindow::SoftClose(commandPanel, true);
            commandPanel = nullptr;
        }
        // A shown pop-up closes and the menu framework ends it; one never shown is kept for the
        // next naming.
        if (contextMenu != nullptr && (contextMenu->flags & Flags::Open) != 0) {
            contextMenu->StartClose(true);
            contextMenu = nullptr;
        }
        break;
    case Id::Destroy:
        SetState(Idle);
        commandPanel = nullptr;
        // The menu tree ends the pop-up with the other windows; it may already be gone.
        contextMenu = nullptr;
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnPointerInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    case CommandEventMsg: return OnCommandEvent(msg.param1);
    default: break;
    }
    return 0;
}

bool NameinputContextMenu::Close() {
    const bool shown = (flags & Framework::MenuWindowFlags::Enabled) != 0;
    const bool closed = MenuContextMenu::Close();
    MenuWindow::SetEnable(this, false);
    return closed || shown;
}

bool NameinputContextMenu::OnSelect(u16 value) {
    if (onChosen) onChosen(static_cast<u8>(value & 0xFF));
    StartClose(false);
    return true;
}

void NameinputContextMenu::OnCancel() {
    StartClose(false);
}

void NameinputContextMenu::OnClosed() {
    SetActive(false);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    StartLayoutAnim("MenuFadeOut", true);
}

} // namespace Kivo::Application
