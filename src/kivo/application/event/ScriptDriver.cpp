#include "kivo/application/event/ScriptDriver.h"

#include <cstdio>
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "kivo/application/event/ScriptImage.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "kivo/application/event/ScriptScheduler.h"
#include "ov/memory/Memory.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;

namespace L = ScriptImageLayout;

u8 g_scriptGlobalAreaA[ScriptGlobalAreaSize];
u8 g_scriptGlobalAreaB[ScriptGlobalAreaSize];
ScriptGroup g_scriptGroups[ScriptGroupCount];
ScriptGroup* g_currentScriptGroup = nullptr;
bool g_scriptDriverTrace = false;

namespace {

constexpr int SkipPasses = 16;
u32 g_driverFrame = 0;
int g_driverPass = 0;

u64 RoundUp16(u64 n) {
    return (n + 15) & ~u64(15);
}

// Levels and pool size by thread type: 6 and 8 for types 2, 4 and 7, else 8 and 10.
bool SmallThread(u32 type) {
    return type == 2 || type == 4 || type == 7;
}

u8 KindOfType(u32 type) {
    return type == 0 ? 0 : type <= 2 ? 1 : type <= 4 ? 2 : 3;
}

i16 MainThreadIndex(const ScriptGroup& group) {
    const i16 main = static_cast<i16>(loadLE16(group.image + L::MainThread));
    return main >= 0 && main < group.threadCount ? main : i16(-1);
}

ScriptPost StartRequest(int g, int level, i16 entry) {
    ScriptPost r{};
    r.kind = 2;
    r.mode = 1;
    r.level = static_cast<i8>(level);
    r.entry = static_cast<u16>(entry);
    r.requester = 0x8000;
    r.requesterGroup = g;
    return r;
}

void RunThread(ScriptGroup& group, ScriptThread& t) {
    if (!g_scriptDriverTrace) {
        ScriptThreadRun(group, t);
        return;
    }
    const int level = t.currentLevel;
    const u32 pc = t.CurrentFrame().pc;
    ScriptThreadRun(group, t);
    nn::diag::LogVerbose(
        0, "kivo: script frame %u pass %d group %d thread %u level %d pc 0x%X -> level %d pc 0x%X state %u%s",
        g_driverFrame, g_driverPass, group.groupNumber, t.index, level, pc, t.currentLevel, t.CurrentFrame().pc,
        t.CurrentFrame().state, t.IsIdle() ? " idle" : "");
}

void InitialValues(ScriptGroup& group) {
    const u8* vars = group.image + group.variableTable;
    const u32 n = loadLE32(vars);
    for (u32 v = 0; v < n; ++v) {
        const u32 init = loadLE32(vars + 4 + 8 * v + 4);
        if (init == 0) continue;
        u32 descriptor = loadLE32(vars + 4 + 8 * v);
        if (ScriptVarSpace(descriptor) == ScriptSpaceArray)
            descriptor = loadLE32(group.image + ScriptVarOffset(descriptor));
        const u8* record = group.image + init;
        const u32 bytes = loadLE32(record + 4);
        const ScriptDataSpaceView space =
            ScriptDataSpace(group, group.Thread(loadLE16(record)), ScriptVarSpace(descriptor));
        const u32 offset = ScriptVarOffset(descriptor);
        if (space.base == nullptr || offset > space.size || bytes > space.size - offset) continue;
        std::memmove(space.base + offset, record + 8, bytes);
    }
}

} // namespace

ScriptGroup* ScriptGetGroup(i32 number) {
    return number >= 0 && number < ScriptGroupCount ? &g_scriptGroups[number] : nullptr;
}

ScriptThread* ScriptFindThread(const ScriptGroup& own, i32 reference) {
    if ((reference & 0x4000) != 0) {
        const ScriptGroup* group = ScriptGetGroup(reference >> 16);
        return group != nullptr ? group->Thread(reference & 0x3FFF) : nullptr;
    }
    return own.Thread(reference);
}

u8* ScriptThreadDataBase(ScriptGroup& group, ScriptThread& thread) {
    return group.dataBase + static_cast<i32>(loadLE32(group.image + thread.descriptor + L::DescriptorData));
}

