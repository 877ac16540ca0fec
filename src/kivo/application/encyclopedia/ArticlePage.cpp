// The encyclopedia's article page: one article of the text kinds 0-4, 7 and 8 with its title,
// subtitle, body and pictures, the arrows through its related articles and the kind's action.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application::HadrelReport {

namespace {

void SetImageCustomDraw(MenuDrawObject* o, Framework::MenuDrawObject::CustomDraw draw, u64 user) {
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(o)) {
        image->customDraw = draw;
        image->customUser = user;
    }
}

// The picture animation in the slot-0 shared object, growing from the pane to the whole screen
// with the zoom.
void DrawZoomedAnimation(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state, MenuDrawObject*,
                         u64 user) {
    auto* page = reinterpret_cast<TextWindowMenu*>(static_cast<uintptr_t>(user));
    HRCommon* shared = HRCommon::Get();
    if (page == nullptr || shared == nullptr || page->panelIndex < 0 || page->panelIndex > 1) return;
    // The panel's quads sample their textures.
    context.SetStateFlag(8, true);
    const f32 z = page->zoom;
    const f32 w = state.width > 0.0f ? state.width : 480.0f;
    const f32 c = w / 480.0f + (1.0f - w / 480.0f) * z;
    const f32 x = state.x * (1.0f - z), y = state.y * (1.0f - z);
    const u32 alpha = static_cast<u32>(std::clamp(page->pictures[0].alpha, 0.0f, 1.0f) * 255.0f);
    const u32 colour = alpha << 24 | (state.color & 0x00FFFFFFu);
    // The panel's sprites stay inside the growing picture.
    const f32 clip[4] = {x, y, c * 480.0f, c * 270.0f};
    context.SetClipRect(clip);
    shared->panels[page->panelIndex].Draw(context, shared->cacheSlots[0], x, y, colour, c);
    context.SetClipRect(nullptr);
}

constexpr u32 PlainFrame = 0x0E35DBE4u, PanelFrame = 0xC3E0E562u, PanelSubtitle = 0xB4E7D5F4u,
              PreviousArrow = 0x197748E2u, NextArrow = 0x0701BDBAu, ActionButton = 0xB6611D4Eu,
              ZoomButton = 0x8F026905u, Localized0 = 0xBA7E0150u, Shared0 = 0xCD7931C6u, Localized1 = 0xD3E9822Eu,
              Shared1 = 0xF1729DC6u, PanelShared0 = 0x06C3D78Du, SubtitlePane = 0x241A94F3u, TitlePane = 0x2DACD8D8u;
// The name plates: where they stand and the menu texts they carry.
constexpr u32 PreviousPlateAnchor = 0x80FC332Du, NextPlateAnchor = 0x7EB89746u, ActionPlateAnchor = 0xF7FB03BBu;
constexpr i32 PreviousPlateText = 7363, NextPlateText = 7362, PlayPlateText = 7490, ZoomPlateText = 7489;
constexpr u32 PanelPanes[4] = {0x71C4E71Bu, 0x6029DA33u, 0xEFA072B8u, 0x09581FFDu};
constexpr u32 PlainPanes[4] = {0xCA14F5DFu, 0xE490F629u, 0x73C005D4u, 0xDCD65078u};

bool PanelKind(int kind) {
    return kind == 7 || kind == 8;
}

// The inputs that end the zoom: cancel, a decide, or a pointer button let go (not after a drag).
bool ZoomExitInput(const Framework::MenuInputState& in) {
    if ((in.trigger & 0x2) != 0 || (in.decideKind & 0x1) != 0) return true;
    return ((in.pointer.release & 0x2) != 0 || (in.pointer.longPressEnd & 0x2) != 0) && (in.pointer.dragEnd & 0x2) == 0;
}

} // namespace

f32 TextWindowMenu::SlideOffset(f32 p) {
    const f32 s = std::sin(p * 3.14159265f / 2.0f) - 1.0f;
    return (p <= 1.0f ? s : -s) * -64.0f;
}

TextWindowCommon::Callback TextWindowMenu::Sender() {
    return [](u32 command, u64 argument) { SendMaster(command, argument); };
}

