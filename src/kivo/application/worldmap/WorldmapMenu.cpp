#include "kivo/application/worldmap/WorldmapMenu.h"

#include <cmath>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCameraObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapEvents.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"

namespace Kivo::Application {

namespace WB = WorldmapBytes;

WorldmapMenu* g_worldmapMenu = nullptr;
MinimapMenu* g_minimapMenu = nullptr;

namespace {

constexpr int WorldLayout = 14, NameVariant = 1;
// The point scripts of the base points run from the first common indexed block.
constexpr int PointScriptPair = 1;
constexpr int DestinationEntry = 3, PassingEntry = 4;

// Pad bits of the key assignment's input actions.
constexpr u32 Bit(int n) {
    return 1u << n;
}
constexpr u32 Low24 = 0xFFFFFFu;

using Army = WorldmapCharacterObject;

WorldmapObjectManager* Objects() {
    return g_worldmapObjectManager;
}

WorldmapActorObject* ArmyMarker() {
    return Objects() != nullptr ? Objects()->army : nullptr;
}

WorldmapCameraObject* Camera() {
    return Objects() != nullptr ? Objects()->camera : nullptr;
}

int CurrentPoint() {
    const WorldmapActorObject* a = ArmyMarker();
    return a != nullptr ? static_cast<int>(a->currentBasePoint) : 0;
}

bool CameraEasing() {
    const WorldmapCameraObject* c = Camera();
    return c != nullptr && c->moving != 0;
}

bool CanZoomOut() {
    const WorldmapCameraObject* c = Camera();
    return c != nullptr && c->transition == 0 && c->zoomRatio <= 0.0f;
}

bool CanZoomIn() {
    const WorldmapCameraObject* c = Camera();
    return c != nullptr && c->transition == 0 && c->zoomRatio >= 1.0f;
}

void SetCameraMode(int mode) {
    if (Objects() != nullptr) Objects()->SetCameraMode(mode);
}

void Sound(int id) {
    (void)Framework::PlaySe(id, 0, true, 1.0f);
}


// The army holds unit 1 and its story byte names one of the two later looks.
bool UsesAltArmyMarker() {
    const u8 b = g_gameFlagWork.flags.bytes[410];
    return FindMember(g_army, 1) != nullptr && (b == 7 || b == 9);
}

void ZoomIn() {
    SetCameraMode(0);
    Sound(6);
    g_worldmapRememberedZoom = 0.0f;
    if (Camera() != nullptr) Camera()->StartZoom();
    nn::diag::LogVerbose(0, "kivo: world map: the camera zooms in");
}

void ZoomOut() {
    Sound(7);
    if (Camera() != nullptr) Camera()->ZoomOutToOverview();
    if (g_worldmapCursor != nullptr) g_worldmapCursor->StartFade(true, 4);
    nn::diag::LogVerbose(0, "kivo: world map: the camera zooms out");
}

} // namespace

bool WorldmapStickInput(f32 direction[4], f32& strength, int x, int y) {
    direction[0] = direction[1] = direction[2] = 0.0f;
    direction[3] = 1.0f;
    strength = 0.0f;
    const f32 a = std::atan2(static_cast<f32>(x), static_cast<f32>(y));
    const f32 s = std::sin(a), c = std::cos(a);
    const f32 m = std::sqrt((s * x) * (s * x) + (c * y) * (c * y));
    if (m <= 32.0f) return false;
    direction[0] = s;
    direction[2] = c;
    strength = m / 127.0f;
    return true;
}

WorldmapMenu::WorldmapMenu(bool areaMap) : area(areaMap ? 1 : 0) {}

WorldmapMenu::~WorldmapMenu() {
    if (g_worldmapMenu == this) g_worldmapMenu = nullptr;
    if (g_minimapMenu == this) g_minimapMenu = nullptr;
}

WorldmapMenu* CreateWorldmapMenu(bool area) {
    void* block = Framework::AllocateMenuWindow(area ? sizeof(MinimapMenu) : sizeof(WorldmapMenu), 8);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, area ? sizeof(MinimapMenu) : sizeof(WorldmapMenu));
    WorldmapMenu* w;
    if (area) {
        auto* m = new (block) MinimapMenu();
        g_minimapMenu = m;
        w = m;
    } else {
        w = new (block) WorldmapMenu(false);
        g_worldmapMenu = w;
    }
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

i32 WorldmapMenu::PointTextId(int id) const {
    const WorldmapManager* m = g_worldmapManager;
    if (m == nullptr) return -1;
    if (area == 0) {
        const WorldmapManager::AreaEntry* e = m->FindAreaEntry(id);
        return e != nullptr ? e->row.U16(0) : -1;
    }
    const WorldmapManager::BasePointEntry* e = m->FindBasePointEntry(id);
    if (e == nullptr) return -1;
    if (Objects() != nullptr && Objects()->GetBasePointState(id) == 2) return 0;
    u16 text = 0;
    if (e->variant != nullptr) std::memcpy(&text, e->variant + 4, 2);
    return text;
}

u64 WorldmapMenu::Procedure(const Framework::WindowMsg& msg) {
    WorldmapManager* manager = g_worldmapManager;
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(WorldLayout, NameVariant);
        nameLabel = FindDrawObject(NameLabelPane);
        nameLabel->SetVisible(false, true);
        shownPoint = -1;
        if (manager != nullptr) {
            manager->requestedCommand = 0;
            manager->subStep = 0;
        }
        SetRect(0, 0, 480, 270);
        arrivalOutcome = stopRequested = messagePending = arrivalHandled = 0;
        clickedPoint = -1;
        rememberedPoint = -1;
        if (area != 0) {
            rememberedPoint = CurrentPoint();
            RunArrivalCheck();
        }
        break;
    case Framework::WindowMsgId::Update:
        UpdateFrame();
        // The event data's entry message is not kept by this program: a pending one is over.
        if (messagePending != 0) {
            if (area != 0) {
                if (g_worldmapCursor != nullptr) g_worldmapCursor->StartFade(true, 0);
                flags |= Framework::MenuWindowFlags::AcceptsInput;
            }
            messagePending = 0;
        } else if (area == 0 && opening != 0 && manager != nullptr && manager->state == 10) {
            opening = 0;
            if (g_eventSystemBytes.overviewMovePending == 0 && g_worldmapCursor != nullptr)
                g_worldmapCursor->StartFade(true, 4);
            flags |= Framework::MenuWindowFlags::AcceptsInput;
        }
        break;
    case Framework::WindowMsgId::OpenStarted: {
        RequestWorldmapCommand(1);
        if (Objects() != nullptr) Objects()->SetAltMarker(UsesAltArmyMarker());
        stopRequested = 0;
        clearedA = clearedB = 0;
        if (area == 0) {
            opening = 1;
            rememberedPoint = CurrentPoint();
        } else {
            if (ArmyMarker() != nullptr) ArmyMarker()->idleTimer = 0.0f;
            openWord = 0;
        }
        MenuSystemButton::OpenFor(2, nullptr);
        MenuSystemButton::SetHidden(false);
        const u64 withGuide = area == 0 ? msg.param2 : msg.param1;
        if (withGuide != 0 && manager != nullptr) manager->OpenGuidePanel(false);
        if (area != 0 && g_worldmapCursor != nullptr) g_worldmapCursor->autoSnap = 1;
        nn::diag::LogVerbose(1, "kivo: world map: the %s menu opens", area == 0 ? "overview" : "area map");
        break;
    }
    case Framework::WindowMsgId::CloseStarted:
        if (area == 0) Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        MenuSystemButton::Close(nullptr, false);
        break;
    case Framework::WindowMsgId::Draw:
        // The label goes under its point before the layout draws (the draw passes come after).
        PlaceLocationLabel();
        break;
    case Framework::WindowMsgId::Input: {
        if (area != 0 && (messagePending != 0 || arrivalHandled != 0 || (arrivalOutcome >= 1 && arrivalOutcome <= 4)))
            break;
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        if (in == nullptr) break;
        if (WorldmapPointerInput())
            HandlePointerInput(*in);
        else
            HandlePadInput(*in);
        break;
    }
    case Framework::WindowMsgId::FocusGained:
        if (manager != nullptr && manager->confirmDecided != 0) break;
        if (CurrentPoint() >= 1) {
            ShowLocationHelp(CurrentPoint());
            (void)ShowLocationName(CurrentPoint());
        }
        if (area == 0) clearedB = 0;
        break;
    default:
        break;
    }
    return 0;
}

