// The encyclopedia's story chart page: the pad moves the cursor over the chart (a held direction
// stays in its region, a fresh press crosses), the view keeps the cursor inside a band of the
// screen, the modifier with up and down zooms and with left and right steps through the regions.
// Deciding an entry node marks it read and asks the controller for its text page.
#include <algorithm>
#include <cmath>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/worldmap/MenuZoomSlider.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ButtonParam.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace Button = Framework::MenuButton;

namespace {

// Screen-band limits of the pad camera and the half width kept over the chart.
constexpr f32 BandLeft = 96.0f, BandRight = 384.0f, HalfKept = 144.0f, PointerSnapX = 64.0f;

} // namespace

u32 ChartMenu::EntryKey(const u8* entry) {
    if (entry == nullptr) return 0;
    const u32 order = static_cast<u16>(entry[6] | entry[7] << 8);
    const u32 kind = static_cast<u8>(entry[0]) & 0xF;
    return (order & 0xFFF) | kind << 12 | ((entry[2] & 2) == 0 ? 0x10000u : 0u);
}

u64 ChartMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        model.InitTextureSlots();
        static constexpr u32 MarkTemplates[2] = {0xD08B10F0u, 0x4982414Au};
        for (int k = 0; k < 2; ++k) {
            const MenuDrawObject* t = Find(this, MarkTemplates[k]);
            newMarkOffsets[2 * k] = static_cast<f32>(t->GetPositionX());
            newMarkOffsets[2 * k + 1] = static_cast<f32>(t->GetPositionY());
        }
        flags |= Flags::CursorOwned;
        BindPanes();
        BindButtons();
        // The travel question lives as long as the page, hidden until a travel point asks.
        confirmation = Framework::NewMenuWindow<InvokeTimemachineMenu>();
        if (confirmation != nullptr) {
            confirmation->chart = this;
            const Framework::MenuWindowArg create{Id::Create, 0, 0};
            confirmation->MenuWindowWrap::Open(0, &create);
            confirmation->flags |= Flags::FromFactory;
            MenuWindow::AddChild(this, confirmation);
            confirmation->SetPriority(87);
            if (auto* box = dynamic_cast<Framework::MenuImageDrawObject*>(confirmation->iconBox)) {
                box->customDraw = InvokeTimemachineMenu::DrawTravelPoint;
                box->customUser = reinterpret_cast<u64>(this);
            }
            // Its fade's alpha and its point box's scale are where the travel zoom ends.
            if (const ks::lyt::PaneBase* fade = confirmation->fadePart->pane;
                fade != nullptr && fade->getParam() != nullptr)
                windowAlpha = static_cast<i32>(fade->getParam()->getData().color[3] * 255.0f + 0.5f);
            if (const ks::lyt::PaneBase* box = confirmation->iconBox->pane;
                box != nullptr && box->getParam() != nullptr)
                iconScale = box->getParam()->getData().scale[0];
            MenuWindow::SetInputEnable(confirmation, false);
            (void)MenuWindow::SoftClose(confirmation, false);
        }
        break;
    }
    case Id::Update:
        StepFrame();
        break;
    case Id::Draw:
        ApplyLegend();
        if (msg.param3 != 0) Draw(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        break;
    case Id::OpenStarted:
        flags |= Flags::Active | Flags::LayoutPointer;
        MenuWindow::SetInputEnable(this, true);
        patternHeld = 1;
        if (sliderOpened == 0) {
            sliderOpened = 1;
            if (MenuZoomSlider* slider = MenuZoomSlider::Open(static_cast<u8>(priority))) {
                MenuWindow::SetInputEnable(slider, false);
                slider->minimum = 0.5f;
                slider->maximum = 1.0f;
                slider->value = 1.0f;
                nn::diag::LogVerbose(0, "kivo: encyclopedia: chart zoom slider opens (0.5 to 1.0)");
            }
        }
        // The page hears the pointer beside whichever window has the focus, and the background
        // under the chart answers it (the drag's hit area).
        Framework::AddInputWindow(this);
        SetBackgroundResponse(true);
        for (MenuDrawObject* bar : scrollBars)
            if (bar != nullptr && bar->pane != nullptr) (void)bar->pane->setResponseEnable(true);
        PlayPaneAnim(backLabel, "TextFadeOut");
        PlayPaneAnim(zoomLabel, "TextFadeOut");
        if (Framework::g_menuCursor != nullptr)
            Framework::g_menuCursor->Send(Framework::WindowMsgId::Command, 0, Framework::MenuCursorCommand::ExtraParts);
        if (lastHover >= 0 && model.SelectableNode(static_cast<u32>(lastHover)))
            SendMaster(15, EntryKey(model.EntryRecord(model.EntryOf(static_cast<u32>(lastHover)))));
        break;
    case Id::CloseStarted:
        if (g_menuZoomSlider != nullptr) {
            g_menuZoomSlider->flags &= ~Flags::Active;
            MenuWindow::SetInputEnable(g_menuZoomSlider, false);
        }
        DropContextMenu();
        OnLeave();
        break;
    case Id::Input:
        // A travel takes the page's input.
        if (travelState == NoTravel && travelDone == 0) TakeInput(InputOf(this));
        break;
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 39)
            Back(true);
        else if (command == 38)
            OpenContextMenu();
        else if (command == 32)
            ForgetRegionTitle();
        else
            return Page::Procedure(msg);
        break;
    }
    default:
        break;
    }
    return 0;
}

