#include "kivo/application/event/EventMessageCommand.h"

namespace Kivo::Application {

EventMessageCommand::~EventMessageCommand() {
    Abort();
}

bool EventMessageCommand::Start(const EventMessageRequest& r) {
    Abort();
    if (r.recordCount <= 0) return false;
    request = r;
    if (request.recordCount > EventMessageRequest::MaxRecords) request.recordCount = EventMessageRequest::MaxRecords;
    i32 kind = request.positionKind;
    if ((kind == 9 || kind == 10) && !IsMessagePositionFree(kind)) kind = 19 - kind;
    window = CreateMessageWindow(static_cast<u32>(request.layoutVariant), static_cast<u32>(kind));
    if (window == nullptr) return false;
    window->anchorX = request.anchorX;
    window->anchorY = request.anchorY;
    if (request.actorId >= 0) {
        window->pendingActor = static_cast<u16>(request.actorId);
        window->actorLookup = 1;
        window->LookupActorAnchor(request.actorId);
    }
    window->offsetX = request.offsetX;
    window->offsetY = request.offsetY;
    window->tailMode = request.tailMode;
    window->tailSide = request.tailSide;
    window->SetFace(request.faceCallback, request.faceUser);
    window->speakerName = request.speakerName;
    shown = 0;
    closing = 0;
    window->Show(false);
    window->SetMessage(&request.records[0], true);
    return true;
}

bool EventMessageCommand::Poll() {
    if (window == nullptr) return false;
    const i32 state = window->GetDisplayState();
    if (closing != 0) {
        if (state != MessageState::Closed && state != MessageState::Idle) return true;
        DestroyMessageWindow(window);
        window = nullptr;
        return false;
    }
    if (state == MessageState::Done) {
        if (shown + 1 < request.recordCount) {
            ++shown;
            window->SetMessage(&request.records[shown], true);
        } else {
            closing = 1;
            window->Close(0);
        }
    }
    return true;
}

void EventMessageCommand::Abort() {
    if (window == nullptr) return;
    window->Close(1);
    DestroyMessageWindow(window);
    window = nullptr;
    closing = 0;
}

} // namespace Kivo::Application
