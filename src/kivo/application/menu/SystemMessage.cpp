#include "kivo/application/menu/SystemMessage.h"

#include "kivo/application/event/TextLabel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int BlockWord = 15;
constexpr int OpenBit = 3;
// Placed at the point it was given, as the tail-less balloons of kind 11 are.
constexpr u32 PointPlacement = 11;

CommonMessageWindow* g_systemMessage = nullptr;
// The window reads its record while it types, so the record outlives the open call.
MESSAGE_PARAM g_systemMessageRecord;

} // namespace

CommonMessageWindow* GetSystemMessage() {
    return g_systemMessage;
}

bool OpenSystemMessage(i32 textId, const void* unit, int x, int y, int value, bool modal) {
    if (g_systemMessage != nullptr) return false;
    const char* text = GetMenuText(textId);
    const MenuTextLabels labels = FindMenuTextEntry(textId);
    CommonMessageRecord record;
    record.text = text;
    record.x = static_cast<i16>(x / 4);
    record.y = static_cast<i16>(y / 4);
    record.positionKind = PointPlacement;
    record.voiceCue = ParseTextLabel(labels.first, 255);
    CommonMessageWindow* w = CreateCommonMessageWindow(&record);
    if (w == nullptr) {
        nn::diag::LogVerbose(0, "kivo: system message %d: every message slot is taken; not shown", int(textId));
        return false;
    }
    w->anchorX = w->recordX;
    w->anchorY = w->recordY;
    g_systemMessageRecord = MESSAGE_PARAM{};
    g_systemMessageRecord.text = text;
    g_systemMessageRecord.hasText = 1;
    g_systemMessageRecord.voice[0] = g_systemMessageRecord.voiceAlt[0] = record.voiceCue;
    // No sample text names a unit; a unit reference is no text pointer, so it is not passed on.
    (void)unit;
    g_systemMessageRecord.argType[0] = 1;
    g_systemMessageRecord.argInt[0] = value;
    w->Show(false);
    w->MeasureMessage(&g_systemMessageRecord);
    w->SetMessage(&g_systemMessageRecord, true);
    g_systemMessage = w;
    SetMenuBlockBit(OpenBit, BlockWord);
    if (modal) Framework::PushModalWindow(Framework::g_menuSystem.modal, w);
    nn::diag::LogVerbose(0, "kivo: system message %d opened at %d,%d (voice cue %u)", int(textId), int(record.x),
                         int(record.y), unsigned(record.voiceCue));
    return true;
}

bool PollSystemMessageClose(bool closeWhenRead, bool advancePage) {
    CommonMessageWindow* w = g_systemMessage;
    if (w == nullptr) return true;
    const i32 state = w->GetDisplayState();
    if (state == MessageState::Closed) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
        CloseCommonMessageWindow(w);
        g_systemMessage = nullptr;
        ClearMenuBlockBit(OpenBit, BlockWord);
        nn::diag::LogVerbose(0, "kivo: system message closed (display state %d)", int(state));
        return true;
    }
    if (state == MessageState::Done) {
        if (!closeWhenRead) return true;
        nn::diag::LogVerbose(0, "kivo: system message read (display state %d); closing", int(state));
        w->Close(0);
        return false;
    }
    if (state == MessageState::EndWait && advancePage) {
        const bool r = w->CanAdvancePage(true, true);
        if (r && closeWhenRead) {
            w->Close(0);
            return false;
        }
        return r;
    }
    return false;
}

void SetSystemMessageActive(bool active) {
    if (g_systemMessage != nullptr) g_systemMessage->SetActive(active);
}

} // namespace Kivo::Application