void* ScriptEventAllocate(u64 size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_EVENT, __FILE__, __LINE__);
}

void ScriptEventFree(void* memory) {
    Ov::Memory::Free(memory);
}

void ScriptResetGroups() {
    for (int g = 0; g < ScriptGroupCount; ++g) {
        ScriptGroup& group = g_scriptGroups[g];
        // A reset while an event still holds threads must not lose their block.
        if (group.threads != nullptr && group.release != nullptr) group.release(group.threads);
        std::memset(static_cast<void*>(&group), 0, sizeof group);
        group.groupNumber = g;
    }
    g_currentScriptGroup = nullptr;
}

void ScriptSetSkipBit(int g, bool on, int bit) {
    ScriptGroup* group = ScriptGetGroup(g);
    if (group == nullptr || bit < 0 || bit > 7) return;
    if (on)
        group->skip = static_cast<u8>(group->skip | (1u << bit));
    else
        group->skip = static_cast<u8>(group->skip & ~(1u << bit));
}

bool ScriptGroupSetup(int g, void* image, u32 size, const char* file, int block, ScriptAllocateFunction allocate,
                      ScriptFreeFunction release) {
    ScriptGroup* group = ScriptGetGroup(g);
    if (group == nullptr) return false;
    if (group->threads != nullptr) ScriptGroupUnload(g);
    const ScriptImageCheck check = ValidateScriptImage(static_cast<const u8*>(image), size);
    if (!check.ok) {
        nn::diag::LogVerbose(0, "kivo: event script \"%s\" block %d is damaged (%s); it is not loaded",
                             file != nullptr ? file : "?", block, check.what);
        group->image = nullptr;
        group->flags = static_cast<u16>(group->flags & ~(ScriptGroupStarted | ScriptGroupSetUp));
        group->startPending = 0;
        return false;
    }
    u8* p = static_cast<u8*>(image);
    group->groupNumber = g;
    group->image = p;
    group->imageSize = size;
    group->file = file;
    group->block = block;
    group->allocate = allocate;
    group->release = release;
    std::memset(group->workAreaStorage, 0, sizeof group->workAreaStorage);
    group->workArea = group->workAreaStorage;
    group->variableData = nullptr;
    group->dataBase = p + loadLE32(p + L::ThreadDataBase);
    group->globalA = g_scriptGlobalAreaA;
    group->globalB = g_scriptGlobalAreaB;
    group->intConstants = loadLE32(p + L::IntConstants);
    group->floatConstants = loadLE32(p + L::FloatConstants);
    group->variableTable = loadLE32(p + L::Variables);
    group->objectTable = loadLE32(p + L::Objects);
    group->threadData = &ScriptThreadDataBase;

    const u32 types = loadLE32(p + L::ThreadTypes);
    group->threadCount = 0;
    for (u32 t = 0, n = loadLE16(p + types); t < n; ++t)
        group->threadCount += loadLE16(p + types + 2 + 2 * t);

    group->skip = 0;
    group->flags = static_cast<u16>((group->flags & 0xFE04) | 0x62);
    group->startPending = 1;
    group->mainOnly = MainThreadIndex(*group) >= 0 ? 1 : 0;
    return true;
}