void TextWindowMenu::BindKindPanes() {
    const u32* set = PanelKind(kind) ? PanelPanes : PlainPanes;
    BindPanes(this, set[0], set[1], set[2], set[3], true);
    pictureObjects[0] = Find(this, Localized0);
    pictureObjects[1] = Find(this, PanelKind(kind) ? PanelShared0 : Shared0);
    pictureObjects[2] = Find(this, Localized1);
    pictureObjects[3] = Find(this, Shared1);
    subtitleObject = localizedSubtitle;
    titleObject = Find(this, TitlePane);
    TakePictureBases();
}

u64 TextWindowMenu::Procedure(const WindowMsg& msg) {
    if (TextPageMessage(*this, msg.id)) return 0;
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 5, "article page");
        plainFrame = Find(this, PlainFrame);
        panelFrame = Find(this, PanelFrame);
        panelSubtitle = Find(this, PanelSubtitle);
        localizedSubtitle = Find(this, SubtitlePane);
        arrows[0] = Find(this, PreviousArrow);
        arrows[1] = Find(this, NextArrow);
        actionButton = Find(this, ActionButton);
        zoomButton = Find(this, ZoomButton);
        MakeButtons();
        // The buttons answer the pointer through the layout.
        flags |= Flags::LayoutPointer;
        BindKindPanes();
        TextWindowCommon::Reset();
        flags |= Flags::CursorOwned;
        break;
    case Id::Update:
        Step();
        break;
    case Id::Destroy:
        plates.Destroy();
        break;
    case Id::Draw:
        PlaceText();
        break;
    case Id::Input: {
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & 0x1) != 0) {
            DoAction();
            break;
        }
        const TextPad pad{in.hold, in.trigger, in.trigger | in.repeat, in.pointer.wheel};
        if (OnInput(pad, Sender()) && resultMessage == 17) Back(true);
        break;
    }
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 39) {
            if (zoom == 0.0f) Back(true);
        } else if (command == 38) {
            const int n = BuildContextItems();
            if (n == 1)
                Back(true);
            else if (n > 1)
                ShowContextMenu();
        } else {
            return Page::Procedure(msg);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void TextWindowMenu::SetKind(int k, int single, int l) {
    kind = k;
    list = l;
    SetImageCustomDraw(Find(this, PanelShared0), nullptr, 0);
    sharedDrawsPanel = 0;
    // The pictures of the article shown before go, and so does the other pane set's body: the
    // kind's own set is shown again below.
    for (const u32 hash : {Localized0, Shared0, Localized1, Shared1, PanelShared0})
        SetShown(Find(this, hash), false);
    SetShown(Find(this, (PanelKind(k) ? PlainPanes : PanelPanes)[0]), false);
    BindKindPanes();
    SetShown(plainFrame, !PanelKind(k));
    SetShown(panelFrame, PanelKind(k));
    SetShown(panelSubtitle, PanelKind(k));
    ResetNavigation();
    leaving = 0;
    animationId = -1;
    mode = 0;
    singleLayer = single;
    relatedIndex = -1;
    HRCommon* shared = HRCommon::Get();
    related = shared != nullptr && l >= 0 ? shared->List(l) : nullptr;
    characterList = nullptr;
    characterMode = 0;
    zoom = zoomTarget = 0.0f;
    SetShown(pictureObjects[0], single == 0);
    // The panel kinds show their subtitle in the panel frame.
    SetShown(localizedSubtitle, single != 0 && !PanelKind(k));
    navigationEnabled = related != nullptr && related->count > 1 ? 1 : 0;
    SetShown(arrows[0], navigationEnabled != 0);
    SetShown(arrows[1], navigationEnabled != 0 && related != nullptr);
}

void TextWindowMenu::MakeButtons() {
    arrows[0]->SetDecideCallback([](unsigned long o, unsigned long) { reinterpret_cast<TextWindowMenu*>(o)->navigationRequest = -1; },
                                 this, 0);
    arrows[1]->SetDecideCallback([](unsigned long o, unsigned long) { reinterpret_cast<TextWindowMenu*>(o)->navigationRequest = 1; },
                                 this, 0);
    actionButton->SetDecideCallback(
        [](unsigned long o, unsigned long) {
            auto* p = reinterpret_cast<TextWindowMenu*>(o);
            p->DoAction();
            p->plates.Close(ActionPlate);
        },
        this, 0);
    zoomButton->SetDecideCallback(
        [](unsigned long o, unsigned long) {
            auto* p = reinterpret_cast<TextWindowMenu*>(o);
            if (p->zoom == 0.0f) p->DoAction();
        },
        this, 0);
    plates.Destroy();
    (void)plates.Add(arrows[0], Find(this, PreviousPlateAnchor), PreviousPlateText);
    (void)plates.Add(arrows[1], Find(this, NextPlateAnchor), NextPlateText);
    plates.AlsoOpenedBy(plates.Add(actionButton, Find(this, ActionPlateAnchor), PlayPlateText), zoomButton);
}

void TextWindowMenu::SetPictureMode(int m) {
    mode = m;
    SetShown(zoomButton, false);
    SetShown(actionButton, false);
    MenuDrawObject* shared0 = pictureObjects[1];
    if (m == 3) {
        SetImageCustomDraw(shared0, nullptr, 0);
        SetShown(actionButton, true);
        plates.SetText(ActionPlate, PlayPlateText);
        SendMaster(26, 1);
    } else if (m == 2) {
        SetImageCustomDraw(shared0, DrawZoomedAnimation, static_cast<u64>(reinterpret_cast<uintptr_t>(this)));
        SetShown(shared0, true);
        zoom = 0.0f;
    } else {
        SetImageCustomDraw(shared0, nullptr, 0);
    }
    sharedDrawsPanel = m == 2 ? 1 : 0;
}

void TextWindowMenu::SetPictureAnimSlot(int) {
    panelIndex = kind == 8 ? 1 : 0;
}

void TextWindowMenu::SetEntry(int id, bool run) {
    if (related != nullptr) {
        relatedIndex = -1;
        for (int i = 0; i < related->count; ++i)
            if (related->ids[i] == id) {
                relatedIndex = i;
                break;
            }
    }
    runFlagScript = run ? 1 : 0;
    ShowEntry(id, false);
}

void TextWindowMenu::ShowEntry(int id, bool fromNavigation) {
    entryId = id;
    entry = id;
    HRCommon* shared = HRCommon::Get();
    if (shared == nullptr) return;
    const char* title = shared->GetEntryArticleText(kind, id, 32);
    Framework::SetDrawObjectText(titleObject, title != nullptr ? title : "");
    const char* body = shared->GetEntryArticleText(kind, id, 24);
    SetText(body != nullptr ? body : "");
    if (runFlagScript != 0) (void)shared->RunFlagScript(kind, id);
    shared->SetEntryViewed(kind, id);
    int position = -1;
    if (related != nullptr) {
        for (int i = 0; i < related->count; ++i)
            if (related->ids[i] == id) {
                position = i;
                break;
            }
        i64 header = position >= 0 ? related->displayNumbers[position] : -1;
        if (position >= 0 && PanelKind(kind)) {
            // The side tables of kinds 7 and 8 number their articles themselves.
            const u8* row = shared->EntryRow(kind, id);
            header = row != nullptr ? static_cast<i16>(row[10] | row[11] << 8) : -1;
        }
        SendMaster(23, Signed(header));
        SendMaster(22, Signed(position));
    }
    const u16 picture = shared->GetEntryPicture(kind, id);
    if (mode != 2) {
        if (pictures[0].localizedRequested != 0 || pictures[0].sharedRequested != 0) {
            oldSlide = 1.0f;
            oldSlideTarget = 2.0f;
            pictures[1].CopyFrom(pictures[0]);
            pictures[1].alpha = 1.0f;
            pictures[1].localizedX = pictures[1].sharedX = 0.0f;
        }
        newSlide = 0.0f;
        newSlideTarget = 1.0f;
        pictures[0].Set(picture);
        pictures[0].localizedX = 64.0f;
        pictures[0].sharedX = 0.0f;
    } else {
        pictures[0].Set(0);
        animationId = picture;
        if (panelIndex >= 0 && panelIndex <= 1) shared->panels[panelIndex].Select(picture, fromNavigation);
        actionReady = 0;
        SetShown(zoomButton, picture != 0);
    }
    playId = shared->GetEntryPlayId(kind, id);
    playArg1 = shared->GetEntryPlayArg1(kind, id);
    playArg2 = shared->GetEntryPlayArg2(kind, id);
    if (playId < 1) {
        SendMaster(26, 0);
        SetShown(actionButton, false);
    } else {
        SendMaster(26, 1);
        SetShown(actionButton, true);
        plates.SetText(ActionPlate, PlayPlateText);
    }
    SetShown(pictureObjects[0], false);
    SetShown(pictureObjects[1], mode == 2);
    const char* subtitle = shared->GetEntryArticleText(kind, id, 8);
    Framework::SetDrawObjectText(mode == 2 ? panelSubtitle : subtitleObject, subtitle != nullptr ? subtitle : "");
    SetShown(pictureObjects[2], false);
    SetShown(pictureObjects[3], false);
    nn::diag::LogVerbose(
        0, "kivo: encyclopedia: the article page shows entry %d of kind %d (position %d, picture %u, play %d)", id,
        kind, position, static_cast<unsigned>(picture), static_cast<int>(playId));
}

void TextWindowMenu::Step() {
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    if (mode == 2 && actionReady != 0 && zoom != 0.0f && ZoomExitInput(*in)) ZoomOut();
    (void)BuildContextItems();
    RequestPointerShape(17, 0);
    TextWindowCommon::Update();
    HRCommon* shared = HRCommon::Get();
    PicturePanel* panel =
        shared != nullptr && panelIndex >= 0 && panelIndex <= 1 ? &shared->panels[panelIndex] : nullptr;
    if (mode == 2 && actionReady == 0 && leaving == 0 && panel != nullptr && panel->ready != 0) {
        actionReady = 1;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the article page's picture panel %d shows group %d", panelIndex,
                             animationId);
        SendMaster(26, 10024);
        SetShown(zoomButton, true);
        plates.SetText(ActionPlate, ZoomPlateText);
    }
    plates.Step();
    if (std::abs(zoomTarget - zoom) <= 0.1f)
        zoom = zoomTarget;
    else
        zoom += zoomTarget > zoom ? 0.1f : -0.1f;
    if (mode == 2) {
        if (panel != nullptr) panel->Update(shared->cacheSlots[0]);
    } else {
        StepSlides();
    }
    ShowPictures();
}

