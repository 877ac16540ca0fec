#include "kivo/application/event/ScriptCommand.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/ScriptMachine.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

struct CommandTable {
    std::array<ScriptCommandEntry, ScriptCommandCount> entries{};
    std::array<const char*, ScriptCommandCount> names{};
    CommandTable() { InstallSceneCommands(entries.data(), names.data(), ScriptCommandCount); }
};

CommandTable& Table() {
    static CommandTable table;
    return table;
}

} // namespace

const ScriptCommandEntry* const ScriptCommandTable = Table().entries.data();

const char* ScriptCommandName(u32 number) {
    const char* name = number < ScriptCommandCount ? Table().names[number] : nullptr;
    return name != nullptr ? name : "unknown";
}
const i32 ScriptCommandTableCount = ScriptCommandCount;
ScriptCommandSlot g_scriptCommandDirectory[ScriptCommandSlotCount];

void ScriptResetCommandDirectory() {
    g_scriptCommandDirectory[0] = {ScriptCommandTable, ScriptCommandTableCount};
    for (int i = 1; i < ScriptCommandSlotCount; ++i)
        g_scriptCommandDirectory[i] = {nullptr, 0};
}

void ScriptSetCommandResult(ScriptThread& caller, i32 value) {
    ScriptFrame& frame = caller.CurrentFrame();
    frame.result = value;
    frame.phase = 2;
}

i16 ScriptTargetActor(const ScriptThread* target) {
    return target != nullptr ? target->actorHandle : i16(-1);
}

bool ScriptTargetSkip(const ScriptThread& caller, const ScriptThread* target) {
    const ScriptGroup* group = ScriptGetGroup((target != nullptr ? target : &caller)->groupNumber);
    return group != nullptr && group->InSkipMode();
}

bool ScriptCommandDispatch(ScriptGroup& group, ScriptThread& caller, u16 command, ScriptFrame& frame) {
    ScriptThread* target = nullptr;
    if (frame.target == caller.index)
        target = &caller;
    else if (frame.target >= 0 && frame.target < group.ThreadListCount())
        target = group.threads->items()[frame.target];

    const ScriptCommandSlot& slot = g_scriptCommandDirectory[command >> 12];
    const u32 i = command & 0xFFF;
    static constexpr ScriptCommandEntry none{};
    const ScriptCommandEntry& entry = slot.table != nullptr && i < static_cast<u32>(slot.count) ? slot.table[i] : none;

    ScriptValueStack& stack = g_scriptValueStack;
    if (frame.phase == 0) {
        if (slot.table == ScriptCommandTable)
            nn::diag::LogVerbose(1, "event: thread %u calls command %u (%s)", caller.index, i, ScriptCommandName(i));
        frame.result = 0;
        if (entry.start != nullptr) entry.start(&caller, target, frame.work, stack);
        frame.phase = 1;
    }
    if (frame.phase == 1 && entry.poll != nullptr && entry.poll(&caller, target, frame.work)) {
        frame.phase = 1;
        return true;
    }
    if (entry.execute != nullptr) entry.execute(&caller, target, frame.work, stack);
    if (frame.phase < 2)
        stack.PushInt(0);
    else if (frame.phase == 2)
        stack.PushInt(frame.result);
    else {
        f32 v;
        std::memcpy(&v, &frame.result, sizeof v);
        stack.PushFloat(v);
    }
    frame.phase = 0;
    return false;
}

} // namespace Kivo::Application
