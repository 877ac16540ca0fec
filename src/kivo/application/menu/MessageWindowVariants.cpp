#include "kivo/application/menu/MessageWindowVariants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::WindowMsg;
namespace MsgId = Framework::WindowMsgId;

namespace {

constexpr u8 BattleCommentPriority = 60;
// The message window's chapter heading and narrator line: a story's, not a unit's.
constexpr u32 StoryOnlyPanes[2] = {120, 121};
constexpr u8 CommonBasePriority = 90;

int FreeSlot() {
    for (int i = 0; i < MessageWindowSlotCount; ++i)
        if (g_messageWindowSlots[i] == nullptr) return i;
    return -1;
}

// Made, opened with the create record and put into slot `slot`.
template <class T> T* OpenInSlot(int slot, const void* record) {
    if (slot < 0) return nullptr;
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(record), 0};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    g_messageWindowSlots[slot] = w;
    return w;
}

bool VoiceOptionOn() {
    return g_systemSaveData != nullptr && g_systemSaveData->options.bytes[MessageOptionVoice] != 0;
}

void FadeMusic(f32 volume, u32 frames) {
    if (g_messageWindowSound.fadeMusic != nullptr) g_messageWindowSound.fadeMusic(volume, frames * 1000u / 60u);
}

} // namespace

