#pragma once
// The scene's two speech channels: each shows an actor's lines from the event text table in one
// common message window, with its style taken from the speaker's facing, and turns the window's
// display state into the small state code that the scripts' wait commands poll.
#include <string>

#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class MessageWindow;
struct MESSAGE_PARAM;

struct ActorSpeechChannel {
    static constexpr int PageCount = 8;

    MessageWindow* window = nullptr;
    i32 messageIds[PageCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    i32 windowParameter = 0;
    u8 styleOverride = 0;
    u8 variantOverride = 0;
    u8 optionA = 0;
    u8 optionB = 0;
    u8 state = 0;
    i8 closeDelay = 0;
    u8 countPages = 0;
    u8 pageTarget = 0;
    u8 pageTotal = 0;
    u8 textMode = 0;
    u8 plainMode = 0;
    u8 hasChoice = 0;
    u8 character51 = 0;
    u8 pageFlags[PageCount] = {};
    // What the window was opened with, for the log and the tests.
    u8 side = 0;
    u8 style = 9;
    i32 shownPage = 0;
    i16 speaker = -1;
    i16 portrait = -1;
    // The shown page's text and its speaker's name: the window reads them while it is up.
    std::string text;
    std::string name;

    void ResetPages();
    void Reset();
};

// The timing override of entries 11 and 12: while the flag is set, speech windows advance by
// themselves after `value` frames.
struct MessageAdvanceOverride {
    u8 flag = 0;
    u16 value = 15;
};
extern MessageAdvanceOverride g_messageAdvanceOverride;

// The answer last chosen in a speech window.
extern i32 g_globalChoiceResult;
// The window type word a speech window is shown with.
inline constexpr u32 SpeechWindowTypeWord = 0x27100002u;

// Both speech windows closed at once, their page lists forgotten.
void ResetEventMenus();

namespace ActorSpeech {

inline constexpr int ChannelCount = 2;
ActorSpeechChannel& Channel(int channel);

void Show(int channel, int handle, int messageId, bool skipping, bool plain);
void Close(int channel, bool deferIfWaiting, bool immediate);
void CloseBoth();
bool AreBothClosed();
void UpdateAll();
// Adds `id` to the channel's page list: the first free entry takes it unless an earlier entry
// already holds it; nothing when all eight are in use.
void AddMessage(int channel, int id, bool plainPage);
// Whether `text` holds control code `code`: tag blocks, escapes and code arguments are skipped.
bool TextHasCode(const char* text, int code);
int AutoAdvanceFrames(int frames);
// The window's portrait callback: an event picture below 0x8000, else the cached picture of
// unit graphic portrait - 0x8000; false for none.
bool DrawPortrait(Kivo::Framework::MenuDrawObject* target, int portrait, int frame);
// The speaker name of an event text: the name label of row `row` of common block 1, as the
// text packs give it; empty for a row without one.
std::string SpeakerName(u32 row);
// Both channels reset and their windows gone (the game's end).
void Shutdown();

} // namespace ActorSpeech

} // namespace Kivo::Application