void ChartMenu::Open(int chart) {
    if (HRCommon* shared = HRCommon::Get()) shared->RefreshEntryStates();
    model.travelEnabled = IsTimeTravelEnabled() ? 1 : 0;
    model.Reset(0);
    model.Setup(chart);
    stickVelocity[0] = stickVelocity[1] = 0.0f;
    lastHover = -2;
    pointX = pointY = 0.0f;
    const ChartMemory& memory = GetChartMemory();
    zoom = targetZoom = memory.zoom;
    zooming = 0;
    gliding = 0;
    model.zoom = zoom;
    for (u32 i = 0; i < model.nodeCount; ++i)
        model.states[i].scale = zoom;
    const i32 start = std::max(model.cursor, 0);
    if (static_cast<u32>(start) < model.nodeCount) {
        pointX = model.states[start].x;
        pointY = model.states[start].y;
    }
    viewX = -pointX;
    viewY = -pointY;
    if (memory.viewX < 0.0f) {
        viewX = memory.viewX;
        viewY = memory.viewY;
        if (memory.cursor == -1) pointX = -viewX, pointY = -viewY;
    }
    ClampView();
    model.SetView(std::trunc(viewX), std::trunc(viewY));
    model.UpdateLayout(true, true, 0.0f, 0.0f);
    SetZoomIcon();
    UpdateScrollBars(true);
    ForgetRegionTitle();
    tabPhase = 0.0f;
    labelShown = nullptr;
    InitRegionPanes();
    ComputeLegend(model, legend);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: chart legend: %u regions shown, tabs %u%u%u%u%u%u%u%u",
                         static_cast<unsigned>(legend[6] + legend[7] + legend[8] + legend[9] + legend[10] + legend[11] +
                                               legend[12] + legend[13]),
                         legend[6], legend[7], legend[8], legend[9], legend[10], legend[11], legend[12], legend[13]);
    // Opened by the pointer: no cursor until the pointer is over a node.
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    pointerMode = in != nullptr && in->source == Framework::InputSourcePointer ? 1 : 0;
    previousSource = in != nullptr ? static_cast<i32>(in->source) : -1;
    dragging = 0;
    travelState = NoTravel;
    travelCounter = travelWait = 0;
    travelIconScale = 1.0f;
    travelDone = 0;
    fadeValue = 0;
    if (pointerMode != 0) {
        model.cursor = model.previousCursor = -1;
        model.currentRegion = -1;
        pointX = (in->pointer.x * 0.25f - ChartCommon::CentreX) / zoom - viewX;
        pointY = (in->pointer.y * 0.25f - ChartCommon::CentreY) / zoom - viewY;
    }
    SendMaster(23, 0);
}