void CopyCommentText(char* buffer, u32 size, const char* comment) {
    if (buffer == nullptr || size == 0) return;
    u32 n = 0;
    if (comment != nullptr) {
        n = static_cast<u32>(std::strlen(comment));
        if (n > size - 1) {
            n = size - 1;
            // Never end inside a character: back off continuation bytes and the lead byte they follow.
            while (n > 0 && (static_cast<u8>(comment[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(buffer, comment, n);
    }
    buffer[n] = '\0';
}

// --- battle comments ---

BattleMessageWindow::BattleMessageWindow() {
    vOffset[0] = 8;
    vOffset[1] = -120;
    vOffset[2] = -120;
    duckMusic = 0;
}

u64 BattleMessageWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case MsgId::Create: {
        counter = 0;
        phase = 0;
        const auto* r = reinterpret_cast<const BattleCommentRecord*>(msg.param1);
        if (r != nullptr) {
            unit = r->unit;
            comment = r->comment;
            voiceCue = static_cast<u16>(r->voiceCue);
            duration = r->duration;
            hasDuration = r->duration != 0 ? 1 : 0;
            duckMusic = r->duckMusic;
        }
        static constexpr u32 TailSides[4] = {0, 1, 1, 0}, Variants[4] = {0, 1, 1, 0}, Kinds[4] = {9, 9, 10, 10};
        const u32 side = unit != nullptr ? unit->param.side : 0;
        commentTailSide = side < 4 ? TailSides[side] : 1;
        const u32 variant = side < 4 ? Variants[side] : 0;
        const u32 kind = side < 4 ? Kinds[side] : 9;
        const u64 rc = MessageWindow::Procedure(WindowMsg{MsgId::Create, variant, kind, 0});
        for (const u32 id : StoryOnlyPanes) {
            const ks::lyt::PaneIdPath path{id, nullptr};
            SetShown(Framework::FindDrawObjectByPaneHash(drawObjects, ks::lyt::hashPaneIdPath(&path)), false);
        }
        SetFace(&BattleMessageWindow::DrawFace, const_cast<UNIT*>(unit));
        SetPriority(BattleCommentPriority);
        return rc;
    }
    case MsgId::Update:
        if (phase != 2 && (state == MessageState::Done || (hasDuration != 0 && counter > duration))) {
            phase = 2;
            Close(0);
        }
        ++counter;
        break;
    case MsgId::OpenStarted:
        phase = 1;
        counter = 0;
        if (!VoiceOptionOn())
            duckMusic = 0;
        else if (duckMusic != 0)
            FadeMusic(DuckedVolume, DuckFrames);
        break;
    case MsgId::CloseFinished:
        if (duckMusic != 0) FadeMusic(1.0f, DuckFrames);
        phase = 3;
        break;
    default:
        break;
    }
    return MessageWindow::Procedure(msg);
}

void BattleMessageWindow::ShowComment() {
    CopyCommentText(commentBuffer, CommentBytes, comment);
    MESSAGE_PARAM record;
    record.text = commentBuffer;
    record.hasText = 1;
    record.voice[0] = record.voiceAlt[0] = voiceCue;
    // The plate names the unit as its battle line does (an army unit by its roster name).
    const char* name = unit != nullptr ? GetBattleUnitName(unit->param) : nullptr;
    if (unit != nullptr && name == nullptr) name = GetDefaultUnitName(unit->param.nameId);
    speakerName = name != nullptr ? Platform::SkipTextHeader(name) : nullptr;
    tailSide = commentTailSide;
    tailMode = 0;
    if (unit != nullptr) {
        f32 screen[2];
        // A position that does not project (no view yet) keeps the last anchor; one far off the
        // screen is held to the anchor's range.
        if (ProjectToHud(screen, GetObjectRenderPosition(*unit, 1)) && std::isfinite(screen[0]) &&
            std::isfinite(screen[1])) {
            anchorX = static_cast<i16>(std::clamp(screen[0] * 4.0f, -32768.0f, 32767.0f));
            anchorY = static_cast<i16>(std::clamp(screen[1] * 4.0f, -32768.0f, 32767.0f));
        }
    }
    actorLookup = 0;
    tailFollows = 1;
    RestoreGeometry();
    MeasureMessage(&record);
    Show(false);
    SetMessage(&record, true);
}

bool BattleMessageWindow::DrawFace(MenuDrawObject* portrait, void* user, int frameId) {
    const auto* u = static_cast<const UNIT*>(user);
    // A unit without a picture (or one still loading) shows no empty portrait box.
    return u != nullptr && ApplyCachedPicture(portrait, static_cast<i16>(u->param.graphicId), frameId,
                                              (u->param.flags & 0x60) != 0, false) != 0;
}

BattleMessageWindow* CreateBattleMessageWindow(const BattleCommentRecord* record) {
    return OpenInSlot<BattleMessageWindow>(FreeSlot(), record);
}

// --- organize balloons ---

u64 CommonMessageWindow::Procedure(const WindowMsg& msg) {
    if (msg.id != MsgId::Create) return MessageWindow::Procedure(msg);
    i8 priorityOffset = 0;
    if (const auto* r = reinterpret_cast<const CommonMessageRecord*>(msg.param1)) {
        text = r->text;
        image = r->image;
        recordX = static_cast<i16>(r->x * 4);
        recordY = static_cast<i16>(r->y * 4);
        recordTailSide = r->tailSide;
        recordKind = r->positionKind;
        voiceCue = r->voiceCue;
        priorityOffset = r->priorityOffset;
    }
    const u64 rc = MessageWindow::Procedure(WindowMsg{MsgId::Create, 1, recordKind, 0});
    speakerReserve = 0;
    // No speaker area and no face in these balloons.
    faceCallback = nullptr;
    faceUser = nullptr;
    for (MenuDrawObject* o : {speakerArea, portraitFrame[0], portraitFrame[1]}) {
        o->SetPosition(0.0f, 0.0f);
        o->SetWidth(0.0f);
        o->SetHeight(0.0f);
    }
    for (MenuDrawObject* t : textPane)
        t->SetWidth(t->w + ExtraTextWidth);
    for (MenuDrawObject* t : styleTemplate)
        if (!t->IsDummy()) t->SetWidth(t->w + ExtraTextWidth);
    textArea[textSlot < 5 ? textSlot : 0]->SetWidth(textArea[textSlot < 5 ? textSlot : 0]->w + ExtraTextWidth);
    SetPriority(static_cast<u8>(CommonBasePriority + priorityOffset));
    return rc;
}

CommonMessageWindow* CommonMessageWindow::Create(const CommonMessageRecord* record) {
    CommonMessageWindow* w = Framework::NewMenuWindow<CommonMessageWindow>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(record), 0};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

CommonMessageWindow* CreateCommonMessageWindow(const CommonMessageRecord* record) {
    return OpenInSlot<CommonMessageWindow>(FreeSlot(), record);
}

void CloseCommonMessageWindow(CommonMessageWindow* window) {
    if (window == nullptr) return;
    if (window->GetDisplayState() != MessageState::Closed && window->GetDisplayState() != MessageState::Idle)
        window->Close(1);
    DestroyMessageWindow(window);
}

// --- shop lines ---

u64 ShopMessageWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case MsgId::Create: {
        const auto* r = reinterpret_cast<const ShopMessageRecord*>(msg.param1);
        autoClose = 0;
        const u64 rc = MessageWindow::Procedure(
            WindowMsg{MsgId::Create, r != nullptr ? r->layoutVariant : 0u, r != nullptr ? r->positionKind : 0u, 0});
        if (r != nullptr) SetPriority(static_cast<u8>(r->priority));
        return rc;
    }
    case MsgId::Update:
        if (autoClose != 0 && state == MessageState::Done) {
            Close(0);
            autoClose = 0;
        }
        break;
    case MsgId::OpenStarted:
        if (closing == 0) {
            InputModeStack::Push(priority);
            nn::diag::LogVerbose(1, "kivo: message: the shop window opens: input mode %d pushed", int(priority));
        }
        closing = 0;
        break;
    case MsgId::CloseStarted:
        closing = 1;
        break;
    case MsgId::CloseFinished: {
        const u64 rc = MessageWindow::Procedure(msg);
        MenuWindow::alpha = 0;
        SetLayoutAlpha(0.0f);
        closing = 0;
        InputModeStack::Pop();
        noFocus = 1;
        nn::diag::LogVerbose(
            1, "kivo: message: the shop window has closed: alpha %d, layout alpha %.1f, %d input mode(s) left",
            int(MenuWindow::alpha), double(LayoutAlpha()), InputModeStack::Count());
        return rc;
    }
    default:
        break;
    }
    return MessageWindow::Procedure(msg);
}

ShopMessageWindow* CreateShopMessageWindow(const ShopMessageRecord* record) {
    return OpenInSlot<ShopMessageWindow>(FreeSlot(), record);
}

} // namespace Kivo::Application
