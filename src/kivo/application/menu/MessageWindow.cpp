#include "kivo/application/menu/MessageWindow.h"

#include <cmath>
#include <cstring>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
// Message windows shown now: the shown-message block bit stays set while any is.
u32 g_shownMessageWindows = 0;
} // namespace

using Framework::MenuDrawObject;
using Framework::MenuTextDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace MsgId = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
using namespace MessageState;

const MessagePaneHashes MessagePanes[2] = {
    {0xAF86ADD3u,
     {0x3F39B042u, 0x936B4763u, 0x3F39B042u, 0x1058174Du, 0x531DA465u},
     {0xA7F727DBu, 0xC730AE3Eu, 0xB0379EA8u, 0x293ECF12u},
     0xF4DBDF21u,
     0x83DCEFB7u,
     0x709F9EA8u,
     0x99FC3B9Du,
     {0x6DD28E9Bu, 0xF3B61B38u, 0x84B12BAEu, 0x1DB87A14u},
     0x1AD5BE0Du,
     0xF7E03A4Au,
     {0xD137D16Eu, 0x483E80D4u},
     0xF3ACCE86u,
     0x241A94F3u,
     0xA630E1F8u,
     {0x0943260Cu, 0xE46C77F5u},
     {0x6ABF4A82u, 0xFA005713u, 0x8D076785u, 0xA15D25E1u},
     0x099F4D12u,
     {0x79F5B99Du, 0xE0FCE827u},
     0xBD13C549u,
     0x7E987D84u},
    {0xC531E0E5u,
     {0xA5F66900u, 0x9E7647A9u, 0xA5F66900u, 0xCD7931C6u, 0xCA14F5DFu},
     {0x0DFEEF50u, 0x6D3966B5u, 0x1A3E5623u, 0x83370799u},
     0x7D65264Fu,
     0x0A6216D9u,
     0x8000B2F1u,
     0xF06A467Eu,
     {0xE301B3ECu, 0x7A08E256u, 0x0D0FD2C0u, 0x9DB0CF51u},
     0x9406837Au,
     0x675F27DBu,
     {0x424E4407u, 0xD2F15996u},
     0x991B83B0u,
     0xBA7E0150u,
     0x35497491u,
     {0x6984AFE9u, 0x077F1613u},
     {0xEAB7FFC7u, 0xDC2AD1A4u, 0xAB2DE132u, 0x3224B088u},
     0x02C30A2Fu,
     {0x72A9FEA0u, 0xEBA0AF1Au},
     0x2DACD8D8u,
     0x75C43AB9u},
};

const char* const MessageOpenAnimNames[3] = {"menuOpen", "menuOpenAccent", "menuOpenSlow"};

MessageWindow* g_messageWindowSlots[MessageWindowSlotCount] = {};

namespace {

constexpr int MessageLayoutId = 3;
constexpr i32 VoiceDelayFrames = 40;
constexpr u32 VoiceStopFadeMs = 100;
constexpr int VoiceChannel = 1;
constexpr f32 ScaleInFrames = 10.0f;

void DefaultPlaySe(i32 id) {
    Framework::PlaySe(id, 0, true, 1.0f);
}
void DefaultPlayVoice(i32 cue) {
    Framework::PlayStreamSound(VoiceChannel, cue, 0, false);
}
void DefaultStopVoice(u32 fadeMs) {
    Framework::StopStream(VoiceChannel, fadeMs);
}
void DefaultFadeMusic(f32 volume, u32 fadeMs) {
    // The driver counts fades in ticks of 1/300 ms.
    const i32 ticks = static_cast<i32>(fadeMs * 300u);
    if (Framework::SoundStream* music = Framework::GetSoundStream(0)) music->SetVolume(&ticks, volume);
}
bool DefaultVoiceSilent() {
    return Framework::GetStreamState(VoiceChannel) == 0;
}

u8 OptionByte(int at) {
    return g_systemSaveData != nullptr ? g_systemSaveData->options.bytes[at] : 0;
}

void SetShown(MenuDrawObject* o, bool visible) {
    if (o != nullptr) o->SetVisible(visible, true);
}

bool IsPageEndCode(const char* codeByte) {
    const u8 code = static_cast<u8>(codeByte[0]);
    return code == 0 || code == 0x86 || (code == 0x81 && codeByte[1] != 0 && static_cast<u8>(codeByte[2]) == 0xDE);
}

} // namespace

MessageWindowSound g_messageWindowSound{DefaultPlaySe, DefaultPlayVoice, DefaultStopVoice, DefaultVoiceSilent,
                                        DefaultFadeMusic};