bool WorldmapMenu::IsBusy() const {
    return arrivalHandled != 0 || messagePending != 0 || (area == 0 && opening != 0) ||
           (arrivalOutcome >= 1 && arrivalOutcome <= 4);
}

void SetEventStageWord(u16 value) {
    WB::SetWord(WB::EventStageWord, value);
}

void WorldmapMenu::ShowLocationHelp(int id) {
    if (id < 0 || (area != 0 && id == 0)) {
        MenuHelp::Release(nullptr);
        return;
    }
    const i32 text = PointTextId(id);
    if (text >= 0) MenuHelp::SetText(this, 0, GetMenuText(text, 1), 0xFF, true);
}

bool WorldmapMenu::ShowLocationName(int id) {
    if (id == shownPoint) return false;
    shownPoint = static_cast<i8>(id);
    if (id < 0) {
        MenuHelp::Release(nullptr);
        (void)PlayLayoutAnim("TextFadeOut", true);
        return false;
    }
    const i32 text = PointTextId(id);
    if (text < 0) {
        shownPoint = -1;
        return false;
    }
    MenuHelp::SetText(this, 0, GetMenuText(text, 1), 0xFF, true);
    Framework::SetDrawObjectText(nameLabel, GetMenuText(text, 0));
    if (area == 0) nameLabel->SetVisible(true, true);
    (void)PlayLayoutAnim("TextFadeIn", true);
    if (area != 0) nameLabel->SetVisible(true, true);
    nn::diag::LogVerbose(1, "kivo: world map: point %d is \"%s\" (%s)", id, GetMenuText(text, 0), GetMenuText(text, 1));
    return true;
}

void WorldmapMenu::PlaceLocationLabel() {
    const WorldmapCursor* c = g_worldmapCursor;
    const WorldmapActorObject* a = ArmyMarker();
    if (c == nullptr || c->autoSnap == 0 || (a != nullptr && (a->flags & Army::FastTravel) != 0)) return;
    Framework::MenuDrawObject::Rect r;
    BasePointObjectLayer* points = Objects() != nullptr ? Objects()->CurrentBasePointLayer() : nullptr;
    const BasePointObject* p = shownPoint >= 0 && points != nullptr ? points->PointAt(static_cast<u32>(shownPoint)) : nullptr;
    if (p != nullptr) {
        const f32 x = p->screenX + 0.5f, y = p->screenY + 0.5f;
        const f32 width = Framework::GetDrawObjectTextWidth(nameLabel);
        nameLabel->SetWidth(width);
        auto* text = dynamic_cast<Framework::MenuTextDrawObject*>(nameLabel);
        const f32 lineHeight = text != nullptr ? static_cast<f32>(text->GetLineHeight(0)) : 0.0f;
        nameLabel->SetPosition(std::trunc(4.0f * x) - width / 2.0f, std::trunc(4.0f * y) + lineHeight + 15.0f);
        RefreshLayout(false);
        r = nameLabel->GetPaneRect(true);
        r.y -= lineHeight;
        r.h = lineHeight;

    }
    if (g_worldmapManager != nullptr) g_worldmapManager->PointerUiFade(r);
}

int WorldmapMenu::RunPointScript(const void* entry, bool destination) {
    if (area == 0) {
        const auto* e = static_cast<const WorldmapManager::AreaEntry*>(entry);
        WB::SetByte(WB::PreviousMarker, WB::Byte(WB::CurrentMarker));
        WB::SetWord(WB::CurrentBasePoint, 0);
        WB::SetWord(WB::EventKind, 0);
        WB::SetByte(WB::CurrentMarker, e->row.U8(2));
        WB::SetByte(WB::MoveStartMarker, e->row.U8(2));
        WB::SetWord(WB::EventAreaKey, e->row.U16(0));
        WB::SetWord(WB::EventAreaKeyB, e->row.U16(0));
    } else {
        const auto* e = static_cast<const WorldmapManager::BasePointEntry*>(entry);
        u16 id = 0, text = 0;
        if (e->record != nullptr) std::memcpy(&id, e->record + 12, 2);
        if (e->variant != nullptr) std::memcpy(&text, e->variant + 4, 2);
        WB::SetWord(WB::PreviousBasePoint, WB::Word(WB::CurrentBasePoint));
        WB::SetByte(WB::CurrentMarker, 0);
        WB::SetWord(WB::EventKind, 0);
        WB::SetWord(WB::CurrentBasePoint, id);
        WB::SetWord(WB::EventAreaKey, text);
    }
    if (g_eventSystemBytes.flagScriptReady == 0) return 0;
    FlagScriptContext& context = g_flagScriptSystem.Indexed(PointScriptPair);
    context.filterCount = 0;
    context.hitCount = 0;
    const i32 results = FlagScriptRunIndexed(context, destination ? DestinationEntry : PassingEntry, -1);
    nn::diag::LogVerbose(1, "kivo: world map: the %s script of point %d gives %d results",
                         destination ? "arrival" : "passing", CurrentPoint(), results);
    if (results == 0) return 0;
    u8 event = 0, mapReady = 0;
    const WorldmapEventChoice choice = SelectWorldmapEvent(context.hitKeys[0], &event, &mapReady);
    WB::SetWord(WB::EventPositionWord, 0);
    WB::SetByte(WB::EventBlockByte, 0);
    int outcome = 0;
    // A step the map runs in place gives its notice as a scene's start would.
    if (choice.kind == 5 || choice.kind == 2) (void)DeliverNoticeOfStep(g_eventSystemBytes.currentStage);
    if (choice.kind == 5) {
        SetEventStageWord(g_eventSystemBytes.currentStage);
    } else if (choice.kind == 2) {
        g_eventSystemBytes.backFromEncyclopedia = 0;
        SetEventStageWord(g_eventSystemBytes.currentStage);
        outcome = 1;
    } else {
        outcome = event != 0 ? 4 : mapReady != 0 ? 3 : 2;
    }
    nn::diag::LogVerbose(1, "kivo: world map: point %d's event %d gives outcome %d", CurrentPoint(), context.hitKeys[0],
                         outcome);
    return outcome;
}

bool WorldmapMenu::CheckPointEvents(bool destination) {
    const int p = CurrentPoint();
    if (p <= 0) return false;
    WorldmapManager* m = g_worldmapManager;
    if (m == nullptr) {
        arrivalOutcome = 0;
        return false;
    }
    const void* e = area == 0 ? static_cast<const void*>(m->FindAreaEntry(p)) : static_cast<const void*>(m->FindBasePointEntry(p));
    if (e == nullptr) {
        arrivalOutcome = 0;
        return false;
    }
    arrivalOutcome = static_cast<u8>(RunPointScript(e, destination));
    if (arrivalOutcome >= 1 && arrivalOutcome <= 4) {
        RecallCursorToArmy(true);
        m->openDone = 0;
        return true;
    }
    return false;
}

void WorldmapMenu::RunArrivalCheck() {
    if (CurrentPoint() >= 1 && g_worldmapManager != nullptr) g_worldmapManager->ArrivalEventCheck(-1);
}

void WorldmapMenu::RecallCursorToArmy(bool afterEvent) {
    if (arrivalHandled != 0) return;
    WorldmapCameraObject* cam = Camera();
    WorldmapCursor* c = g_worldmapCursor;
    const int p = CurrentPoint();
    const bool pointer = c != nullptr && c->mode == WorldmapCursor::ModePointer;
    if (afterEvent) {
        if (cam != nullptr && cam->DistanceToActor() > 0.35f) SetCameraMode(2);
        arrivalHandled = 1;
        return;
    }
    if (pointer) {
        if (rememberedPoint == p) {
            SetCameraMode(2);
            arrivalHandled = 1;
            return;
        }
    } else if (c != nullptr && p == c->snapTarget) {
        arrivalHandled = 1;
        return;
    }
    if (cam != nullptr && cam->mode == 2) return;
    if (!pointer) {
        if (Objects() != nullptr) Objects()->SetCursorPoint(p);
        if (cam != nullptr && cam->DistanceToActor() > 0.35f) SetCameraMode(2);
    } else {
        rememberedPoint = p;
        SetCameraMode(2);
    }
    Sound(3);
    arrivalHandled = 1;
}

void WorldmapMenu::UpdateFrame() {
    WorldmapActorObject* a = ArmyMarker();
    WorldmapManager* manager = g_worldmapManager;
    WorldmapCursor* c = g_worldmapCursor;
    if (arrivalHandled != 0) {
        if (CameraEasing()) return;
        if (c != nullptr && c->mode == WorldmapCursor::ModePad && Objects() != nullptr)
            Objects()->SetCursorPoint(CurrentPoint());
        SetCameraMode(1);
        static constexpr u8 Commands[5] = {0, 5, 3, 4, 10};
        if (arrivalOutcome == 0) {
            if (a != nullptr) a->turnPending = 1;
        } else if (arrivalOutcome <= 4) {
            if (area != 0 && c != nullptr) c->StartFade(false, 4);
            nn::diag::LogVerbose(0, "kivo: world map: arrival outcome %u becomes command %u", arrivalOutcome,
                                 Commands[arrivalOutcome]);
            RequestWorldmapCommand(Commands[arrivalOutcome]);
        }
        arrivalHandled = 0;
        return;
    }
    armyIdle = 1;
    if (a == nullptr) return;
    const u8 f = a->flags;
    if ((f & Army::FastTravel) != 0) {
        armyIdle = 0;
    } else if ((f & Army::Stopped) != 0) {
        stopRequested = 0;
        if (area != 0) {
            armyIdle = 1;
            SetCameraMode(1);
        }
        if (CameraEasing()) return;
        Sound(49);
        a->flags &= static_cast<u8>(~Army::Stopped);
        nn::diag::LogVerbose(1, "kivo: world map: the army reaches point %u, the journey is over", a->currentBasePoint);
        if (!WorldmapPointerInput()) {
            if (Objects() != nullptr) Objects()->SetCursorPoint(CurrentPoint());
        } else if (c != nullptr) {
            (void)ShowLocationName(c->snapTarget);
        }
        if (manager != nullptr) manager->DayPasses(area == 0);
        u8& pending = area == 0 ? g_eventSystemBytes.overviewMovePending : g_eventSystemBytes.areaMovePending;
        if (pending != 0) {
            pending = 0;
            if (area == 0) {
                WB::SetByte(WB::CurrentMarker, static_cast<u8>(CurrentPoint()));
            } else {
                SetEventStageWord(0);
                WB::SetWord(WB::EventPositionWord, 0);
                WB::SetWord(WB::EventWord, 0);
                WB::SetByte(WB::EventBlockByte, 0);
                if (CurrentPoint() >= 1) {
                    const i32 text = PointTextId(CurrentPoint());
                    if (text >= 0) WB::SetWord(WB::EventAreaKey, static_cast<u16>(text));
                }
            }
            SetCameraMode(1);
            if (c != nullptr) c->SetHidden(false);
            armyIdle = 1;
        } else if (!CheckPointEvents(true) && c != nullptr) {
            ShowLocationHelp(c->snapTarget);
        }
    } else if ((f & Army::Updated) != 0) {
        Sound(49);
        if (area != 0) stopRequested = 0, armyIdle = 0;
        if (manager != nullptr) manager->DayPasses(area == 0);
        (void)CheckPointEvents(true);
    } else if ((f & Army::AtBranch) != 0) {
        armyIdle = 0;
    } else if ((f & Army::StepReached) != 0) {
        Sound(49);
        armyIdle = 0;
        nn::diag::LogVerbose(0, "kivo: world map: the army passes point %u", a->currentBasePoint);
        if (manager != nullptr) manager->DayPasses(area == 0);
        const bool event = CheckPointEvents(true) || CheckPointEvents(false);
        if (event) {
            Objects()->CancelJourney();
        } else if (stopRequested != 0) {
            stopRequested = 0;
            Objects()->CancelJourney();
            Objects()->SetCursorPoint(CurrentPoint());
            SetCameraMode(1);
            nn::diag::LogVerbose(0, "kivo: world map: the army stops at point %u", a->currentBasePoint);
        } else {
            Objects()->ConfirmBranch();
        }
    } else if ((f & Army::Travelling) != 0) {
        armyIdle = 0;
    }
}