void ChartMenu::ClampView() {
    if (model.nodeCount == 0 || model.bounds[0] > model.bounds[1]) return;
    viewX = std::min(viewX, -(model.bounds[0] + HalfKept / zoom));
    viewX = std::max(viewX, -(model.bounds[1] - HalfKept / zoom));
}

void ChartMenu::StepFrame() {
    const bool interactive = model.cursor >= 0 && travelState == NoTravel && (pointerMode == 0 || IsPointerOnChart());
    RequestPointerShape(interactive ? 20 : 17, 0);
    if (zoom != targetZoom) {
        const f32 old = zoom;
        zoom = targetZoom > zoom ? std::min(targetZoom, zoom + 0.02f) : std::max(targetZoom, zoom - 0.02f);
        // Within a rounding step of the target it is the target.
        if (std::abs(zoom - targetZoom) < 0.001f) zoom = targetZoom;
        model.zoom = zoom;
        for (u32 i = 0; i < model.nodeCount; ++i)
            model.states[i].scale = zoom;
        // The cursor point keeps its place on the screen.
        viewX +=
            (old * (pointX + viewX) + ChartCommon::CentreX - (zoom * (pointX + viewX) + ChartCommon::CentreX)) / zoom;
        viewY +=
            (old * (pointY + viewY) + ChartCommon::CentreY - (zoom * (pointY + viewY) + ChartCommon::CentreY)) / zoom;
        ClampView();
        // The rows keep the drag's limits too: a zoom about a point in the header (the zoom
        // button under the pointer) would push them past the bottom edge.
        viewY = std::min(viewY, -model.bounds[2]);
        viewY = std::max(viewY, -model.bounds[3]);
        if (g_menuZoomSlider != nullptr) g_menuZoomSlider->value = zoom;
        if (zoom == targetZoom) {
            zooming = 0;
            SetZoomIcon();
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's zoom reaches %.1f", static_cast<double>(zoom));
        }
        UpdateScrollBars(true);
    }
    if (travelState != NoTravel)
        TravelUpdate();
    else
        UpdateView();
    UpdatePanes();
}

void ChartMenu::UpdateView() {
    f32 x = pointX, y = pointY;
    if (gliding != 0) gliding = model.StepGlide(x, y, 0.2f) ? 1 : 0;
    const f32 sx = zoom * (x + viewX) + ChartCommon::CentreX, sy = zoom * (y + viewY) + ChartCommon::CentreY;
    if (pointerMode != 0) {
        // The pointer moves the point itself: the view follows only a glide (a region jump).
        if (gliding != 0) {
            viewX -= (sx - PointerSnapX) / zoom;
            if (sy != ChartCommon::CentreY) viewY += (sy - ChartCommon::CentreY) * -0.4f / zoom;
        }
    } else {
        // The view moves 80 % of the way back into the band each frame.
        if (sx < BandLeft)
            viewX += (2.0f * sx - 2.0f * BandLeft) * -0.4f / zoom;
        else if (sx > BandRight)
            viewX += (2.0f * sx - 2.0f * BandRight) * -0.4f / zoom;
        if (sy != ChartCommon::CentreY) viewY += (sy - ChartCommon::CentreY) * -0.4f / zoom;
    }
    model.SetView(viewX, viewY);
    model.UpdateLayout(pointerMode == 0 || IsPointerOnChart(), true, x, y);
    // On the pad the resident hand follows the cursor point while the page holds the focus.
    if (pointerMode == 0 && Framework::g_menuCursor != nullptr && Framework::CurrentFocusStack().focus == this) {
        Framework::MenuCursorRequest r;
        r.owner = this;
        r.x = static_cast<i32>(zoom * (x + viewX - 5.0f) + ChartCommon::CentreX);
        r.y = static_cast<i32>(zoom * (y + viewY) + ChartCommon::CentreY);
        r.frames = 6;
        r.noPoke = gliding;
        r.immediate = 1;
        Framework::g_menuCursor->Send(Framework::WindowMsgId::Command, reinterpret_cast<u64>(&r),
                                      Framework::MenuCursorCommand::Place);
    }
    UpdateRegionTitle();
    UpdateRegionTabs();
}