bool IsAutoPlay() {
    // The first scenario mode byte of the flag work.
    return g_gameFlagWork.stateBytes1[0] == AutoPlayMode;
}

// --- listener ---

void EvantMessageTextListener::Reset() {
    markCount = 0;
    waitPos = -1;
    waitFrames = 0;
    waitReached = 0;
    pageEnd = 0;
    quietHere = 0;
    holdHere = 0;
    noVoice = 0;
}

u32 EvantMessageTextListener::OnTextEvent(int type, Platform::TextEventContext* context) {
    if (type == Platform::TextEventBegin) {
        markCount = 0;
        waitReached = 0;
        pageEnd = 0;
        waitPos = -1;
        noVoice = 0;
    } else if (type == Platform::TextEventEnd) {
        quietHere = holdHere = 0;
        const char* at = context != nullptr ? context->position : nullptr;
        if (at != nullptr) {
            const u8 code = static_cast<u8>(*at);
            if (IsPageEndCode(at)) pageEnd = 1;
            if (code == 0x89) quietHere = 1;
            if (code == 0xB0 || code == 0xB1) holdHere = 1;
        }
        if (waitPos != -1 && context != nullptr && context->charIndex >= waitPos) waitReached = 1;
    }
    return 0;
}

bool EvantMessageTextListener::OnControlCode(u8 code, Platform::TextEventContext* context) {
    const char* args = context != nullptr ? context->position : nullptr;
    const bool twoBytes = args != nullptr && Platform::HasBytes(args, 2);
    switch (code) {
    case 0x92:
        ++markCount;
        break;
    case 0x98:
        if (twoBytes) {
            waitFrames = Platform::Arg16(args) * 60u;
            waitPos = context->charIndex;
        }
        break;
    case 0x99:
        if (twoBytes) {
            waitFrames = Platform::Arg16(args);
            waitPos = context->charIndex;
        }
        break;
    case 0x9C:
        if (twoBytes && Platform::Arg16(args) == 0) noVoice = 1;
        break;
    default:
        break;
    }
    return false;
}

// --- reveal pass ---

i32 RunRevealPass(Platform::TextObject& text, int page, i32 revealPos, i32 step, Platform::ITextDrawListener* l) {
    Platform::TextState* s = text.state;
    if (s == nullptr || s->text == nullptr) return 0;
    const char* p = Platform::SkipTextHeader(s->text);
    if (page > 0 && page < s->pageCount && s->pages != nullptr && page - 1 < s->pageTableCount) {
        const u64 length = Platform::TextLength(s->text);
        const i16 start = s->pages[page - 1].start;
        p = start >= 0 && static_cast<u64>(start) <= length ? s->text + start : s->text + length;
    }
    const bool unlimited = step <= 0 || revealPos >= RevealAll;
    i32 cost = step;
    i32 spent = 0;
    i32 glyphs = 0;
    Platform::TextEventContext context;
    context.text = &text;
    context.position = p;
    if (l != nullptr) l->OnTextEvent(Platform::TextEventBegin, &context);
    const u8* lengths = Platform::GetControlCodeLengthTable();
    const char* stop = p;
    while (true) {
        if (*p == '\0') {
            stop = p;
            break;
        }
        if (Platform::IsMarker(p, Platform::ControlMarker)) {
            const char* codeByte = p + Platform::MarkerLength;
            const u8 code = static_cast<u8>(*codeByte);
            if (code == 0 || IsPageEndCode(codeByte)) {
                stop = codeByte;
                break;
            }
            const bool nextHidden = !unlimited && spent + cost > revealPos;
            if ((code == 0x89 || code == 0xB0 || code == 0xB1) && nextHidden) {
                stop = codeByte; // the reveal stands at the code
                break;
            }
            const char* end = Platform::SkipControlCode(codeByte, lengths);
            if (l != nullptr) {
                context.position = codeByte + 1;
                context.charIndex = glyphs;
                l->OnControlCode(code, &context);
            }
            if (code == 0x85 && static_cast<u32>(end - codeByte) == Platform::ControlCodeLength(code, lengths)) {
                const i32 c = static_cast<i32>(Platform::Arg16(codeByte + 1));
                if (c > 0) cost = c;
            }
            p = end;
            continue;
        }
        if (Platform::IsMarker(p, Platform::SubstitutionMarkerA) ||
            Platform::IsMarker(p, Platform::SubstitutionMarkerB) || Platform::IsMarker(p, Platform::TagMarker)) {
            p += Platform::MarkerLength;
            if (*p != '\0') ++p;
            continue;
        }
        if (!unlimited && spent + cost > revealPos) {
            stop = p;
            break;
        }
        u32 cp = 0;
        u64 n = 0;
        Platform::DecodeUtf8Char(&cp, &n, p);
        if (n == 0) n = 1;
        p += n;
        spent += cost;
        ++glyphs;
    }
    context.position = stop;
    context.charIndex = glyphs;
    if (l != nullptr) l->OnTextEvent(Platform::TextEventEnd, &context);
    return glyphs;
}

// --- window ---

MessageWindow::MessageWindow() {
    MenuDrawObject* dummy = &Framework::DummyDrawObject();
    basePane = animRoot = framePane = backArrow = forwardArrow = portrait = tailOrigin = speakerArea = dummy;
    choiceCursorPane = choiceHighlight = choiceList = choiceFrame[0] = choiceFrame[1] = dummy;
    for (MenuDrawObject*& t : textPane)
        t = dummy;
    for (MenuDrawObject*& t : textArea)
        t = dummy;
    for (MenuDrawObject*& t : tailMarker)
        t = dummy;
    for (MenuDrawObject*& t : portraitFrame)
        t = dummy;
    for (MenuDrawObject*& n : namePlate)
        n = dummy;
    for (MenuDrawObject*& t : tail)
        t = dummy;
}

void MessageWindow::SetPopupRegistered(bool registered) {
    if ((popupRegistered != 0) == registered) return;
    Framework::UpdatePopupWindowList(this, !registered);
    popupRegistered = registered ? 1 : 0;
    g_shownMessageWindows = registered ? g_shownMessageWindows + 1 : g_shownMessageWindows - 1;
    if (g_shownMessageWindows != 0)
        MenuBlockFlags[MessageShownBlockWord] |= MessageShownBlockBit;
    else
        MenuBlockFlags[MessageShownBlockWord] &= ~MessageShownBlockBit;
}

MessageWindow::~MessageWindow() {
    Ov::Memory::Free(reflowBuffer);
    reflowBuffer = nullptr;
    // A window ended while shown must not leave the menus blocked behind it.
    SetPopupRegistered(false);
    // A window ended by its layer or parent must not stay in its slot.
    for (MessageWindow*& w : g_messageWindowSlots)
        if (w == this) w = nullptr;
}

MenuTextDrawObject* MessageWindow::CurrentText() const {
    return dynamic_cast<MenuTextDrawObject*>(textPane[textSlot < 5 ? textSlot : 0]);
}

i32 MessageWindow::PageCount() const {
    const MenuTextDrawObject* t = CurrentText();
    return t != nullptr && t->text.state != nullptr && t->text.state->pageCount > 0 ? t->text.state->pageCount : 1;
}

i32 MessageWindow::PageChars(int p) const {
    const MenuTextDrawObject* t = CurrentText();
    if (t == nullptr || t->text.state == nullptr || t->text.state->text == nullptr) return 0;
    return t->text.GetPage(p).glyphs;
}

void MessageWindow::BindDrawObjects() {
    const MessagePaneHashes& h = MessagePanes[layoutVariant == 1 ? 1 : 0];
    auto find = [this](u32 hash) { return Framework::FindDrawObjectByPaneHash(drawObjects, hash); };
    basePane = find(h.base);
    for (int i = 0; i < 5; ++i) {
        textPane[i] = find(h.text[i]);
        const auto* t = dynamic_cast<const MenuTextDrawObject*>(textPane[i]);
        // Slot 2 is always drawn white; the others keep their layout's colour.
        textColor[i] = i == 2 || t == nullptr ? 0xFFFFFFFFu : t->color;
    }
    for (int i = 0; i < 4; ++i)
        styleTemplate[i] = find(h.style[i]);
    animRoot = find(h.animRoot);
    framePane = find(h.frame);
    backArrow = find(h.backArrow);
    forwardArrow = find(h.forwardArrow);
    portrait = find(h.portrait);
    for (int i = 0; i < 2; ++i)
        namePlate[i] = find(h.namePlate[i]);
    for (int i = 0; i < 4; ++i) {
        tail[i] = find(h.tail[i]);
        tailMarker[i] = find(h.tailMarker[i]);
    }
    tailOrigin = find(h.tailOrigin);
    speakerArea = find(h.speakerArea);
    for (int i = 0; i < 2; ++i)
        portraitFrame[i] = find(h.portraitFrame[i]);
    for (int i = 0; i < 5; ++i)
        textArea[i] = find(i == 3 ? h.textArea3 : h.textArea);
    choiceCursorPane = find(h.choiceCursor);
    choiceFrame[0] = find(h.choiceFrame[0]);
    choiceFrame[1] = find(h.choiceFrame[1]);
    choiceHighlight = find(h.choiceHighlight);
    choiceList = find(h.choiceList);
    // The text stands right of the choice cursor by the list's own indent.
    choiceIndentX = choiceList->GetPositionX();
    // The frame is laid out for the narrowest text: what it has beyond that is its margin.
    minTextWidth = textPane[0]->paneW;
    frameMargin = framePane->paneW - minTextWidth;
}

