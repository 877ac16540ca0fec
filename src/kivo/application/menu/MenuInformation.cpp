#include "kivo/application/menu/MenuInformation.h"

#include <cstring>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuUtility.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr int LayoutId = 1, LayoutPart = 6;
constexpr u32 FramePane = 0x6E0ED3DDu, AnchorPane = 0x876D76E8u, MarginPane = 0x022AC7FAu, TextPane = 0xF06A467Eu;
constexpr int BlockBit = 7, BlockWord = 6;

struct CreateRecord {
    const InfoWindowParam* param;
    i32 slot;
};

bool IsControlMarker(const char* p) {
    return Kivo::Platform::IsMarker(p, Kivo::Platform::SubstitutionMarkerA) ||
           Kivo::Platform::IsMarker(p, Kivo::Platform::SubstitutionMarkerB) ||
           Kivo::Platform::IsMarker(p, Kivo::Platform::ControlMarker);
}

// The bytes of the private-use code at p with its argument bytes, never past the NUL.
int ControlLength(const char* p) {
    if (!Kivo::Platform::IsMarker(p, Kivo::Platform::ControlMarker)) return p[3] != '\0' ? 4 : 3;
    if (p[3] == '\0') return 3;
    const char* after = Kivo::Platform::SkipControlCode(p + 3);
    return static_cast<int>(after - p);
}

} // namespace

int MenuInformation::CopyText(const char* source, char (&out)[TextCapacity]) {
    out[0] = '\0';
    if (source == nullptr) return 0;
    const u64 length = std::strlen(source);
    if (length + 1 <= static_cast<u64>(TextCapacity)) {
        std::memcpy(out, source, length + 1);
        return static_cast<int>(length);
    }
    // The walk starts after a leading tag and its records; the copy keeps them.
    const char* body = Kivo::Platform::SkipTextHeader(source);
    int taken = static_cast<int>(body - source);
    if (taken > CutLimit) taken = 0;
    int at = taken;
    while (source[at] != '\0') {
        int step = 0;
        int pending = 0;
        // Control characters count only together with the character after them.
        while (IsControlMarker(source + at + pending))
            pending += ControlLength(source + at + pending);
        const int lead = Utf8SequenceLength(source + at + pending);
        // A byte that leads no sequence is taken as one byte so the walk goes on.
        step = pending + (lead > 0 ? lead : 1);
        if (source[at + pending] == '\0' || at + step > CutLimit) break;
        at += step;
        taken = at;
    }
    std::memcpy(out, source, static_cast<u64>(taken));
    out[taken] = '\0';
    return taken;
}

MenuInformation* MenuInformation::Create(const InfoWindowParam& param, int slot) {
    auto* w = Framework::NewMenuWindow<MenuInformation>();
    if (w == nullptr) return nullptr;
    const CreateRecord record{&param, slot};
    const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(&record), 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(root != nullptr ? root->root : nullptr, w, nullptr);
    return w;
}

void MenuInformation::OnCreate(const InfoWindowParam& p, int s) {
    if (!LoadLayout(LayoutId, LayoutPart))
        nn::diag::LogVerbose(2, "menu: no layout %d part %d; the information panel runs without its panes", LayoutId,
                             LayoutPart);
    remainingFrames = p.frames;
    playSound = p.playSound;
    noFocus = p.noFocus;
    silentOpen = p.silentOpen;
    slot = s;
    frame = FindByPaneHash(drawObjects, FramePane);
    anchor = FindByPaneHash(drawObjects, AnchorPane);
    Framework::MenuDrawObject* margin = FindByPaneHash(drawObjects, MarginPane);
    textObject = FindByPaneHash(drawObjects, TextPane);
    if (slot == 1 && !frame->IsDummy() && !anchor->IsDummy()) {
        const Framework::MenuDrawObject::Rect a = anchor->GetPaneRect(false), f = frame->GetPaneRect(false);
        frame->SetPosition(static_cast<f32>(frame->GetPositionX()) + static_cast<f32>(static_cast<i32>(a.x) - static_cast<i32>(f.x)),
                           static_cast<f32>(frame->GetPositionY()) + static_cast<f32>(static_cast<i32>(a.y) - static_cast<i32>(f.y)));
    }
    if (p.truncate != 0) {
        (void)CopyText(p.text, text);
        shownText = text;
    } else {
        shownText = p.text != nullptr ? p.text : "";
    }
    Framework::SetDrawObjectText(textObject, shownText);
    const f32 width = Framework::GetDrawObjectTextWidth(textObject) + 2.0f * static_cast<f32>(margin->GetHeight());
    if (width > 0.0f && !frame->IsDummy()) frame->SetWidth(width);
    closed = 0;
}

u64 MenuInformation::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        const auto* record = reinterpret_cast<const CreateRecord*>(msg.param1);
        if (record != nullptr && record->param != nullptr) OnCreate(*record->param, record->slot);
        break;
    }
    case Id::OpenStarted:
        SetMenuBlockBit(BlockBit, BlockWord);
        frameCounter = 0;
        if (playSound != 0 && silentOpen == 0) (void)Framework::PlaySe(OpenSe, 0, false, 1.0f);
        if (noFocus == 0) Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        if (playSound != 0) (void)Framework::PlaySe(CloseSe, 0, false, 1.0f);
        break;
    case Id::CloseFinished:
        closed = 1;
        ClearMenuBlockBit(BlockBit, BlockWord);
        break;
    case Id::Update:
        ++frameCounter;
        if (remainingFrames > 0 && --remainingFrames == 0) Close();
        break;
    case Id::Input: {
        if (frameCounter <= PressGuardFrames) break;
        const auto* own = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        const Framework::MenuInputState* in = own != nullptr ? own : Framework::GetMenuInputState();
        if (in != nullptr && (in->trigger != 0 || in->pointer.release != 0)) Close();
        break;
    }
    case Id::Destroy:
        for (MenuInformation*& w : g_infoWindows)
            if (w == this) w = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

void MenuInformation::Close() {
    if (slot < 0 || slot >= InfoWindowSlots) return;
    MenuInformation* held = g_infoWindows[slot];
    g_infoWindows[slot] = nullptr;
    if (held != nullptr) MenuWindow::StartClose(held);
}

void ShowInfoWindow(InfoWindowParam& param, int slot) {
    if (slot < 0 || slot >= InfoWindowSlots) return;
    MenuInformation* old = g_infoWindows[slot];
    const char* text = param.text != nullptr ? param.text : "";
    if (old != nullptr) {
        char cut[MenuInformation::TextCapacity];
        const char* compared = text;
        if (param.truncate != 0) {
            (void)MenuInformation::CopyText(text, cut);
            compared = cut;
        }
        if (std::strcmp(old->Text(), compared) == 0) return;
        old->playSound = 0;
        g_infoWindows[slot] = nullptr;
        MenuWindow::Destroy(old);
        param.silentOpen = 1;
    }
    g_infoWindows[slot] = MenuInformation::Create(param, slot);
    nn::diag::LogVerbose(1, "menu: information in slot %d: \"%s\"", slot,
                         g_infoWindows[slot] != nullptr ? g_infoWindows[slot]->Text() : text);
}

bool IsInfoWindowIdle(int slot) {
    return slot < 0 || slot >= InfoWindowSlots || g_infoWindows[slot] == nullptr || g_infoWindows[slot]->closed != 0;
}

} // namespace Kivo::Application