void TextWindowMenu::StepSlides() {
    newSlide = StepToward(newSlide, newSlideTarget);
    pictures[0].localizedX = SlideOffset(newSlide);
    oldSlide = StepToward(oldSlide, oldSlideTarget);
    pictures[1].localizedX = SlideOffset(oldSlide);
}

void TextWindowMenu::DoAction() {
    if (mode == 1 && playId >= 1) {
        PlaySound(2);
        SendMaster(31, Signed(entryId));
        eventArgs[0] = static_cast<u16>(playArg1);
        eventArgs[1] = static_cast<u16>(playId);
        eventArgs[2] = static_cast<u16>(playArg2);
        SendMaster(14, static_cast<u64>(reinterpret_cast<uintptr_t>(eventArgs)));
    } else if (mode == 3 && playId >= 1) {
        PlaySound(2);
        SendMaster(13, Signed(playId));
    } else if (mode == 2 && actionReady != 0) {
        if (zoomTarget != 0.0f)
            ZoomOut();
        else
            ZoomIn();
    }
}

void TextWindowMenu::ZoomIn() {
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the article page zooms in");
    plates.CloseAll();
    SendMaster(26, 0);
    PlaySound(6);
    zoomTarget = 1.0f;
    SendMaster(29, 0);
    flags &= ~Flags::AcceptsInput;
}

