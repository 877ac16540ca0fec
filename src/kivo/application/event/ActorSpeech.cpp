#include "kivo/application/event/ActorSpeech.h"

#include <cstring>

#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

MessageAdvanceOverride g_messageAdvanceOverride;
i32 g_globalChoiceResult = -1;

namespace {

ActorSpeechChannel g_channels[ActorSpeech::ChannelCount];
MESSAGE_PARAM g_records[ActorSpeech::ChannelCount];

// What each channel's balloon was last logged as, so a standing balloon logs once.
struct LoggedBalloon {
    int x = -1, y = -1, tail = -2, plate = -2;
};
LoggedBalloon g_loggedBalloons[ActorSpeech::ChannelCount];

// A balloon that has moved, changed its tail or its name plate says where it stands.
void LogBalloon(int channel, const MessageWindow& w) {
    if (w.framePane == nullptr || !w.framePane->IsVisible() || w.placement[2] <= 0) return;
    int tail = -1;
    for (int i = 0; i < 4; ++i)
        if (w.tail[i] != nullptr && w.tail[i]->IsVisible()) tail = i;
    const int plate = w.namePlate[0] != nullptr && w.namePlate[0]->IsVisible()   ? 0
                      : w.namePlate[1] != nullptr && w.namePlate[1]->IsVisible() ? 1
                                                                                 : -1;
    LoggedBalloon& l = g_loggedBalloons[channel];
    const LoggedBalloon now{static_cast<int>(w.x), static_cast<int>(w.y), tail, plate};
    if (now.x == l.x && now.y == l.y && now.tail == l.tail && now.plate == l.plate) return;
    l = now;
    static const char* const tails[4] = {"down side 0", "down side 1", "up side 0", "up side 1"};
    nn::diag::LogVerbose(1,
                         "event: speech channel %d's balloon at %d,%d size %dx%d kind %d by anchor %d,%d, tail %s, "
                         "name plate %d (%s)",
                         channel, now.x, now.y, static_cast<int>(w.placement[2]), static_cast<int>(w.placement[3]),
                         static_cast<int>(w.positionKind), static_cast<int>(w.anchorX), static_cast<int>(w.anchorY),
                         tail >= 0 ? tails[tail] : "none", plate, w.speakerName != nullptr ? w.speakerName : "");
}

constexpr u8 ChoiceCode = 140;
// Bit 2 of the first pause flag byte keeps the pause menu's skip entry off while a choice is up.
constexpr u8 ChoicePauseBit = 0x04;

bool Waiting(const MessageWindow& w) {
    const i32 s = w.GetDisplayState();
    return s == MessageState::PageWait || s == MessageState::EndWait || s == MessageState::Choices;
}

u32 Utf8Length(u8 lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// The private-use characters that mark tags, escapes and control codes (U+F8FC to U+F8FF).
int PrivateMark(const u8* p) {
    if (p[0] != 0xEF || p[1] != 0xA3) return -1;
    return p[2] >= 0xBC && p[2] <= 0xBF ? p[2] - 0xBC : -1;
}

} // namespace

void ActorSpeechChannel::ResetPages() {
    for (i32& id : messageIds)
        id = -1;
    std::memset(pageFlags, 0, sizeof pageFlags);
}

void ActorSpeechChannel::Reset() {
    textMode = plainMode = 0;
    closeDelay = 0;
    windowParameter = 0;
    styleOverride = variantOverride = optionA = optionB = 0;
    ResetPages();
}

namespace ActorSpeech {

ActorSpeechChannel& Channel(int channel) {
    return g_channels[channel & 1];
}

bool TextHasCode(const char* text, int code) {
    if (text == nullptr) return false;
    const u8* p = reinterpret_cast<const u8*>(text);
    if (PrivateMark(p) == 0) {
        p += 3;
        while (*p != 0 && (*p & 1) != 0)
            p += 6;
    }
    const u8* lengths = Platform::GetControlCodeLengthTable();
    while (*p != 0) {
        const int mark = PrivateMark(p);
        if (mark == 3) {
            p += 3;
            if (*p == 0) return false;
            if (*p == code) return true;
            const u32 n = Platform::ControlCodeLength(*p, lengths);
            for (u32 i = 0; i < n && *p != 0; ++i)
                ++p;
        } else if (mark == 1 || mark == 2) {
            p += 3;
            if (*p != 0) ++p;
        } else {
            const u32 n = Utf8Length(*p);
            for (u32 i = 0; i < n && *p != 0; ++i)
                ++p;
        }
    }
    return false;
}

int AutoAdvanceFrames(int frames) {
    if (g_messageAdvanceOverride.flag != 0) return g_messageAdvanceOverride.value;
    const bool off = g_systemSaveData != nullptr && g_systemSaveData->options.bytes[MessageOptionAutoAdvance] != 0;
    return off ? 0 : frames;
}

void AddMessage(int channel, int id, bool plainPage) {
    ActorSpeechChannel& c = Channel(channel);
    for (int i = 0; i < ActorSpeechChannel::PageCount; ++i) {
        if (c.messageIds[i] == id) return;
        if (c.messageIds[i] < 0) {
            c.messageIds[i] = id;
            c.pageFlags[i] = plainPage ? 1 : 0;
            return;
        }
    }
}

void Show(int channel, int handle, int messageId, bool skipping, bool plain) {
    ActorSpeechChannel& c = Channel(channel);
    const char* text = g_eventDataManager.GetText(static_cast<u16>(messageId), false, nullptr, nullptr);
    if (text == nullptr) return;
    const bool choice = TextHasCode(text, ChoiceCode);
    c.hasChoice = choice ? 1 : 0;
    EventFlow& f = g_eventFlow;
    if (f.replay == 0) {
        if (skipping && !choice) {
            c.Reset();
            return;
        }
        if (skipping) EndEventSkip(true, true);
        if (choice) f.pauseFlags[0] |= ChoicePauseBit;
    } else {
        if (choice) {
            c.closeDelay = 0;
            c.styleOverride = c.variantOverride = c.optionA = c.optionB = 0;
            c.ResetPages();
            return;
        }
        if (skipping) {
            c.Reset();
            return;
        }
    }
    c.state = 0;
    c.closeDelay = 0;

    // The speaker's facing picks the side and which of the two styles comes first.
    u8 side = 0;
    int first = 9, alternative = 10;
    i16 speakerId = -1;
    c.portrait = -1;
    c.character51 = 0;
    EventActorSlot* slot = g_eventActorTable.FindByHandle(handle);
    const OBJECT* object = slot != nullptr && slot->IsActive() ? g_eventActorTable.ObjectOf(*slot) : nullptr;
    if (object != nullptr) {
        const UNIT* unit = g_eventActorTable.UnitOf(*slot);
        speakerId = slot->kind == EventActorBattleUnit && unit != nullptr ? static_cast<i16>(GetUnitId(unit->param))
                                                                          : slot->actorId;
        c.character51 = speakerId == 51 ? 1 : 0;
        c.portrait = static_cast<i16>(g_eventActorTable.GetPortrait(*slot));
        side = 1;
        switch (object->facing & 3) {
        case 0:
            side = 0;
            break;
        case 1:
            side = 1;
            break;
        case 2:
            side = 1;
            first = 10;
            alternative = 9;
            break;
        default:
            side = 0;
            first = 10;
            alternative = 9;
            break;
        }
    }
    if (c.window == nullptr) {
        if (!IsMessagePositionFree(first)) first = alternative;
        if ((c.styleOverride & 0x80) != 0) {
            side = (c.styleOverride & 0x7F) != 0 ? 1 : 0;
            first = c.styleOverride & 0x7F;
        }
        const int variant = (c.variantOverride & 0x80) != 0 ? (c.variantOverride & 0x7F) : 0;
        c.window = CreateMessageWindow(static_cast<u32>(variant), static_cast<u32>(first));
        if (c.window == nullptr) return;
        c.style = static_cast<u8>(first);
        c.side = side;
        c.window->Show(c.textMode != 0);
    }

    // The page list: a known id shows its page, an unknown one starts a new list.
    int page = 0;
    if (c.messageIds[0] < 0) {
        c.messageIds[0] = messageId;
    } else {
        int found = -1;
        for (int i = 0; i < ActorSpeechChannel::PageCount && c.messageIds[i] >= 0; ++i)
            if (c.messageIds[i] == messageId) {
                found = i;
                break;
            }
        if (found >= 0) {
            page = found;
        } else {
            c.ResetPages();
            c.messageIds[0] = messageId;
        }
    }
    c.shownPage = page;
    // One voice cue per part of the text, for each voice language; a text has at most 255 parts.
    i16 voices[2][256] = {};
    const char* pageText =
        g_eventDataManager.GetText(static_cast<u16>(c.messageIds[page]), false, voices[0], voices[1]);
    c.text = pageText != nullptr ? pageText : "";
    MESSAGE_PARAM& r = g_records[channel & 1];
    r = MESSAGE_PARAM{};
    r.text = c.text.c_str();
    r.hasText = 1;
    if (!plain && c.pageFlags[page] == 0)
        for (int i = 0; i < MessageVoicePages; ++i) {
            r.voice[i] = static_cast<u16>(voices[0][i]);
            r.voiceAlt[i] = static_cast<u16>(voices[1][i]);
        }
    // The shown page's companion value names its speaker's row of common block 1.
    c.name = SpeakerName(g_eventDataManager.GetTextValue(static_cast<u16>(c.messageIds[page]), false));
    c.window->speakerName = c.name.empty() ? nullptr : c.name.c_str();
    if (c.portrait >= 0) {
        c.window->SetFace(
            [](Framework::MenuDrawObject* target, void* user, int frame) {
                return DrawPortrait(target, static_cast<const ActorSpeechChannel*>(user)->portrait, frame);
            },
            &c);
    } else {
        c.window->SetFace(nullptr, nullptr);
    }
    if (speakerId >= 0) {
        // A speaker in the scene gets the plain tail pointing at it; the window starts with none.
        c.window->tailMode = 0;
        c.window->pendingActor = static_cast<u16>(speakerId);
        c.window->actorLookup = 1;
        c.window->LookupActorAnchor(speakerId);
    }
    c.speaker = static_cast<i16>(handle);
    MessageWindow& w = *c.window;
    w.parameter = c.windowParameter;
    w.speakingHandle = static_cast<i16>(handle);
    w.optionA = (c.optionA & 0x80) != 0 ? static_cast<u8>(c.optionA & 0x7F) : 0;
    w.optionB = (c.optionB & 0x80) != 0 ? static_cast<u8>(c.optionB & 0x7F) : 0;
    w.sideFlag = c.side;
    w.typeWord = SpeechWindowTypeWord;
    w.character51 = c.character51;
    w.autoAdvance = AutoAdvanceFrames(15);
    w.SetMessage(&r, true);
    c.windowParameter = 0;
    c.countPages = w.pageCountFlag;
    c.optionB = 0;
    c.state = 1;
    c.pageTarget = c.pageTotal = 0;
    c.textMode = 0;
    nn::diag::LogVerbose(1, "event: speech channel %d shows text %d page %d for actor %d (side %u, style %u)",
                         channel & 1, messageId, page, handle, c.side, c.style);
}

std::string SpeakerName(u32 row) {
    const EventBlock b = g_eventDataManager.CommonBlock(1);
    const DataTable t = DataTable::At(b.data, b.size, 0);
    if (!t.present() || row >= static_cast<u32>(t.Count())) return {};
    const DataRow r = t.Row(row);
    if (!r.valid()) return {};
    // The label's offset from the block start; the block's check keeps it inside.
    const u64 at = r.U32(8);
    if (at >= b.size) return {};
    const char* label = reinterpret_cast<const char*>(b.data + at);
    const u64 room = b.size - at;
    if (std::memchr(label, 0, room) == nullptr || label[0] == '\0') return {};
    const char* text = g_textManager != nullptr ? g_textManager->GetText(label, true) : nullptr;
    return text != nullptr ? Kivo::Platform::SkipTextHeader(text) : label;
}

bool DrawPortrait(Kivo::Framework::MenuDrawObject* target, int portrait, int frame) {
    (void)frame;
    if (portrait <= 0) return false;
    if (portrait < 0x8000) {
        // An event picture (stage block kind 3) through the picture cache.
        return ApplyCachedPictureIfAny(target, static_cast<i16>(portrait), 0) != 0;
    }
    return ApplyCachedPicture(target, static_cast<i16>(portrait - 0x8000), 0, false, false) != 0;
}

void Close(int channel, bool deferIfWaiting, bool immediate) {
    ActorSpeechChannel& c = Channel(channel);
    if (c.window == nullptr) return;
    const i32 display = c.window->GetDisplayState();
    if (display == MessageState::Closed || display == MessageState::Idle) return;
    if (c.hasChoice != 0) g_eventFlow.pauseFlags[0] &= static_cast<u8>(~ChoicePauseBit);
    if (immediate) {
        c.closeDelay = 0;
    } else if (deferIfWaiting && Waiting(*c.window)) {
        c.closeDelay = 8;
        return;
    }
    c.window->Close(immediate ? 1 : 0);
    c.ResetPages();
}

void CloseBoth() {
    Close(0, true, false);
    Close(1, true, false);
}

} // namespace ActorSpeech

void ResetEventMenus() {
    ActorSpeech::Close(0, false, true);
    ActorSpeech::Close(1, false, true);
}

namespace ActorSpeech {

bool AreBothClosed() {
    for (const ActorSpeechChannel& c : g_channels)
        if (c.window != nullptr && !c.window->CanAdvancePage(true, true)) return false;
    return true;
}

void UpdateAll() {
    for (int i = 0; i < ChannelCount; ++i) {
        ActorSpeechChannel& c = g_channels[i];
        if (c.window == nullptr) {
            c.state = 0;
            g_loggedBalloons[i] = LoggedBalloon{};
            continue;
        }
        if (c.closeDelay > 0 && --c.closeDelay == 0) Close(i, false, false);
        if (c.countPages != 0) c.pageTotal = static_cast<u8>(c.pageTotal + c.window->pageCounter);
        LogBalloon(i, *c.window);
        const i32 display = c.window->GetDisplayState();
        switch (display) {
        case 3:
            c.window->waiting = 1;
            c.state = 1;
            break;
        case 0:
        case 1:
        case 2:
        case 10:
            c.state = 1;
            break;
        case 4:
        case 5:
        case 6:
            c.state = 2;
            break;
        case 7:
            c.state = 5;
            g_globalChoiceResult = c.window->GetChoiceResult();
            break;
        case 8:
            c.state = 6;
            break;
        case 9:
            c.state = 3;
            break;
        case 12:
            c.state = 4;
            DestroyMessageWindow(c.window);
            c.window = nullptr;
            c.styleOverride = c.variantOverride = c.optionA = c.optionB = 0;
            break;
        case 13:
            c.state = 0;
            break;
        default:
            c.state = 7;
            break;
        }
    }
}

void Shutdown() {
    for (ActorSpeechChannel& c : g_channels) {
        if (c.window != nullptr) {
            c.window->Close(1);
            DestroyMessageWindow(c.window);
        }
        c = ActorSpeechChannel{};
    }
}

} // namespace ActorSpeech

} // namespace Kivo::Application