void WorldmapMenu::TravelTo(int id) {
    WorldmapActorObject* a = ArmyMarker();
    if (a == nullptr || !a->StartJourney(id, false)) return;
    Sound(2);
    nn::diag::LogVerbose(1, "kivo: world map: the army sets out from point %u to point %d", a->currentBasePoint, id);
    MenuHelp::Release(nullptr);
    if (CheckPointEvents(false)) {
        Objects()->CancelJourney();
        return;
    }
    SetCameraMode(2);
    a->idleTimer = 60.0f;
    if (g_worldmapManager != nullptr) g_worldmapManager->CloseGuidePanel(false);
    rememberedPoint = id;
}

bool WorldmapMenu::DecideWhileTravelling() {
    if (CameraEasing()) return false;
    Sound(2);
    if (CheckPointEvents(false)) return true;
    Objects()->ConfirmBranch();
    return false;
}

void WorldmapMenu::CancelTravel() {
    Sound(3);
    Objects()->AbortBranch();
    SetCameraMode(1);
}

void WorldmapMenu::ChooseBranch(int direction) {
    WorldmapActorObject* a = ArmyMarker();
    if (direction < 0 || direction > 3 || a == nullptr) return;
    static constexpr u8 Facing[4] = {0, 4, 6, 2};
    const i32 t = a->branchTargets[direction];
    if (t < 1 || a->facing == Facing[direction]) return;
    Sound(Framework::GetCursorSeId());
    const u8 bit = static_cast<u8>(1u << direction);
    WorldmapSelectArrowObject* arrows = Objects()->arrows;
    if (arrows != nullptr && (arrows->directions & bit) != 0) arrows->highlighted = bit;
    a->facing = Facing[direction];
    a->SelectPathByNext(static_cast<u32>(t));
    static constexpr const char* Names[4] = {"up", "down", "left", "right"};
    nn::diag::LogVerbose(0, "kivo: world map: the branch choice turns %s, towards point %d", Names[direction], t);
}

void WorldmapMenu::HandlePadInput(const Framework::MenuInputState& in) {
    WorldmapManager* manager = g_worldmapManager;
    WorldmapCursor* c = g_worldmapCursor;
    WorldmapActorObject* a = ArmyMarker();
    WorldmapObjectManager* m = Objects();
    if (manager == nullptr || c == nullptr || a == nullptr || m == nullptr) return;
    if (area == 0) {
        manager->SetDragMode(false);
        if ((in.trigger & Bit(9)) != 0 || IsBusy()) return;
    }
    const u8 f = a->flags;
    const i8 rightY = in.stick[3];
    if (f == 0 || f == 3 || f == 11) {
        const bool held11 = (in.hold & Bit(11)) != 0;
        if (rightY > 63 || (held11 && (in.trigger & Bit(3)) != 0)) {
            if (CanZoomOut()) ZoomOut();
            return;
        }
        if ((held11 && (in.trigger & Bit(2)) != 0) || rightY < -63) {
            if (CanZoomIn()) ZoomIn();
            return;
        }
        if (held11) return;
        if (CanZoomOut() && c->visible == 0) {
            c->StartFade(true, 4);
            ShowLocationHelp(c->snapTarget);
        }
    }
    if (Camera() != nullptr && Camera()->transition != 0) return;
    if ((in.hold & Low24) != 0 && armyIdle != 0) c->mode = WorldmapCursor::ModePad;
    if ((f & Army::AtBranch) != 0) {
        stopRequested = 0;
        if ((in.trigger & Bit(0)) != 0) {
            (void)DecideWhileTravelling();
        } else if ((in.trigger & Bit(1)) != 0) {
            CancelTravel();
        } else {
            for (int d = 0; d < 4; ++d)
                if ((in.trigger & Bit(2 + d)) != 0) {
                    ChooseBranch(d);
                    break;
                }
        }
        return;
    }
    if ((f & Army::Travelling) != 0) {
        if ((in.trigger & Bit(1)) != 0 && stopRequested == 0) {
            Sound(3);
            stopRequested = 1;
            nn::diag::LogVerbose(0, "kivo: world map: a stop is requested");
        }
        return;
    }
    if ((f & (Army::FastTravel | Army::Stopped)) != 0) return;
    (void)ShowLocationName(c->snapTarget);
    if (area == 0) stopRequested = 0;
    if (!manager->CursorMayMove(false)) return;
    if (armyIdle != 0 && m->SetStickInput(in.stick[0], in.stick[1])) {
        c->InstallStep(&WorldmapCursor::FollowStep, WorldmapCursor::StateStick);
        SetCameraMode(1);
        c->mode = WorldmapCursor::ModePad;
        return;
    }
    if ((in.trigger & Bit(0)) != 0) {
        const int t = c->snapTarget;
        if (t >= 1 && t == CurrentPoint()) {
            manager->OpenBasePointMenu(c->screen[0] * 4.0f, c->screen[1] * 4.0f, t);
            return;
        }
        if (t >= 1) {
            TravelTo(t);
            return;
        }
    } else if ((in.trigger & Bit(13)) != 0) {
        Sound(52);
        RequestWorldmapCommand(7);
        return;
    } else if ((in.trigger & Bit(1)) != 0) {
        RecallCursorToArmy(false);
        return;
    } else if ((in.trigger & (Bit(8) | Bit(10))) != 0) {
        manager->OpenSystemMenu(c->screen[0] * 4.0f, c->screen[1] * 4.0f);
        return;
    }
    // No command button: the direction buttons' repeat (set on the press too) picks a neighbour.
    ClearMenuBlockBit(3, 15);
    for (int d = 0; d < 4; ++d) {
        if ((in.repeat & Bit(2 + d)) == 0) continue;
        const int point = m->SelectNeighbour(d);
        if (point >= 1) {
            Sound(1);
            c->SetSnapTarget(point);
            c->InstallStep(&WorldmapCursor::SnapStep, WorldmapCursor::StateDirectionSnap);
            SetCameraMode(1);
            (void)ShowLocationName(point);
        }
        break;
    }
}

void WorldmapMenu::HandlePointerInput(const Framework::MenuInputState& in) {
    WorldmapManager* manager = g_worldmapManager;
    WorldmapCursor* c = g_worldmapCursor;
    WorldmapActorObject* a = ArmyMarker();
    WorldmapObjectManager* m = Objects();
    if (manager == nullptr || c == nullptr || a == nullptr || m == nullptr) return;
    const f32 p[2] = {in.pointer.x, in.pointer.y};
    f32 w[4] = {0, 0, 0, 1};
    (void)m->ScreenToWorld(p, w);
    if (area != 0) std::copy(w, w + 4, c->world);
    const int h = manager->PointerOverUi(p) ? -1 : m->PickBasePointAt(p);
    c->mode = WorldmapCursor::ModePointer;
    if (IsBusy()) return;
    const u8 f = a->flags;
    if (f == 0 || f == 3 || f == 11) {
        if (in.pointer.wheel >= 120) {
            if (CanZoomIn()) ZoomIn();
        } else if (in.pointer.wheel <= -120) {
            if (CanZoomOut()) ZoomOut();
        } else if (CanZoomOut() && c->visible == 0) {
            c->StartFade(true, 4);
        }
        if (Camera() != nullptr && Camera()->transition != 0) return;
    }
    if (Framework::AnyQuickMenuOpen()) {
        (void)ShowLocationName(-1);
        return;
    }
    if ((f & (Army::Travelling | Army::FastTravel)) == 0) c->snapTarget = h;
    const u32 click = in.pointer.click;
    if ((f & Army::AtBranch) != 0) {
        const u8 d = m->arrows != nullptr ? m->arrows->PickArrow(p) : 0;
        for (int i = 0; i < 4; ++i)
            if ((d & (1u << i)) != 0) {
                ChooseBranch(i);
                break;
            }
        if ((click & Framework::PointerButton::Left) != 0 && manager->pointerOverUi == 0) {
            if (!DecideWhileTravelling()) a->idleTimer = 60.0f;
        } else if ((click & Framework::PointerButton::Right) != 0) {
            (void)ShowLocationName(h);
            CancelTravel();
        }
        return;
    }
    if ((f & Army::Travelling) != 0) {
        if ((click & Framework::PointerButton::Right) != 0 && stopRequested == 0) {
            Sound(3);
            stopRequested = 1;
            nn::diag::LogVerbose(0, "kivo: world map: a stop is requested");
        }
        return;
    }
    if ((f & (Army::FastTravel | Army::Stopped)) != 0) return;
    if (in.pointer.moved != 0 && c->snapping == 0) {
        c->InstallStep(&WorldmapCursor::MenuIdleStep, WorldmapCursor::StatePointer);
        SetCameraMode(4);
    }
    if ((click & Framework::PointerButton::Left) != 0 && h != -1) {
        clickedPoint = h;
        std::copy(w, w + 4, c->world);
        if (h == CurrentPoint()) {
            manager->OpenBasePointMenu(p[0], p[1], h);
            return;
        }
        TravelTo(h);
    } else if ((click & Framework::PointerButton::Right) != 0 && manager->pointerOverUi == 0) {
        manager->OpenSystemMenu(p[0], p[1]);
        return;
    }
    const bool held = (in.pointer.hold & Framework::PointerButton::Left) != 0;
    if (manager->dragMode != 0) {
        if (in.pointer.release != 0 || !held) {
            manager->SetDragMode(false);
            std::copy(w, w + 4, c->world);
        } else {
            c->pointerSubState = 3;
            c->UpdateCursorGuide();
            if (p[0] != dragAnchor[0] || p[1] != dragAnchor[1]) {
                f32 from[4] = {0, 0, 0, 1};
                (void)m->ScreenToWorld(dragAnchor, from);
                if (Camera() != nullptr) {
                    const f32 delta[4] = {from[0] - w[0], 0.0f, from[2] - w[2], 0.0f};
                    Camera()->ScrollBy(delta);
                }
                std::copy(w, w + 4, c->world);
                dragAnchor[0] = p[0];
                dragAnchor[1] = p[1];
                SetCameraMode(0);
            }
        }
    } else if (held && (in.pointer.trigger & Framework::PointerButton::Left) != 0 && manager->pointerOverUi == 0) {
        manager->SetDragMode(true);
        dragAnchor[0] = p[0];
        dragAnchor[1] = p[1];
        rememberedPoint = -1;
        c->InstallStep(&WorldmapCursor::MenuIdleStep, WorldmapCursor::StatePointer);
        SetCameraMode(0);
        std::copy(w, w + 4, c->world);
        c->pointerSubState = 3;
        c->UpdateCursorGuide();
    }
    if (!manager->IsScrollBarDragged() && manager->dragMode == 0 && c->snapping == 0 && ShowLocationName(h)) Sound(101);
    if (h >= 0 && c->snapping == 0) {
        BasePointObjectLayer* points = m->CurrentBasePointLayer();
        if (BasePointObject* bp = points != nullptr ? points->PointAt(static_cast<u32>(h)) : nullptr) bp->highlight = 1;
    }
}

} // namespace Kivo::Application