void ChartMenu::PanByStick(f32 sx, f32 sy) {
    f32 shaped[2] = {std::max(sx, -1.0f), std::max(sy, -1.0f)};
    bool idle = true;
    for (int a = 0; a < 2; ++a) {
        const f32 v = shaped[a];
        shaped[a] = 8.0f * v * v * v * v * v;
        if (std::abs(shaped[a]) < 0.05f) {
            shaped[a] = 0.0f;
            stickVelocity[a] = 0.0f;
        } else {
            idle = false;
        }
        stickVelocity[a] += (shaped[a] - stickVelocity[a]) * 0.1f;
    }
    sticksActive = idle ? 0 : 1;
    pointX += stickVelocity[0] * 0.7f / zoom;
    pointY += stickVelocity[1] * 0.7f / zoom;
}

void ChartMenu::OnPadInput(const Framework::MenuInputState& in) {
    const i32 oldCursor = model.cursor, oldRegion = model.currentRegion;
    bool fresh = false, targetUsed = false, moved = false;
    if ((in.hold & Button::Modifier) != 0) {
        if ((in.trigger & Button::Up) != 0 && targetZoom != 1.0f) ZoomIn();
        if ((in.trigger & Button::Down) != 0 && targetZoom != 0.5f) ZoomOut();
        const bool right = (in.repeat & Button::Right) != 0, left = (in.repeat & Button::Left) != 0;
        if (right || left) {
            const bool press = (in.trigger & (right ? Button::Right : Button::Left)) != 0;
            const i32 to = model.StepRegion(right ? 1 : -1, press);
            if (to >= 0)
                PlaySound(48);
            else if (press)
                PlaySound(4);
            fresh = true;
            moved = true;
        }
    } else {
        PanByStick(in.stick[0] / 127.0f, in.stick[1] / 127.0f);
        static constexpr u32 Bits[4] = {Button::Up, Button::Down, Button::Left, Button::Right};
        static constexpr int Directions[4] = {0, 2, 3, 1};
        for (int k = 0; k < 4; ++k) {
            if ((in.repeat & Bits[k]) == 0) continue;
            fresh = (in.trigger & Bits[k]) != 0;
            targetUsed = model.MoveCursor(Directions[k], pointX, pointY, zoom);
            moved = true;
            break;
        }
        if (in.stick[3] <= -64 && targetZoom != 1.0f) ZoomIn();
        if (in.stick[3] >= 64 && targetZoom != 0.5f) ZoomOut();
    }
    if (moved && model.cursor >= 0 && model.cursor != oldCursor) {
        // A held direction never crosses into another region.
        if (!fresh && model.currentRegion != oldRegion) {
            model.cursor = oldCursor;
            model.currentRegion = oldRegion;
            return;
        }
        UpdateHover();
        const ChartNodeState& to = model.states[model.cursor];
        if (oldCursor == -1 || !targetUsed) {
            gliding = model.SetStraightPath(pointX, pointY, to.x, to.y) ? 1 : 0;
        } else {
            model.previousCursor = oldCursor;
            gliding = (model.BuildLinkPath(oldCursor) || model.SetStraightPath(pointX, pointY, to.x, to.y)) ? 1 : 0;
        }
        pointX = to.x;
        pointY = to.y;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's cursor moves to node %d (region %d)", model.cursor,
                             model.currentRegion);
        return;
    }
    UpdateHover();
    if (model.nodeCount > 0 && model.bounds[0] <= model.bounds[1]) {
        pointX = std::clamp(pointX, model.bounds[0], model.bounds[1]);
        pointY = std::clamp(pointY, model.bounds[2], model.bounds[3]);
    }
    if ((in.trigger & Button::Decide) != 0)
        Decide();
    else if ((in.trigger & Button::Cancel) != 0)
        Back(true);
}

