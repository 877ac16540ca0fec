#pragma once
// What the game supplies with a streamed bank: the reader the bank's head and its stream slots
// read the bank file through. It may deliver fewer bytes than asked, or none for now; the engine
// asks again on its next step.
#include "common/Types.h"

namespace sonk {

struct StreamReadRequest {
    void* destination = nullptr;
    i32 count = 0;      // bytes wanted
    i32 fileOffset = 0; // from the start of the bank file
    // 0 while a player is streaming from the slot and waits for the bytes; otherwise how many
    // bytes the slot holds already, so a reader may serve the emptiest slot first.
    i32 urgency = 0;
    i32 ringSize = 0; // the slot's ring size, or the bank buffer's size for the bank head
    void* context = nullptr;
};

class StreamingCallback {
public:
    virtual ~StreamingCallback() = default;
    // The bytes delivered into request.destination; less than 1 means nothing now.
    virtual i32 Read(const StreamReadRequest& request) = 0;
    // A slot has read its material's header and starts to stream.
    virtual void Wake(void* context) { (void)context; }
};

using StreamReader = StreamingCallback;

} // namespace sonk