void TextWindowMenu::ZoomOut() {
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the article page zooms out");
    SendMaster(26, 10024);
    PlaySound(7);
    zoomTarget = 0.0f;
    SendMaster(29, 1);
    flags |= Flags::AcceptsInput;
}

int TextWindowMenu::BuildContextItems() {
    items.clear();
    if (mode == 2 && actionReady != 0 && zoom == 0.0f) items.push_back(CommandItem(418, 418));
    if ((mode == 1 || mode == 3) && playId >= 1) items.push_back(CommandItem(427, 427));
    if (related != nullptr) {
        items.push_back(CommandItem(425, 425));
        items.push_back(CommandItem(426, 426));
    }
    items.push_back(CommandItem(BackItem, BackItem));
    return static_cast<int>(items.size());
}

void TextWindowMenu::ShowContextMenu() {
    (void)PopupAtPointer(static_cast<int>(items.size()), [this](i16 value) { OnContextItem(value); });
}

void TextWindowMenu::OnContextItem(i16 value) {
    switch (value) {
    case 418:
    case 427:
        DoAction();
        break;
    case 425:
        navigationRequest = 1;
        break;
    case 426:
        navigationRequest = -1;
        break;
    case BackItem:
        Back(true);
        break;
    default:
        break;
    }
}

void TextWindowMenu::Back() {
    Back(true);
}

void TextWindowMenu::Back(bool withSound) {
    if (withSound) PlaySound(3);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    leaving = 1;
    SendMaster(26, 0);
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport
