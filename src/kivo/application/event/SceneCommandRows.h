#pragma once
// What the scene command files share: the row of a built command, the skip test of a command's
// target and the install into the group-0 table.
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptMachine.h"

namespace Kivo::Application::SceneCommandRows {

using Stack = ScriptValueStack;
using Start = void (*)(ScriptThread*, ScriptThread*, u8*, Stack&);
using Poll = bool (*)(ScriptThread*, ScriptThread*, u8*);

struct Row {
    u32 number;
    Start start;
    Poll poll;
    Start execute;
};

inline bool Skipping(ScriptThread* caller, ScriptThread* target) {
    return caller != nullptr && ScriptTargetSkip(*caller, target);
}

template <u64 N> void Install(ScriptCommandEntry* table, u32 count, const Row (&rows)[N]) {
    for (const Row& r : rows)
        if (r.number < count) table[r.number] = ScriptCommandEntry{r.start, r.poll, nullptr, r.execute};
}

} // namespace Kivo::Application::SceneCommandRows
