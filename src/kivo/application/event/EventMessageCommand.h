#pragma once
// The event message: a scene's line of up to eight message records shown one after the other
// in one message window, which the command opens, polls each frame and closes and destroys
// when the player is done. The texts the records point at must outlive the command.
#include "common/Types.h"
#include "kivo/application/menu/MessageWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

struct EventMessageRequest {
    static constexpr int MaxRecords = 8;

    i32 layoutVariant = 0;
    i32 positionKind = 9; // 9 above or 10 below the speaker: the other one when that band is taken
    i16 actorId = -1;     // the speaker among the event actors; -1: the anchor as given
    i16 anchorX = 960, anchorY = 540;
    i16 offsetX = 0, offsetY = 0;
    i32 tailMode = 0;
    u32 tailSide = 0;
    bool (*faceCallback)(Framework::MenuDrawObject* portrait, void* user, int frameId) = nullptr;
    void* faceUser = nullptr;
    const char* speakerName = nullptr;
    MESSAGE_PARAM records[MaxRecords];
    i32 recordCount = 0;
};

class EventMessageCommand {
public:
    EventMessageCommand() = default;
    EventMessageCommand(const EventMessageCommand&) = delete;
    EventMessageCommand& operator=(const EventMessageCommand&) = delete;
    ~EventMessageCommand();

    // Opens the window and loads the first record. False, with nothing open, without records or
    // when all four window slots are taken.
    bool Start(const EventMessageRequest& request);
    // Once a frame: the next record when the player is done with one, the close after the last,
    // the window destroyed once it has closed. True while the message runs.
    bool Poll();
    // The window closed at once and destroyed (a scene that ends or is skipped).
    void Abort();

    MessageWindow* window = nullptr;
    i32 shown = 0;
    u8 closing = 0;
    EventMessageRequest request;
};

} // namespace Kivo::Application
