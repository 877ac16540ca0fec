#pragma once
// A computer unit's think off the main thread. The main thread prepares the think context for a
// unit of the scratch battle and posts the think task to background-task slot 0; the battle jobs
// poll `busy` and collect the output. A think has no cancellation point: cancelling waits for it.
// The main thread touches the scratch battle and the context only while no think runs.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct AiThinkContext;

constexpr int AiThinkTaskSlot = 0;
constexpr i32 NoThinkSlot = 30;

// The battle's random state plus, for every unit in use and not withdrawn, its x and y, its
// facing and the first eight bytes of its parameters (wrapping sum).
u32 CalcBattleSignature(const Battle& battle);

// Points the context at the unit in `slot` of the scratch battle with its parameter row, its
// AI override, the think's random state and the scratch battle's signature.
void PrepareAiThink(AiThinkContext& context, u8 slot);
// Cancels any running think, then prepares and posts a think for `slot`. Without background
// slots (a program that never made them) the think runs at once on the calling thread.
void RequestAiThink(AiThinkContext& context, u8 slot);
// Waits for a running think to end, then leaves the context without a unit.
void CancelAiThink(AiThinkContext& context);
// The think on the scratch battle: maps, plan and the command in the context's output; `busy`
// is cleared last, with release order.
void AiThinkTask(void* argument);
// True from a request until the think has written its output.
bool IsAiThinkBusy(const AiThinkContext& context);

// The turn start's request for the acting unit: nothing for a player unit or when the think
// ahead already targets this unit; otherwise a fresh think.
void KickAiThink(Battle& battle, UNIT& unit);
// Copies the live battle into the scratch battle, begins the unit's turn there and requests its
// think.
void RestartAiThink(u8 slot);

} // namespace Kivo::Application