void ScriptGroupStart(int g) {
    ScriptGroup* group = ScriptGetGroup(g);
    if (group == nullptr || group->image == nullptr || (group->flags & ScriptGroupStarted) != 0 ||
        (group->flags & ScriptGroupSetUp) == 0 || group->startPending == 0)
        return;
    ScriptGroup* previous = g_currentScriptGroup;
    g_currentScriptGroup = group;
    u8* image = group->image;
    const u32 version = loadLE32(image + L::Version);
    const u32 descriptorSize = ScriptDescriptorSize(version);
    const u32 descriptors = loadLE32(image + L::Descriptors);
    const u32 types = loadLE32(image + L::ThreadTypes);
    const u32 typeCount = loadLE16(image + types);
    const i32 count = group->threadCount;

    const u64 listBytes = RoundUp16(sizeof(ScriptThreadList) + sizeof(ScriptThread*) * u64(count));
    const u64 recordBytes = RoundUp16(sizeof(ScriptThread));
    u8* block = static_cast<u8*>(group->allocate(listBytes + recordBytes * u64(count)));
    if (block == nullptr) {
        g_currentScriptGroup = previous;
        return;
    }
    std::memset(block, 0, listBytes + recordBytes * u64(count));
    ScriptThreadList* list = reinterpret_cast<ScriptThreadList*>(block);
    list->count = count;
    {
        i32 i = 0;
        for (u32 t = 0; t < typeCount; ++t) {
            for (u32 k = 0, n = loadLE16(image + types + 2 + 2 * t); k < n; ++k, ++i) {
                ScriptThread* thread = reinterpret_cast<ScriptThread*>(block + listBytes + recordBytes * u64(i));
                thread->type = static_cast<u8>(t);
                thread->kind = KindOfType(t);
                list->items()[i] = thread;
            }
        }
    }
    // Posts during start look the threads up through the group.
    group->threads = list;
    const u32 firstTypeCount = typeCount > 0 ? loadLE16(image + types + 2) : 0;
    for (i32 i = 0; i < count; ++i) {
        ScriptThread& t = *list->items()[i];
        const bool small = SmallThread(t.type);
        t.levelCount = small ? 6 : 8;
        t.poolSize = small ? 8 : 10;
        t.index = static_cast<u16>(i);
        t.wakeCount = 0;
        t.stateFlags = ScriptThreadRunBits;
        t.groupNumber = static_cast<u8>(g);
        t.broadcastExclusion = 0;
        t.role = u32(i) < firstTypeCount ? 2 : 1;
        t.descriptor = descriptors + 4 + u32(i) * descriptorSize;
        t.codeBase = loadLE32(image + t.descriptor + L::DescriptorCode);
        t.entryTable = loadLE32(image + t.descriptor + L::DescriptorEntries);
        t.labelTable = loadLE32(image + t.descriptor + L::DescriptorLabels);
        for (u8 r = 0; r < t.poolSize; ++r) {
            ScriptRequest& q = t.requests[r];
            q.next = r + 1 < t.poolSize ? static_cast<u8>(r + 1) : ScriptNone;
            q.previous = r == 0 ? ScriptNone : static_cast<u8>(r - 1);
            q.entry = 0;
            q.requester = 0x8000;
            q.mode = 0;
            q.state = 0;
        }
        std::memset(t.levelHead, ScriptNone, sizeof t.levelHead);
        std::memset(t.levelTail, ScriptNone, sizeof t.levelTail);
        t.activeLevels = 0;
        t.freeHead = 0;
        t.replyHead = ScriptNone;
        t.currentRequest = ScriptNone;
        t.changeFlags = 0;
        for (ScriptFrame& f : t.frames) {
            f = ScriptFrame{};
            f.waitList = -1;
        }
        for (i16& r : t.registers)
            r = -1;
        t.actorHandle = -1;

        const u8* starts = image + loadLE32(image + t.descriptor + L::DescriptorStartEntries);
        const i16 n = static_cast<i16>(loadLE16(starts));
        auto value = [&](int k) { return static_cast<i16>(loadLE16(starts + 2 + 2 * k)); };
        const int top = t.levelCount - 1;
        if (ScriptUsesStartEntry7(version) && n >= 7 && value(6) >= 0) {
            ScriptQueueRequest(t, StartRequest(g, top, value(6)), 1);
            ++t.wakeCount;
        }
        ScriptQueueRequest(t, StartRequest(g, top, 0), 1);
        ++t.wakeCount;
        if (n >= 8 && value(7) >= 0) {
            ScriptQueueRequest(t, StartRequest(g, top, value(7)), 1);
            ++t.wakeCount;
        }
        if (n >= 1 && value(0) >= 0) ScriptQueueRequest(t, StartRequest(g, 0, value(0)), 1);
        ScriptSchedule(t);
    }

    const i16 main = MainThreadIndex(*group);
    if (main >= 0) {
        ScriptThread& t = *list->items()[main];
        const u8* extra = image + loadLE32(image + L::MainStartEntries);
        for (u32 k = 0, n = loadLE16(extra); k < n; ++k) {
            const i16 e = static_cast<i16>(loadLE16(extra + 2 + 2 * k));
            if (e >= 0) ScriptQueueRequest(t, StartRequest(g, t.levelCount - 1, e), 1);
        }
    }
    group->startPending = 0;
    if (group->variableData == nullptr) group->variableData = image + loadLE32(image + L::VariableData);
    InitialValues(*group);
    group->flags |= ScriptGroupStarted;
    ScriptGroupEndPass(g);
    g_currentScriptGroup = previous;
}

void ScriptGroupUnload(int g) {
    ScriptGroup* group = ScriptGetGroup(g);
    if (group == nullptr) return;
    ScriptGroup* previous = g_currentScriptGroup;
    if ((group->flags & ScriptGroupStarted) != 0) g_currentScriptGroup = group;
    if (group->threads != nullptr) {
        if (group->release != nullptr) group->release(group->threads);
        group->threads = nullptr;
    }
    group->flags = static_cast<u16>(group->flags & ~ScriptGroupStarted);
    group->startPending = 0;
    group->image = nullptr;
    g_currentScriptGroup = previous;
}

void ScriptUnloadAllGroups() {
    for (int g = 0; g < ScriptGroupCount; ++g)
        ScriptGroupUnload(g);
}

bool ScriptGroupRun(int g) {
    ScriptGroup& group = g_scriptGroups[g];
    group.flags =
        static_cast<u16>((group.flags & ~ScriptGroupWasSelective) | ((group.flags & ScriptGroupSelective) << 1));
    if ((group.flags & ScriptGroupStarted) == 0 || (group.flags & ScriptGroupPaused) != 0) return true;
    g_currentScriptGroup = &group;
    const i32 n = group.ThreadListCount();
    if ((group.flags & ScriptGroupSelective) == 0) {
        bool allIdle = true;
        for (i32 i = 0; i < n; ++i) {
            RunThread(group, *group.threads->items()[i]);
            allIdle = allIdle && group.threads->items()[i]->IsIdle();
        }
        return allIdle;
    }
    if (group.mainOnly != 0) {
        const i16 main = MainThreadIndex(group);
        if (ScriptThread* t = group.Thread(main)) {
            RunThread(group, *t);
            if (t->IsIdle()) group.mainOnly = 0;
        }
        return false;
    }
    bool ran = false;
    bool allIdle = true;
    for (i32 i = 0; i < n; ++i) {
        ScriptThread& t = *group.threads->items()[i];
        if (t.wakeCount == 0) continue;
        ran = true;
        RunThread(group, t);
        allIdle = allIdle && t.IsIdle();
    }
    if (ran)
        group.flags |= ScriptGroupSelective;
    else
        group.flags = static_cast<u16>(group.flags & ~ScriptGroupSelective);
    return allIdle;
}

void ScriptGroupEndPass(int g) {
    ScriptGroup& group = g_scriptGroups[g];
    if ((group.flags & ScriptGroupStarted) == 0) return;
    for (i32 i = 0, n = group.ThreadListCount(); i < n; ++i) {
        ScriptThread& t = *group.threads->items()[i];
        if (t.changeFlags != 0) {
            ScriptReadyDeferred(t);
            if (t.changeFlags != 0) ScriptSelectRequest(t);
        }
        t.changeFlags >>= 1;
    }
}

void ScriptDriver() {
    ++g_driverFrame;
    // Pass 0 runs every group; the later passes only the groups in skip mode, tested call by call.
    for (int pass = 0; pass < SkipPasses; ++pass) {
        g_driverPass = pass;
        for (int g = 0; g < ScriptGroupCount; ++g)
            if (pass == 0 || g_scriptGroups[g].skip != 0) ScriptGroupRun(g);
        for (int g = 0; g < ScriptGroupCount; ++g)
            if (pass == 0 || g_scriptGroups[g].skip != 0) ScriptGroupEndPass(g);
    }
}

void ScriptDriverUpdate(int eventState) {
    if (eventState != 2 && eventState != 3) return;
    ScriptDriver();
    if (eventState == 3) ScriptGroupUnload(0);
}

} // namespace Kivo::Application