void MessageWindow::HideTextPanes() {
    for (MenuDrawObject* t : textPane)
        SetShown(t, false);
}

void MessageWindow::RestoreGeometry() {
    textWidth = 0;
    widestText = 0;
    extraHeight = 0;
    basePane->ResetSize();
    framePane->ResetSize();
    SetShown(backArrow, false);
    SetShown(forwardArrow, false);
}

void MessageWindow::Create(const WindowMsg& msg) {
    textSlot = 0;
    settleFrames = 2;
    decided = 0;
    state = Idle;
    anchorX = 960;
    anchorY = 540;
    tailMode = 2;
    layoutVariant = static_cast<i32>(msg.param1);
    positionKind = static_cast<i32>(msg.param2);
    fixedVertical = positionKind == 13 || positionKind == 14 ? 1 : 0;
    noFocus = 0;
    noPopup = 0;
    SetPopupRegistered(false);
    actorLookup = 0;
    tailFollows = 0;
    offsetX = offsetY = 0;
    pendingActor = 0xFFFF;
    openPhase = 0;
    autoFrames = 0;
    voiceDelay = 0;
    suppressInput = 0;
    keepRevealMode = 0;
    typing.Restart();
    tailSide = layoutVariant == 1 ? 1 : 0;
    tailUp = 0;
    // Menu layout 3 holds the message window; its root children are the variants.
    (void)LoadLayout(MessageLayoutId, layoutVariant);
    BindDrawObjects();
    SetShown(portrait, false);
    faceShown = 0;
    faceFrameId = -1; // the portrait's "RenderState" frame, when its layout has one
    SetShown(backArrow, false);
    SetShown(forwardArrow, false);
    revealStep = OptionByte(MessageOptionInstantText) != 0 ? 0 : 15;
    RestoreGeometry();
}

void MessageWindow::Show(bool hide) {
    SetPopupRegistered(noPopup == 0);
    const u32 t = transitionState();
    if (t != Framework::MenuWindowAnim::Opened && t != Framework::MenuWindowAnim::Opening) {
        flags |= Flags::Active;
        const Framework::MenuWindowArg arg{0, hide ? 1u : 0u, 0};
        MenuWindow::Open(Framework::GetMenuRootWindow(0)->root, this, &arg);
    } else if (openAnimKind == 1 && shownAnimKind != 1) {
        scaleIn = 1;
        scaleProgress = 0.652f;
    }
    recordIndex = recordCount = 0;
    page = furthestPage = 0;
    shownAnimKind = openAnimKind;
    cancelAdvances = 0;
}

void MessageWindow::OnOpenStarted(const WindowMsg& msg) {
    openPhase = 1;
    faceShown = 0;
    hideFrame = msg.param1 != 0 ? 1 : 0;
    SetShown(framePane, hideFrame == 0);
    typing.Restart();
    ApplyTextWidth();
    ApplyExtraHeight();
    if (noFocus == 0) Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    revealPos = 0;
    choiceResult = -1;
    state = Opening;
    inTransition = 1;
    HideTextPanes();
    alpha = DimmedAlpha;
}

void MessageWindow::Close(int mode) {
    waitFrames = 0;
    listener.waitReached = 0;
    if (mode != 1) {
        SetShown(backArrow, false);
        SetShown(forwardArrow, false);
        SetCloseAnim("menuClose");
        for (MenuDrawObject* t : tail)
            SetShown(t, false);
        RefreshLayout(false);
        openPhase = 3;
    }
    SetPopupRegistered(false);
    decided = 0;
    MenuWindow::SoftClose(this, false);
}

namespace {
ks::lyt::PaneParamData* LayoutRootData(const Framework::MenuWindow& w) {
    ks::lyt::Instance* instance = w.GetLayoutInstance();
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    return root != nullptr && root->getParam() != nullptr ? &root->getParam()->getData() : nullptr;
}
} // namespace

void MessageWindow::SetLayoutAlpha(f32 a) {
    if (ks::lyt::PaneParamData* d = LayoutRootData(*this)) d->color[3] = a;
}

f32 MessageWindow::LayoutAlpha() const {
    const ks::lyt::PaneParamData* d = LayoutRootData(*this);
    return d != nullptr ? d->color[3] : 1.0f;
}

bool MessageWindow::CanAdvancePage(bool checkState, bool checkVoice) const {
    bool ok = true;
    if (checkVoice && OptionByte(MessageOptionVoice) != 0)
        ok = g_messageWindowSound.voiceSilent == nullptr || g_messageWindowSound.voiceSilent();
    if (checkState) return ok && state > Typing && state != Choices;
    return ok;
}

void MessageWindow::LookupActorAnchor(i16 actorId) {
    EventActorSlot* slot = g_eventActorTable.FindById(actorId);
    const OBJECT* object = slot != nullptr ? g_eventActorTable.ObjectOf(*slot) : nullptr;
    if (object == nullptr) return;
    f32 screen[2];
    if (!ProjectToHud(screen, GetObjectRenderPosition(*object, 1))) return;
    // A view that projects nothing (no camera yet) gives no anchor rather than a garbage one.
    if (!std::isfinite(screen[0]) || !std::isfinite(screen[1]) || std::fabs(screen[0]) > 8000.0f ||
        std::fabs(screen[1]) > 8000.0f)
        return;
    anchorX = static_cast<i16>(screen[0] * 4.0f);
    anchorY = static_cast<i16>(std::floor(screen[1] - 11.0f) * 4.0f);
    actorLookup = 0;
    tailFollows = 1;
}

void MessageWindow::SetFace(bool (*callback)(MenuDrawObject*, void*, int), void* user) {
    faceCallback = callback;
    faceUser = user;
    faceRequested = callback != nullptr ? 1 : 0;
    faceShown = 0;
    if (callback == nullptr) SetShown(portrait, false);
}

bool MessageWindow::StartPageVoice(int forPage) {
    voiceDelay = VoiceDelayFrames;
    if (OptionByte(MessageOptionVoice) == 0) return false;
    i32 first[MessageVoicePages], second[MessageVoicePages];
    for (int i = 0; i < MessageVoicePages; ++i) {
        first[i] = records.voice[i];
        second[i] = records.voiceAlt[i];
    }
    const i32 id = PageVoiceId(first, second, forPage, OptionByte(MessageOptionVoiceSetting) != 0);
    if (id == 0) {
        if (records.silent != 0) noTypingSound = 1;
        return false;
    }
    noTypingSound = 1;
    if (g_messageWindowSound.playVoice != nullptr) g_messageWindowSound.playVoice(id);
    return true;
}

void MessageWindow::StopVoice() {
    if (g_messageWindowSound.stopVoice != nullptr) g_messageWindowSound.stopVoice(VoiceStopFadeMs);
}

void MessageWindow::PlayTypingSound() {
    if (noTypingSound != 0) return;
    if (typing.Step() && g_messageWindowSound.playSe != nullptr) g_messageWindowSound.playSe(TypingSoundId);
}

void MessageWindow::RefreshText() {
    MenuTextDrawObject* t = CurrentText();
    if (t == nullptr || t->text.state == nullptr) return;
    const i32 shownTo = revealStep == 0 ? RevealAll : revealPos;
    if (revealStep == 0 && keepRevealMode != 0) revealPos = RevealAll;
    t->text.state->revealLimit = shownTo;
    t->text.state->currentPage = static_cast<u8>(page);
    const i32 glyphs = RunRevealPass(t->text, page, shownTo, revealStep, &listener);
    // The layout's text pane draws the text: it is given what the reveal has reached.
    if (glyphs != paneGlyphs || page != panePage || t != paneText) {
        paneGlyphs = glyphs;
        panePage = page;
        paneText = t;
        Framework::ShowDrawObjectPage(t, page, glyphs);
    }
}

void MessageWindow::ApplyMessage(const MESSAGE_PARAM* record) {
    textSlot = record->textSlot < 5 ? record->textSlot : 0;
    HideTextPanes();
    if (inTransition == 0) SetShown(textPane[textSlot], true);
    MenuTextDrawObject* t = CurrentText();
    if (t != nullptr) t->SetColor(textColor[textSlot]);
    const char* source = record->text != nullptr && record->text[0] != '\0' ? record->text : " ";
    voiceStarted = 0;
    if (t != nullptr) {
        if (t->text.state == nullptr) t->text.Reset();
        Platform::TextState* s = t->text.state;
        if (s != nullptr) {
            // The text with its arguments resolved and its automatic breaks written out, so the
            // pages and the reveal walk one text whatever the language.
            const u64 length = Platform::TextLength(source);
            const u64 capacity = (length + 1024) * 5 / 4;
            Ov::Memory::Free(reflowBuffer);
            reflowBuffer =
                static_cast<char*>(Ov::Memory::Allocate(capacity, 8, Ov::Memory::MS_MENU, "MessageWindow", __LINE__));
            // The layout writes into the text it walks (break widths, automatic page breaks):
            // it walks a copy, never the record's own text.
            char* walked =
                static_cast<char*>(Ov::Memory::Allocate(length + 1, 8, Ov::Memory::MS_MENU, "MessageWindow", __LINE__));
            if (walked != nullptr) std::memcpy(walked, source, length + 1);
            t->text.SetText(walked != nullptr ? walked : " ", 3, t->fontIndex);
            ApplyMessageArgs(t->text, record);
            if (reflowBuffer != nullptr && walked != nullptr) {
                // Other languages than the first are broken by their own rule (at word ends,
                // or anywhere for the Chinese ones); the first keeps its pane's.
                if (GetLanguage() != 0)
                    ReflowMessageText(t, reflowBuffer, capacity);
                else
                    t->text.Interpret(nullptr, reflowBuffer, capacity);
                t->text.SetText(reflowBuffer, 3, t->fontIndex);
            } else {
                t->text.SetText(" ", 3, t->fontIndex);
            }
            Ov::Memory::Free(walked);
            s->shadowX = 1;
            s->shadowY = 1;
            paneText = nullptr;
            listener.Reset();
            t->text.Interpret(&listener);
            extraHeight = MeasureExtraHeight();
        }
    }
    settleFrames = 2;
    page = 0;
    autoFrames = static_cast<i16>(AutoAdvanceFrames(PageChars(0), GetLanguage()));
    voiceStarted = StartPageVoice(0) ? 1 : 0;
    markCount = static_cast<u8>(listener.markCount);
    noTypingSound = voiceStarted != 0 || records.silent != 0 || listener.noVoice != 0 ? 1 : 0;
    choiceCursor = static_cast<i8>(TextChoiceStart(record->text));
    choiceResult = -1;
    choicesBuilt = 0;
    // Only a choice list's rows take the pointer through the layout.
    flags &= ~Framework::MenuWindowFlags::LayoutPointer;
    SetShown(choiceHighlight, false);
    if (t != nullptr) {
        t->ResetPosition(true);
        ApplyPageStyle(0);
        if (choiceCursor >= 0) t->Move(true, static_cast<f32>(choiceIndentX), 0.0f);
    }
}

void MessageWindow::SetMessage(const MESSAGE_PARAM* record, bool restartSound) {
    if (record == nullptr) return;
    reviewing = 0;
    atLatest = 1;
    settleFrames = 2;
    recordIndex = recordCount = 0;
    page = furthestPage = 0;
    SetShown(backArrow, false);
    SetShown(forwardArrow, false);
    records = *record;
    if (record->hasText != 0) {
        RestoreGeometry();
        MeasureMessage(&records);
        ApplyTextWidth();
        if (textPane[textSlot]->IsVisible()) Place();
    }
    revealPos = 0;
    state = Settling;
    ApplyMessage(&records);
    listener.Reset();
    waitFrames = 0;
    seenMarks = 0;
    recordCount = 1;
    recordIndex = 0;
    page = 0;
    if (noFocus == 0) Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    for (MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr) w->activeSpeaker = 0;
    activeSpeaker = 1;
    if (inTransition == 0 && restartSound) {
        typing.Restart();
        PlayTypingSound();
    }
    if (inTransition == 0) RefreshText();
}

void MessageWindow::StartPage(int newPage) {
    page = static_cast<i8>(newPage);
    if (furthestPage < page) furthestPage = page;
    StopVoice();
    listener.Reset();
    waitFrames = 0;
    seenMarks = 0;
    settleFrames = 2;
    typing.Restart();
    autoFrames = static_cast<i16>(AutoAdvanceFrames(PageChars(page), GetLanguage()));
    voiceStarted = StartPageVoice(page) ? 1 : 0;
    ApplyPageStyle(page);
    PlayTypingSound();
    revealPos = 0;
    RefreshText();
}

void MessageWindow::HandleInput(const Framework::MenuInputState& in, bool autoInput) {
    AutoAdvanceInput a;
    a.autoPlay = IsAutoPlay();
    a.autoOption = OptionByte(MessageOptionAutoAdvance) != 0;
    a.reviewing = forwardArrow->IsVisible();
    a.suppressInput = suppressInput != 0;
    a.voiceOption = OptionByte(MessageOptionVoice) != 0;
    a.voiceSilent = g_messageWindowSound.voiceSilent == nullptr || g_messageWindowSound.voiceSilent();
    a.state = state;
    const bool due = StepAutoAdvance(a, autoFrames, voiceDelay);
    bool historyMoved = false;
    if (!a.autoPlay && !autoInput && !due && state < Chosen) historyMoved = HistoryInput(in);
    if (forwardArrow->IsVisible()) return;

    bool decide = false;
    bool cancel = false;
    if (in.source == Framework::InputSourcePointer) {
        const u32 mask = in.pointer.release;
        decide = (mask & (guideInPointerMode != 0 ? 0x3u : 0x1u)) != 0;
        cancel = cancelAdvances != 0 && guideInPointerMode == 0 && (mask & 0x2u) != 0;
    } else {
        decide = (in.trigger & 0x1u) != 0 && (in.hold & 0x800u) == 0;
        cancel = (in.trigger & 0x2u) != 0;
    }
    // A decide on an earlier page brings the latest one back instead of moving on.
    if (decide && (page != furthestPage || historyMoved)) {
        if (page != furthestPage) ReturnToLatest();
        decide = false;
    }
    const bool waiting = listener.waitReached != 0;
    const bool press = (decide || (cancel && cancelAdvances != 0)) && !a.autoPlay && !waiting;
    const bool advance = due && !waiting;
    const bool go = press || advance || autoInput;

    switch (state) {
    case Settling:
    case Typing:
        if (due && !autoInput) break;
        if (go || (revealStep == 0 && !a.autoPlay)) {
            revealPos = RevealAll;
            RefreshText();
        }
        break;
    case PageWait:
        if (go && page < PageCount() - 1) StartPage(page + 1);
        break;
    case Choices:
        InputSelect(in);
        break;
    case EndWait:
        if (go) {
            decided = 1;
            SetShown(backArrow, false);
            SetShown(forwardArrow, false);
            StopVoice();
        }
        break;
    default:
        break;
    }
    atLatest = 0;
}

void MessageWindow::FrameUpdate() {
    MenuTextDrawObject* t = CurrentText();
    MenuDrawObject* shown = textPane[textSlot];
    UpdateFace();
    if (showTextAfterOpen != 0) {
        SetShown(shown, true);
        showTextAfterOpen = 0;
    }
    if (shown->IsVisible() && settleFrames > 0) --settleFrames;
    if (state == Typing && listener.quietHere == 0 && listener.holdHere == 0) PlayTypingSound();
    if (openPhase == 1) {
        openPhase = 2;
        alpha = 255;
        Place();
        SetOpenAnimName(MessageOpenAnimNames[openAnimKind < 3 ? openAnimKind : 0]);
    }
    const bool quiet = state == Closing || state == Closed || state == Idle || inTransition != 0;
    if (!quiet || forwardArrow->IsVisible()) revealPos = StepRevealClock(revealPos, listener.holdHere != 0);
    if (openPhase == 2 && inTransition == 0) openPhase = 0;
    (void)t;
}

void MessageWindow::StepDisplayState() {
    if (actorLookup != 0) LookupActorAnchor(static_cast<i16>(pendingActor));
    alpha = StepSpeakerAlpha(alpha, activeSpeaker != 0);
    if (openPhase == 3 || state == Closing || state == Idle) return;
    if (state == Closed) {
        state = Idle;
        return;
    }
    if (activeSpeaker != 0 && !forwardArrow->IsVisible() && listener.waitReached != 0) {
        if (waitFrames < static_cast<i32>(listener.waitFrames)) ++waitFrames;
        if (waitFrames >= static_cast<i32>(listener.waitFrames)) {
            const Framework::MenuInputState none{};
            HandleInput(none, true);
        }
    }
    if (inTransition == 0) {
        MessageFlow f;
        f.state = state;
        f.page = page;
        f.pages = PageCount();
        f.chars = PageChars(page);
        f.pageEndAhead = listener.pageEnd == 0;
        f.settleFrames = settleFrames;
        f.choiceCursor = choiceCursor;
        f.choiceResult = choiceResult;
        f.decided = decided;
        f.choiceDelay = choiceDelay;
        f.choicesBuilt = choicesBuilt;
        const Framework::MenuModalStack& m = Framework::g_menuSystem.modal;
        const bool holdsInput = m.count != 0 ? m.top == this : Framework::CurrentFocusStack().focus == this;
        StepMessageState(f, holdsInput);
        if (f.openChoices) {
            OpenChoiceList();
            f.choicesBuilt = choicesBuilt;
        }
        state = f.state;
        choiceCursor = f.choiceCursor;
        choiceDelay = f.choiceDelay;
        choicesBuilt = f.choicesBuilt;
    } else if (choiceDelay > 0) {
        --choiceDelay;
    }
    decided = 0;
    newMarks = 0;
    if (listener.markCount != seenMarks) {
        newMarks = static_cast<u8>(listener.markCount - seenMarks);
        seenMarks = static_cast<u8>(listener.markCount);
    }
    if (hideFrame != 0) SetShown(framePane, false);
    if (scaleIn != 0) {
        scaleProgress += 1.0f / ScaleInFrames;
        if (scaleProgress > 1.0f) {
            scaleProgress = 1.0f;
            scaleIn = 0;
        }
    }
    RefreshText();
    MenuWindow::alpha = static_cast<u8>(alpha);
}

void MessageWindow::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    if (MenuTextDrawObject* t = CurrentText(); t != nullptr && t->text.state != nullptr) t->text.state->needsRedraw = 1;
}

u64 MessageWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case MsgId::Create:
        Create(msg);
        break;
    case MsgId::Update:
        FrameUpdate();
        StepDisplayState();
        break;
    case MsgId::OpenStarted:
        OnOpenStarted(msg);
        break;
    case MsgId::CloseStarted:
        state = Closing;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        inTransition = 1;
        HideTextPanes();
        SetShown(namePlate[0], false);
        SetShown(namePlate[1], false);
        if (closeCallback != nullptr) closeCallback();
        break;
    case MsgId::OpenFinished:
        showTextAfterOpen = 1;
        state = MessageState::Open;
        inTransition = 0;
        typing.Restart();
        PlayTypingSound();
        break;
    case MsgId::CloseFinished:
        state = Closed;
        RestoreGeometry();
        inTransition = 0;
        openPhase = 0;
        break;
    case MsgId::DrawPass:
        if (openPhase != 1) {
            MenuWindow::alpha = 255;
            SetLayoutAlpha(1.0f);
        }
        break;
    case MsgId::Input:
        if (state != Closing && state != Closed && state != Idle && openPhase != 3 && scaleIn == 0) {
            const Framework::MenuInputState* in = Framework::GetMenuInputState();
            const Framework::MenuInputState none{};
            HandleInput(in != nullptr ? *in : none, false);
        }
        break;
    case MsgId::ListEvent:
        if (msg.param1 == 3) {
            decided = 1;
            choiceCursor = static_cast<i8>(msg.param2);
            choiceResult = static_cast<i32>(msg.param2);
        } else if (msg.param1 == 2) {
            choiceCursor = static_cast<i8>(msg.param2);
        }
        break;
    default:
        break;
    }
    return 0;
}

// --- slots ---

MessageWindow* CreateMessageWindow(u32 layoutVariant, u32 positionKind) {
    int slot = -1;
    for (int i = 0; i < MessageWindowSlotCount && slot < 0; ++i)
        if (g_messageWindowSlots[i] == nullptr) slot = i;
    if (slot < 0) return nullptr;
    MessageWindow* w = Framework::NewMenuWindow<MessageWindow>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg arg{0, layoutVariant, positionKind};
    w->Open(0, &arg);
    w->flags |= Flags::FromFactory;
    g_messageWindowSlots[slot] = w;
    return w;
}

void DestroyMessageWindow(MessageWindow* window) {
    if (window == nullptr) return;
    bool held = false;
    for (MessageWindow*& w : g_messageWindowSlots) {
        if (w == window) {
            w = nullptr;
            held = true;
        }
    }
    if (held) MenuWindow::Destroy(window);
}

int MessagePositionBand(int kind) {
    static constexpr u8 bands[14] = {0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 1, 2, 2, 0};
    return kind >= 0 && kind < 14 ? bands[kind] : 2;
}

int GetMessagePositionBand(const MessageWindow* w) {
    if (w == nullptr) return -1;
    switch (w->positionKind) {
    case 0:
    case 3:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
        return 0;
    case 2:
    case 5:
    case 8:
    case 10:
        return 1;
    default: // 1, 4, 7 and past 13: by where the tail points
        return w->tailFollows != 0 ? (w->tailUp == 1 ? 1 : 0) : 2;
    }
}

bool IsMessagePositionFree(int kind) {
    const int band = MessagePositionBand(kind);
    for (const MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr && GetMessagePositionBand(w) == band) return false;
    return true;
}

bool IsAnyMessageWindowShown() {
    for (const MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr && w->state != Closed && w->state != Idle) return true;
    return false;
}

} // namespace Kivo::Application