void ChartMenu::TakeInput(const Framework::MenuInputState& in) {
    pointerMode = in.source == Framework::InputSourcePointer ? 1 : 0;
    // Back from the pointer to the pad: the cursor point is the view's centre.
    if (pointerMode == 0 && previousSource == Framework::InputSourcePointer) {
        pointX = -viewX;
        pointY = -viewY;
    }
    previousSource = static_cast<i32>(in.source);
    if (pointerMode != 0)
        OnPointerInput(in);
    else
        OnPadInput(in);
}

bool ChartMenu::IsButtonHeld() const {
    for (const MenuDrawObject* b : {backButton, zoomButton}) {
        const auto* pane = b != nullptr ? dynamic_cast<const ks::lyt::ButtonPane*>(b->pane) : nullptr;
        if (pane != nullptr && pane->getButtonState() == ks::lyt::ButtonPressed) return true;
    }
    return false;
}

bool ChartMenu::IsPointerOnChart() const {
    // A window over the page (its menu, the travel question) has the pointer.
    if (contextMenu != nullptr && (contextMenu->flags & Flags::Open) != 0) return false;
    if (travelState != NoTravel || IsButtonHeld()) return false;
    // Off the background (the pointer over the page's edge) is off the chart.
    if (frame != nullptr && !frame->IsDummy() && frame->owner != nullptr &&
        (frame->owner->flags & Flags::Active) != 0 && PointerMode() && !frame->IsTouchInside())
        return false;
    // A button over the background takes the pointer from it (its responder is the hovered one):
    // a click on a region button jumps to the region and does not also decide the node the jump
    // lands on.
    const auto hovered = [](const MenuDrawObject* b) {
        return b != nullptr && !b->IsDummy() && b->pane != nullptr && b->pane->hovered != 0;
    };
    for (const MenuDrawObject* b : {backButton, zoomButton})
        if (hovered(b)) return false;
    for (const MenuDrawObject* b : regionButtons)
        if (hovered(b)) return false;
    return true;
}

bool ChartMenu::IsScrollBarScrolling() const {
    for (const MenuDrawObject* bar : scrollBars)
        if (const auto* s = dynamic_cast<const Framework::MenuScrollDrawObject*>(bar); s != nullptr && s->IsScrolling())
            return true;
    return false;
}

void ChartMenu::SetBackgroundResponse(bool on) {
    ks::lyt::PaneBase* pane = frame != nullptr && !frame->IsDummy() ? frame->pane : nullptr;
    if (pane == nullptr) return;
    if (on) {
        (void)pane->setResponseEnable(true);
        return;
    }
    if (pane->getResponder() != nullptr) (void)pane->setResponseEnable(false);
    if (g_pointerCapture != nullptr) EndPointerCapture(*g_pointerCapture, frame);
}

void ChartMenu::OnPointerInput(const Framework::MenuInputState& in) {
    const Framework::PointerBlock& p = in.pointer;
    const bool owns = IsPointerOnChart();
    if (gliding == 0) {
        const bool held = (p.hold & Framework::PointerButton::Left) != 0;
        // A bar the pointer scrolls keeps the press: the chart does not drag under it.
        if (held && owns && !IsScrollBarScrolling()) {
            if (dragging == 0) {
                dragging = 1;
                lastPointer[0] = p.x;
                lastPointer[1] = p.y;
                StartPointerCapture(1);
            }
            Drag(p.x - lastPointer[0], p.y - lastPointer[1]);
        } else if (!held && dragging != 0) {
            dragging = 0;
            ReleasePointerCapture();
        }
        lastPointer[0] = p.x;
        lastPointer[1] = p.y;
        // Pointer coordinates are quarter pixels of the screen.
        pointX = (p.x * 0.25f - ChartCommon::CentreX) / zoom - viewX;
        pointY = (p.y * 0.25f - ChartCommon::CentreY) / zoom - viewY;
    }
    if (owns) {
        UpdateHover();
    } else if (lastHover != -1) {
        MenuHelp::Release(this);
        lastHover = -1;
    }
    if ((in.decideKind & Framework::DecideDecide) != 0 && (p.hold & Framework::PointerButton::Left) == 0 && owns)
        Decide();
    if (p.wheel > 0 && targetZoom != 1.0f) ZoomIn();
    if (p.wheel < 0 && targetZoom != 0.5f) ZoomOut();
}

