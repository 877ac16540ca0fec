#include "kivo/application/menu/MenuNameInput.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/NameTextEncoding.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/framework/ViewFramework.h"
#include "ov/textservice/KestoTextServiceManager.h"

namespace Kivo::Application {

extern SystemSaveData* g_systemSaveData;

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

MenuNameInput* g_menuNameInput = nullptr;

namespace {

struct ModeTexts {
    i32 subjectRow, prompt, intro, confirmRow, confirmOption, fallbackRow;
};
constexpr ModeTexts kModes[3] = {
    {24, 7279, 1031, 29, 2019, 41},
    {25, 7280, 1032, 30, 2062, 42},
    {27, 7282, 1034, 33, 2061, -1},
};

// Sounds of the name entry (menu sound rows 1-3).
constexpr i32 SeChosen = 1, SeBack = 2, SeError = 3;

char g_armyName[MenuNameInput::ArmyBufferSize] = {};
i32 g_savedSystemButtonMode = 4;
bool g_systemButtonWasOpen = false;
// The program's text-variable provider while the entry is open.
Platform::SubstitutionCallback g_savedSubstitution = nullptr;
// Variable 2's text, kept until the next look-up.
std::string g_substitutedName;

// A row of the menu constants names a menu text.
const char* RowText(i32 row) {
    return row < 0 ? "" : GetMenuText(static_cast<i32>(MenuDataManager::Constant(row)), 0);
}

// The message as it reads on screen, its text variables filled in, for the log.
std::string Substituted(const char* message) {
    std::string out;
    for (const char* p = message != nullptr ? message : ""; *p != 0;) {
        if (Platform::IsMarker(p, Platform::SubstitutionMarkerA) || Platform::IsMarker(p, Platform::SubstitutionMarkerB)) {
            if (p[3] == 0) break;
            const char* text = Platform::CallSubstitution(Platform::SubstitutionIndex(p));
            if (text != nullptr) out += Platform::SkipTextHeader(text);
            p += 4;
            continue;
        }
        out += *p++;
    }
    return out;
}

bool OnlySpaces(const char* s) {
    for (; s != nullptr && *s != 0; ++s)
        if (*s != ' ') return false;
    return true;
}

} // namespace

const char* MenuNameInput::SubstituteTextVariable(u32 index) {
    MenuNameInput* c = g_menuNameInput;
    if (c == nullptr) return "";
    switch (index) {
    case 0: return c->mode >= 0 && c->mode <= 2 ? RowText(kModes[c->mode].subjectRow) : "";
    case 1: {
        // The counter's maximum: what follows "cc/" ("12"); a one-digit counter has nothing there.
        const char* counter = c->keyboardWindow != nullptr ? c->keyboardWindow->counterText : "";
        return std::strlen(counter) > 3 ? counter + 3 : "";
    }
    case 2:
        g_substitutedName = c->GetCurrentName();
        return g_substitutedName.c_str();
    default: return "";
    }
}

int NameMaximumCharacters(int language) {
    return language >= 0 && language < 8 && ((0xE1 >> language) & 1) != 0 ? 8 : 12;
}

std::string NameCounterText(int count, int maximum) {
    char text[8];
    if (maximum < 10)
        std::snprintf(text, sizeof text, "%d/%d", count % 10, maximum % 10);
    else
        std::snprintf(text, sizeof text, "%02d/%02d", count % 100, maximum % 100);
    return text;
}

std::vector<NameCandidateRow> BuildNameCandidateRows(int candidateCount) {
    std::vector<NameCandidateRow> rows;
    if (candidateCount <= 0) return rows;
    const int last = candidateCount - 1;
    rows.resize(static_cast<size_t>((candidateCount + 7) / 8));
    for (size_t r = 0; r < rows.size(); ++r) {
        NameCandidateRow& row = rows[r];
        for (int i = 0; i < NameCandidateRow::Cells; ++i) {
            const int d = static_cast<int>(r) * NameCandidateRow::Cells + i;
            row.index[i] = d;
            row.enabled[i] = d <= last ? 1 : 0;
            if (d <= last) row.count = i + 1;
        }
        if (row.count < NameCandidateRow::Cells) {
            rows.resize(r + 1);
            break;
        }
    }
    return rows;
}

MenuNameInput* MenuNameInput::Create() {
    if (g_menuNameInput != nullptr) return g_menuNameInput;
    auto* w = Framework::NewMenuWindow<MenuNameInput>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->MenuWindowWrap::Open(0, &create);
    w->flags |= Flags::FromFactory;
    g_menuNameInput = w;
    return w;
}

MenuNameInput::MenuNameInput() = default;

MenuNameInput::~MenuNameInput() {
    if (g_menuNameInput == this) g_menuNameInput = nullptr;
}

char* MenuNameInput::ArmyNameBuffer() {
    return g_armyName;
}

bool MenuNameInput::Open(OpenParam* p) {
    MenuNameInput* c = g_menuNameInput;
    if (c == nullptr || p == nullptr) return false;
    Framework::HideMenuCursor();
    if (p->destination == nullptr) {
        if (p->mode == ArmyName) {
            const ARMY_NAME_SHORT shown = GetNameRecord(g_army.firstName);
            const size_t n = strnlen(shown.text, sizeof shown.text);
            std::memcpy(g_armyName, shown.text, n);
            g_armyName[n] = 0;
            p->destination = g_armyName;
            p->capacity = ArmyBufferSize;
            p->initialText = g_armyName;
        } else if (p->mode == PlayerName && g_systemSaveData != nullptr) {
            p->destination = g_systemSaveData->playerName;
            p->capacity = SystemSaveData::NameSize;
            p->initialText = g_systemSaveData->playerName;
        }
    }
    if (p->initialText == nullptr) {
        if (p->mode == ArmyName) p->initialText = g_armyName;
        if (p->mode == PlayerName && g_systemSaveData != nullptr) p->initialText = g_systemSaveData->playerName;
    }
    c->Setup(p);
    if ((c->flags & Flags::Open) != 0 && c->closed == 0)
        MenuWindow::SetEnable(c, true);
    else
        MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, c, nullptr);
    nn::diag::LogVerbose(1, "name entry: opened in mode %d with \"%s\" (at most %d characters)", c->mode,
                         c->initialText != nullptr ? c->initialText : "", int(c->maximumCharacters));
    return true;
}

bool MenuNameInput::IsDone() {
    const MenuNameInput* c = g_menuNameInput;
    return c == nullptr || c->closed != 0 || c->done != 0;
}

bool MenuNameInput::IsCancelled() {
    const MenuNameInput* c = g_menuNameInput;
    return c == nullptr || c->cancelled != 0;
}

void MenuNameInput::Close() {
    if (g_menuNameInput != nullptr) (void)MenuWindow::SoftClose(g_menuNameInput, false);
}

void MenuNameInput::Destroy() {
    MenuNameInput* c = g_menuNameInput;
    if (c == nullptr) return;
    g_menuNameInput = nullptr;
    // Torn down while open: the program's provider comes back all the same.
    if (Platform::GetSubstitutionCallback() == &MenuNameInput::SubstituteTextVariable) {
        Platform::SetSubstitutionCallback(g_savedSubstitution);
        g_savedSubstitution = nullptr;
    }
    if (MenuNameInputWindow* k = c->keyboardWindow) {
        c->keyboardWindow = nullptr;
        k->owner = nullptr;
        MenuWindow::DestroyAtTeardown(k);
    }
    MenuWindow::DestroyAtTeardown(c);
}

void MenuNameInput::Setup(const OpenParam* p) {
    mode = p->mode;
    destination = p->destination;
    initialText = p->initialText;
    cancelAllowed = p->cancelAllowed;
    fadeScreen = p->fadeScreen;
    fadeFrames = p->fadeFrames;
    skipIntro = p->skipIntro;
    waitForFade = p->waitForFade;
    closeOnFinish = p->closeOnFinish;
    maximumCharacters = static_cast<u8>(NameMaximumCharacters(GetLanguage()));
    if (mode >= 0 && mode <= 2) {
        // The prompt holds no formatting codes in this port's texts: the text after its tag.
        std::snprintf(promptText, sizeof promptText, "%s", SkipTextTag(GetMenuText(kModes[mode].prompt, 0)));
    }
    if (initialText == nullptr && (mode == PlayerName || mode == ArmyName)) initialText = RowText(kModes[mode].fallbackRow);
    if (initialText != nullptr) initialText = SkipTextTag(initialText);
}

void MenuNameInput::OnCreate() {
    keyboardWindow = Framework::NewMenuWindow<MenuNameInputWindow>(this);
    if (keyboardWindow != nullptr) {
        const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(this), 0};
        keyboardWindow->MenuWindowWrap::Open(reinterpret_cast<u64>(this), &create);
        keyboardWindow->flags |= Flags::FromFactory;
    }
    flags |= Flags::CursorOwned;
    closed = 1;
    done = 1;
    waitForFade = 0;
    SetPriority(Priority);
    // The banned-word package is read where the resident windows are made (it outlives this
    // window's openings).
}

void MenuNameInput::PostFade(u8 alpha) {
    const u32 colour = (Graphics::g_screenFades.currentColour[FadeSlot] & 0x00FFFFFFu) | (u32(alpha) << 24);
    Graphics::SetScreenFade(FadeSlot, {colour, fadeFrames, Graphics::ScreenFadeDefaultPriority});
}

void MenuNameInput::OnOpen() {
    MenuSystemButton* button = MenuSystemButton::Get();
    g_systemButtonWasOpen = button != nullptr && (button->flags & Flags::Open) != 0;
    g_savedSystemButtonMode = button != nullptr ? button->mode : 4;
    if (g_systemButtonWasOpen)
        MenuSystemButton::SetMode(3);
    else
        MenuSystemButton::OpenFor(3, nullptr);
    if (fadeScreen != 0) PostFade(0);
    partKind = 1;
    partOwner = this;
    defaultName.clear();
    for (char32_t c : DecodeUtf8ToUtf32(initialText != nullptr ? initialText : ""))
        defaultName.push_back(static_cast<char16_t>(c & 0xFFFF));
    if (keyboardWindow != nullptr) {
        keyboardWindow->maximumCharacters = static_cast<i8>(maximumCharacters);
        MenuWindow::OpenWithParam(Framework::GetMenuRootWindow(0)->root, keyboardWindow, nullptr);
    }
    ShowDefaultName();
    if (Platform::GetSubstitutionCallback() != &MenuNameInput::SubstituteTextVariable)
        g_savedSubstitution = Platform::GetSubstitutionCallback();
    Platform::SetSubstitutionCallback(&MenuNameInput::SubstituteTextVariable);
    cancelled = finished = 0;
    rejectNoticeOpen = confirmQuestionOpen = introMessageOpen = cancelQuestionOpen = 0;
    inputCooldown = 0;
    openedFromPanel = 0;
    closed = done = 0;
    if (skipIntro == 0 && mode >= 0 && mode <= 2) OpenDialog(introMessageOpen, GetMenuText(kModes[mode].intro, 0), false, -1);
}

void MenuNameInput::OpenDialog(u8& flag, const char* message, bool choices, i32 optionText) {
    if (keyboardWindow != nullptr) {
        keyboardWindow->StopInput(true);
        keyboardWindow->SetState(MenuNameInputWindow::Idle);
    }
    ConfirmParam p = DefaultConfirmDescription();
    p.message = message;
    // The answers are the confirm label table's rows, not the constants of the same numbers
    // (those time the organize screens).
    if (choices) {
        p.labels[0] = GetConfirmAnswerLabel(0);
        p.labels[1] = GetConfirmAnswerLabel(1);
        p.defaultCursor = optionText >= 0 ? GetMenuTextOption(optionText) : 0;
    } else if (&flag == &rejectNoticeOpen) {
        p.labels[0] = GetConfirmAnswerLabel(0);
    }
    p.priority = static_cast<u8>(Priority - 11);
    OpenConfirmWindow(&p);
    SetHelpWindowsEnabled(true);
    flag = 1;
    nn::diag::LogVerbose(1, "name entry: asks \"%s\"", Substituted(message).c_str());
}

void MenuNameInput::TryDecide() {
    if (keyboardWindow == nullptr) return;
    const char* typed = GetCurrentName();
    Ov::AKW::Kesto::KestoAKWManager* checker = Ov::AKW::Kesto::KestoAKWManager::GetInstance();
    if (keyboardWindow->allGlyphsAvailable == 0) {
        nn::diag::LogVerbose(1, "name entry: \"%s\" has a character the name font cannot draw", typed);
        PlayErrorSe();
        OpenDialog(rejectNoticeOpen, GetMenuText(RejectText, 0), false, -1);
        return;
    }
    if (checker != nullptr && checker->CheckForbiddenWordUtf8(typed)) {
        nn::diag::LogVerbose(1, "name entry: \"%s\" holds a banned word", typed);
        PlayErrorSe();
        OpenDialog(rejectNoticeOpen, GetMenuText(RejectText, 0), false, -1);
        return;
    }
    if (OnlySpaces(typed)) ShowDefaultName();
    inputCooldown = -1;
    openedFromPanel = 1;
    OpenDialog(confirmQuestionOpen, RowText(kModes[mode < 0 || mode > 2 ? 0 : mode].confirmRow), true,
               kModes[mode < 0 || mode > 2 ? 0 : mode].confirmOption);
}

void MenuNameInput::OpenCancelQuestion(bool fromPanel) {
    inputCooldown = -1;
    openedFromPanel = fromPanel ? 1 : 0;
    OpenDialog(cancelQuestionOpen, RowText(CancelQuestionRow), true, -1);
}

void MenuNameInput::ShowDefaultName() {
    if (keyboardWindow == nullptr) return;
    defaultName.push_back(0);
    keyboardWindow->SetNameUtf16(defaultName.data());
    defaultName.pop_back();
}

void MenuNameInput::ShowHelpPrompt(bool onlyWithPointer, bool onlyWhenHelpReady) {
    if (restoring != 0 || inputCooldown != 0) return;
    if (onlyWithPointer && Framework::GetInputSource() != Framework::InputSourcePointer) return;
    MenuHelp* help = MenuHelp::GetCurrent();
    if (onlyWhenHelpReady && (help == nullptr || help->shared.released != 0)) return;
    MenuHelp::SetText(this, 0, promptText, 255, false);
}

void MenuNameInput::PlayCancelSe() {
    (void)Framework::PlayMenuSe(SeBack);
}

void MenuNameInput::PlayErrorSe() {
    (void)Framework::PlayMenuSe(SeError);
}

void MenuNameInput::ShowTooLongWarning(MenuWindow* owner) {
    MenuHelp::SetText(owner, 2, GetMenuText(TooLongText, 0), 255, false);
}

const char* MenuNameInput::GetCurrentName() {
    if (keyboardWindow == nullptr) return "";
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    if (view != nullptr && view->textService) keyboardWindow->validatedName = EncodeUtf32ToUtf8(view->textService->text);
    return keyboardWindow->validatedName.c_str();
}

void MenuNameInput::Commit(bool accept) {
    if (accept) {
        const char* name = GetCurrentName();
        if (destination != nullptr) {
            // Every destination holds at least twelve four-byte characters and the NUL.
            std::strncpy(destination, name, ArmyBufferSize - 1);
            destination[ArmyBufferSize - 1] = 0;
        }
        if (mode == ArmyName) {
            std::strncpy(g_armyName, name, ArmyBufferSize - 1);
            g_armyName[ArmyBufferSize - 1] = 0;
            SetUnionName(g_army, name);
        }
        nn::diag::LogVerbose(1, "name entry: \"%s\" kept", name);
    } else {
        cancelled = 1;
        nn::diag::LogVerbose(1, "name entry: cancelled");
    }
    finished = 1;
    if (fadeScreen != 0) PostFade(255);
}

void MenuNameInput::ServeDialog() {
    const i32 state = GetConfirmWindowState();
    MenuNameInputWindow* k = keyboardWindow;
    auto closedAgain = [&](u8& flag) {
        flag = 0;
        inputCooldown = 10;
        openedFromPanel = 0;
    };
    if (rejectNoticeOpen != 0) {
        if (state == MenuConfirmWindow::Finished) CloseConfirmWindow();
        if (state == MenuConfirmWindow::Closed || state < 0) {
            rejectNoticeOpen = 0;
            if (k != nullptr) k->StartInput();
        }
        return;
    }
    u8* question = cancelQuestionOpen != 0 ? &cancelQuestionOpen : confirmQuestionOpen != 0 ? &confirmQuestionOpen : nullptr;
    if (question != nullptr) {
        if (state == MenuConfirmWindow::Finished) {
            const bool first = GetConfirmWindowCursor() == 0;
            if (first) {
                Commit(question == &confirmQuestionOpen);
                if (k != nullptr) k->SetState(MenuNameInputWindow::Finished);
            } else if (k != nullptr) {
                k->SetState(MenuNameInputWindow::Commands);
            }
            CloseConfirmWindow();
        }
        if (state == MenuConfirmWindow::Closed || state < 0) closedAgain(*question);
        return;
    }
    if (introMessageOpen != 0) {
        if (state == MenuConfirmWindow::Finished) CloseConfirmWindow();
        if (state == MenuConfirmWindow::Closed || state < 0) {
            introMessageOpen = 0;
            if (k != nullptr) k->SetState(MenuNameInputWindow::Commands);
        }
    }
}

void MenuNameInput::OnUpdate() {
    if (closed != 0) return;
    if (rejectNoticeOpen != 0 || cancelQuestionOpen != 0 || confirmQuestionOpen != 0 || introMessageOpen != 0) {
        ServeDialog();
        return;
    }
    if (finished != 0) {
        if (waitForFade != 0 && Graphics::GetScreenFadeState(Graphics::ScreenFadeAllChannels) != 1) return;
        finished = 0;
        if (closeOnFinish != 0)
            Close();
        else
            done = 1;
        return;
    }
    RequestPointerShape(1, keyboardWindow != nullptr && keyboardWindow->textEntryActive != 0 ? 1 : cancelAllowed);
    if (inputCooldown > 0) --inputCooldown;
}

void MenuNameInput::OnCloseStarted() {
    if (keyboardWindow != nullptr) (void)MenuWindow::SoftClose(keyboardWindow, false);
    MenuSystemButton::SetMode(g_savedSystemButtonMode);
    if (!g_systemButtonWasOpen) MenuSystemButton::Close(nullptr, false);
}

void MenuNameInput::OnCloseFinished() {
    Platform::SetSubstitutionCallback(g_savedSubstitution);
    g_savedSubstitution = nullptr;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    closed = 1;
    nn::diag::LogVerbose(1, "name entry: closed%s", cancelled != 0 ? " (cancelled)" : "");
}

u64 MenuNameInput::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: OnCreate(); break;
    case Id::OpenStarted: OnOpen(); break;
    case Id::Update: OnUpdate(); break;
    case Id::CloseStarted:
        if (closed == 0) OnCloseStarted();
        break;
    case Id::CloseFinished:
        if (closed == 0) OnCloseFinished();
        break;
    case CommandEventMsg:
        if (msg.param1 == CommandCode::Cancel) {
            if (cancelQuestionOpen != 0)
                OpenCancelQuestion(false);
            else
                TryDecide();
            return 1;
        }
        break;
    default: break;
    }
    return 0;
}

} // namespace Kivo::Application