void ChartMenu::Drag(f32 dx, f32 dy) {
    viewX += dx * 0.25f / zoom;
    viewY += dy * 0.25f / zoom;
    viewX = std::min(viewX, -(model.bounds[0] + HalfKept / zoom));
    viewX = std::max(viewX, -(model.bounds[1] - HalfKept / zoom));
    viewY = std::min(viewY, -model.bounds[2]);
    viewY = std::max(viewY, -model.bounds[3]);
}

void ChartMenu::ZoomIn() {
    PlaySound(6);
    if (g_menuZoomSlider != nullptr) g_menuZoomSlider->userWord = 0;
    savedView[0] = viewX;
    savedView[1] = viewY;
    targetZoom = 1.0f;
    zooming = 1;
    GetChartMemory().zoom = targetZoom;
}

void ChartMenu::ZoomOut() {
    PlaySound(7);
    if (g_menuZoomSlider != nullptr) g_menuZoomSlider->userWord = 0;
    savedView[0] = viewX;
    savedView[1] = viewY;
    targetZoom = 0.5f;
    zooming = 1;
    GetChartMemory().zoom = targetZoom;
}

void ChartMenu::UpdateHover() {
    if (model.cursor == lastHover) return;
    if (model.cursor == -1) {
        MenuHelp::Release(this);
    } else if (model.SelectableNode(static_cast<u32>(model.cursor))) {
        if (lastHover != -2) PlaySound(static_cast<u32>(Framework::GetCursorSeId()));
        SendMaster(15, EntryKey(model.EntryRecord(model.EntryOf(static_cast<u32>(model.cursor)))));
    } else {
        MenuHelp::Release(this);
    }
    lastHover = model.cursor;
}

void ChartMenu::Decide() {
    if (zooming != 0 || model.cursor < 0) return;
    const u32 node = static_cast<u32>(model.cursor);
    const u16 e = model.EntryOf(node);
    const u8* entry = model.EntryRecord(e);
    if (entry == nullptr) return;
    HRCommon::MarkEntryRead(e);
    MenuHelp::Release(this);
    const u32 key = EntryKey(entry);
    if (model.KindOf(node) == ChartKind::TravelPoint) {
        DecideTravel(node, CountBlockingUnits());
        return;
    }
    PlaySound(2);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart decides node %u (entry %u, key 0x%x)", node, e, key);
    SendMaster(11, key);
}

void ChartMenu::OpenContextMenu() {
    items.clear();
    items.push_back(CommandItem(BackItem, BackItem));
    if (!PopupAtPointer(1, [this](i16 value) { OnContextMenuItem(value); })) return;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's menu opens (1 item)");
}

void ChartMenu::OnContextMenuItem(i16 value) {
    if (value == BackItem) Back(true);
}

void ChartMenu::OnLeave() {
    ResetPattern();
    SetBackgroundResponse(false);
    // A page left in the middle of a drag does not keep the pointer held.
    if (dragging != 0) {
        dragging = 0;
        ReleasePointerCapture();
    }
    Framework::RemoveInputWindow(this);
    ChartMemory& memory = GetChartMemory();
    memory.cursor = pointerMode != 0 && !IsPointerOnChart() ? -1 : model.cursor;
    memory.viewX = viewX;
    memory.viewY = viewY;
}

void ChartMenu::Back() {
    Back(true);
}

void ChartMenu::Back(bool withSound) {
    if (withSound) PlaySound(3);
    if (travelState != NoTravel) {
        // During a travel the back answers the question (while it takes input).
        if (confirmation != nullptr && (travelState == FirstQuestion || travelState == SecondQuestion) &&
            (confirmation->flags & Flags::AcceptsInput) != 0)
            confirmation->Choose(false);
        return;
    }
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport
