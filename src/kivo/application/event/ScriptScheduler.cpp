#include "kivo/application/event/ScriptScheduler.h"

#include <cstdlib>

#include "ks/util/LittleEndian.h"
#include "kivo/application/event/ScriptImage.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "kivo/application/event/ScriptMachine.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;

namespace {

constexpr u8 ChangeBit = 0x02;

// The list a record of level `level` lives in; a level outside the thread's levels has none.
bool LevelOk(const ScriptThread& t, int level) {
    return level >= 0 && level < t.levelCount;
}

void PushFree(ScriptThread& t, u8 i) {
    ScriptRequest& r = t.requests[i];
    r.next = t.freeHead;
    r.previous = ScriptNone;
    if (t.freeHead != ScriptNone) t.requests[t.freeHead].previous = i;
    t.freeHead = i;
}

void CheckPostedLevel(ScriptThread& t) {
    // Scripts signal every level they post to in selective mode; a post above that is fatal.
    if (t.signalledMask != 0 && ScriptCountLeadingZeros(t.postedMask) < ScriptCountLeadingZeros(t.signalledMask))
        std::exit(1);
}

void MarkPosted(ScriptThread& t, int level) {
    if (level >= 0 && level < 16) t.postedMask = static_cast<u16>(t.postedMask | (1u << level));
    CheckPostedLevel(t);
}

// A post from a role-1 thread that was not woken waits for the end of the pass.
int QueueForPoster(ScriptThread& target, ScriptThread& poster, const ScriptPost& r) {
    if (poster.role == 1 && poster.wakeCount == 0) return ScriptQueueRequest(target, r, 1);
    return ScriptPostAndSchedule(target, poster, r);
}

} // namespace

int ScriptCountLeadingZeros(u32 x) {
    if (static_cast<i32>(x) < 0) return 0;
    return x == 0 ? 32 : __builtin_clz(x);
}

u32 ScriptEntryCount(const ScriptGroup& group, const ScriptThread& t) {
    return loadLE32(group.image + t.entryTable);
}

i32 ScriptEntryOffset(const ScriptGroup& group, const ScriptThread& t, u32 e) {
    if (e >= ScriptEntryCount(group, t)) return 0;
    return static_cast<i32>(loadLE32(group.image + t.entryTable + 8 + 8 * e));
}

u32 ScriptThreadListTableCount(const ScriptGroup& group) {
    return loadLE32(group.image + loadLE32(group.image + ScriptImageLayout::ThreadLists));
}

u32 ScriptThreadListCount(const ScriptGroup& group, u32 list) {
    if (list >= ScriptThreadListTableCount(group)) return 0;
    const u8* table = group.image + loadLE32(group.image + ScriptImageLayout::ThreadLists);
    return loadLE32(group.image + loadLE32(table + 4 + 4 * list));
}

void ScriptThreadListItem(const ScriptGroup& group, u32 list, u32 i, u16* thread, u16* entry) {
    const u8* table = group.image + loadLE32(group.image + ScriptImageLayout::ThreadLists);
    const u8* items = group.image + loadLE32(table + 4 + 4 * list) + 4;
    *thread = loadLE16(items + 4 * i);
    *entry = loadLE16(items + 4 * i + 2);
}

bool ScriptHasEntryQueued(const ScriptThread& t, u32 entry) {
    for (int l = 0; l < t.levelCount; ++l) {
        if (((t.activeLevels >> l) & 1) == 0) continue;
        u8 i = t.levelHead[l];
        for (int walked = 0; i != ScriptNone && walked < t.poolSize + 2; ++walked) {
            if (t.requests[i].entry == entry && t.requests[i].state != 0) return true;
            i = t.requests[i].next;
        }
    }
    return false;
}

int ScriptQueueRequest(ScriptThread& t, const ScriptPost& r, u8 initialState) {
    const ScriptGroup* group = ScriptGetGroup(t.groupNumber);
    if (group == nullptr || group->image == nullptr || r.entry >= ScriptEntryCount(*group, t)) return ScriptRejected;
    if (t.freeHead == ScriptNone) return ScriptPoolFull;
    const u8 i = t.freeHead;
    ScriptRequest& q = t.requests[i];
    t.freeHead = q.next;
    if (t.freeHead != ScriptNone) t.requests[t.freeHead].previous = ScriptNone;
    q.state = 0;

    // A negative level has no list: it goes to level 0.
    int level = r.level < 0 ? 0 : r.level;
    if (level >= t.levelCount) level = t.levelCount - 1;
    const bool active = ((t.activeLevels >> level) & 1) != 0;

    bool duplicate = true;
    if (r.kind == 0) {
        duplicate = active;
    } else if (r.kind == 2) {
        duplicate = false;
    } else if (r.kind == 4) {
        duplicate = false;
        u8 k = active ? t.levelHead[level] : ScriptNone;
        for (int walked = 0; k != ScriptNone && walked < t.poolSize + 2; ++walked) {
            if (t.requests[k].entry == r.entry) duplicate = true;
            k = t.requests[k].next;
        }
    }

    auto fill = [&] {
        q.entry = r.entry;
        q.requester = r.requester;
        q.returnOffset = r.returnOffset;
        q.requesterLevel = r.requesterLevel;
        q.requesterGroup = r.requesterGroup;
        q.mode = r.mode;
        q.state = initialState;
        q.level = static_cast<i8>(level);
    };
    if (r.mode == 4) {
        fill();
        q.previous = ScriptNone;
        q.next = t.replyHead;
        if (t.replyHead != ScriptNone) t.requests[t.replyHead].previous = i;
        t.replyHead = i;
        return ScriptQueued;
    }
    if (duplicate) {
        PushFree(t, i);
        return ScriptRejected;
    }
    fill();
    q.next = ScriptNone;
    q.previous = t.levelTail[level];
    if (t.levelHead[level] == ScriptNone)
        t.levelHead[level] = i;
    else
        t.requests[t.levelTail[level]].next = i;
    t.levelTail[level] = i;
    t.changeFlags |= ChangeBit;
    t.activeLevels = static_cast<u16>(t.activeLevels | (1u << level));
    return ScriptQueued;
}

void ScriptReadyDeferred(ScriptThread& t) {
    for (int i = 0; i < t.poolSize; ++i)
        if (t.requests[i].state == 1) t.requests[i].state = 2;
}

int ScriptPostAndSchedule(ScriptThread& t, ScriptThread& poster, const ScriptPost& r) {
    const int result = ScriptQueueRequest(t, r, 2);
    if (&t == &poster || result != ScriptQueued) return result;
    if (t.changeFlags != 0) {
        ScriptReadyDeferred(t);
        if (t.changeFlags != 0) ScriptSelectRequest(t);
    }
    t.changeFlags >>= 1;
    return ScriptQueued;
}

void ScriptStartFrame(const ScriptGroup& group, ScriptThread& t, ScriptFrame& frame, u16 entry) {
    frame.pc = t.codeBase + static_cast<u32>(ScriptEntryOffset(group, t, entry));
    frame.target = 0;
    frame.result = 0;
    frame.value = 0;
    frame.state = 1;
    frame.phase = 0;
}

void ScriptPostReply(const ScriptRequest& q) {
    ScriptGroup* group = ScriptGetGroup(q.requesterGroup);
    ScriptThread* poster = group != nullptr ? group->Thread(q.requester) : nullptr;
    if (poster == nullptr) return; // the poster is gone: the reply is dropped
    ScriptPost reply{};
    reply.kind = 2;
    reply.mode = 4;
    reply.level = static_cast<i8>(q.requesterLevel);
    reply.entry = 0;
    reply.requester = 0x8000;
    reply.requesterGroup = q.requesterGroup;
    reply.returnOffset = q.returnOffset;
    ScriptQueueRequest(*poster, reply, 1);
}

void ScriptSelectRequest(ScriptThread& t) {
    if (t.changeFlags == 0) return;
    const ScriptGroup* group = ScriptGetGroup(t.groupNumber);
    for (int level = t.levelCount - 1; level >= 0; --level) {
        u8 i = t.levelHead[level];
        for (int walked = 0; i != ScriptNone && walked < t.poolSize + 2; ++walked) {
            ScriptRequest& q = t.requests[i];
            if (q.state == 1) {
                i = q.next;
                continue;
            }
            t.currentLevel = static_cast<i8>(level);
            if (q.state == 2 && group != nullptr) {
                ScriptStartFrame(*group, t, t.frames[level], q.entry);
                if (q.mode == 2) ScriptPostReply(q);
                q.state = 3;
            }
            t.stateFlags &= static_cast<u8>(~ScriptThreadIdle);
            t.currentRequest = i;
            return;
        }
    }
    t.stateFlags |= ScriptThreadIdle;
}

void ScriptSchedule(ScriptThread& t) {
    ScriptSelectRequest(t);
    t.changeFlags >>= 1;
}

void ScriptFinishRequest(ScriptThread& t, u8 i) {
    if (i == ScriptNone || i >= t.poolSize) return;
    ScriptRequest& q = t.requests[i];
    const bool reply = q.mode == 4;
    if (!reply && !LevelOk(t, q.level)) return;
    u8 k = reply ? t.replyHead : t.levelHead[q.level];
    int walked = 0;
    while (k != ScriptNone && k != i && walked++ < t.poolSize + 2)
        k = t.requests[k].next;
    if (k != i) return;

    q.state = 0;
    if (!reply) {
        if (q.requester != 0x8000 && q.mode == 3) ScriptPostReply(q);
        const int level = q.level;
        if (q.previous != ScriptNone)
            t.requests[q.previous].next = q.next;
        else
            t.levelHead[level] = q.next;
        if (q.next != ScriptNone)
            t.requests[q.next].previous = q.previous;
        else
            t.levelTail[level] = q.previous;
        if (t.levelHead[level] == ScriptNone) {
            const u16 keep = static_cast<u16>(~(1u << level));
            t.activeLevels &= keep;
            t.signalledMask &= keep;
            t.postedMask &= keep;
        }
    } else {
        if (q.previous != ScriptNone)
            t.requests[q.previous].next = q.next;
        else
            t.replyHead = q.next;
        if (q.next != ScriptNone) t.requests[q.next].previous = q.previous;
    }
    PushFree(t, i);
    t.changeFlags |= ChangeBit;
}

void ScriptCancelLevels(ScriptThread& t, int from, int mode) {
    if (from < 0) from = 0;
    int top = t.levelCount;
    if (mode == 3) {
        top = from + 1;
        mode = 0;
    } else if (mode == 4) {
        mode = 0;
    }
    if (top > t.levelCount) top = t.levelCount;
    for (int level = top - 1; level >= from; --level) {
        if (((t.activeLevels >> level) & 1) == 0) continue;
        u8 i = t.levelHead[level];
        for (int walked = 0; i != ScriptNone && walked < t.poolSize + 2; ++walked) {
            if (t.requests[i].state != 0) break;
            i = t.requests[i].next;
        }
        if (i == ScriptNone) continue;
        const u8 state = t.requests[i].state;
        if (mode == 0 || (mode == 1 && state != 3) || (mode == 2 && state != 1)) ScriptFinishRequest(t, i);
    }
}

int ScriptPostFromStack(ScriptGroup& group, ScriptThread& poster, ScriptFrame& frame, u32 pc, u8 kind, u8 mode) {
    ScriptValueStack& s = g_scriptValueStack;
    const i32 e = s.PopInt();
    const i32 r = s.PopInt();
    const i32 l = s.PopInt();
    if ((e & 0x8000) != 0 || (r & 0x8000) != 0) return 0;
    const u32 returnPc = pc + 1;
    frame.pc = returnPc;
    ScriptPost post{};
    post.kind = kind;
    post.mode = mode;
    post.level = static_cast<i8>(l);
    post.requesterLevel = static_cast<u8>(poster.currentLevel);
    post.entry = static_cast<u16>(e);
    post.requester = poster.index;
    post.requesterGroup = group.groupNumber;
    post.returnOffset = static_cast<i32>(returnPc - poster.codeBase);
    ScriptThread* target = ScriptFindThread(group, r);
    if (target == nullptr) return ScriptRejected;
    const int result = QueueForPoster(*target, poster, post);
    if (result == ScriptQueued) {
        MarkPosted(*target, post.level);
        return ScriptQueued;
    }
    // Undo the wake of a signal that went before this post.
    if (target->wakeCount != 0) --target->wakeCount;
    return result;
}

void ScriptPostToList(ScriptGroup& group, ScriptThread& poster, u16 list, bool signal) {
    const i32 l = g_scriptValueStack.PopInt();
    const u32 n = ScriptThreadListCount(group, list);
    for (u32 k = 0; k < n; ++k) {
        u16 index = 0, entry = 0;
        ScriptThreadListItem(group, list, k, &index, &entry);
        ScriptThread* t = group.Thread(index);
        if (t == nullptr || t->broadcastExclusion == 1) continue;
        ScriptPost post{};
        post.kind = 0;
        post.mode = 1;
        post.level = static_cast<i8>(l);
        post.entry = entry;
        post.requester = 0x8000;
        post.requesterGroup = group.groupNumber;
        if (QueueForPoster(*t, poster, post) != ScriptQueued) continue;
        ScriptGroup* owner = ScriptGetGroup(t->groupNumber);
        if (signal && owner != nullptr && (owner->flags & (ScriptGroupSelective | ScriptGroupSignalled)) != 0) {
            if (post.level >= 0 && post.level < 16)
                t->signalledMask = static_cast<u16>(t->signalledMask | (1u << post.level));
            ++t->wakeCount;
            owner->flags |= ScriptGroupSignalled;
        }
        if (t->wakeCount != 0) MarkPosted(*t, post.level);
    }
}

bool ScriptConsumeReply(ScriptThread& t, const ScriptFrame& frame) {
    const i32 offset = static_cast<i32>(frame.pc - t.codeBase);
    u8 i = t.replyHead;
    for (int walked = 0; i != ScriptNone && walked < t.poolSize + 2; ++walked) {
        const ScriptRequest& q = t.requests[i];
        if (q.returnOffset == offset && q.level == t.currentLevel) {
            ScriptFinishRequest(t, i);
            return true;
        }
        i = q.next;
    }
    return false;
}

void ScriptThreadRun(ScriptGroup& group, ScriptThread& t) {
    auto levelSet = [](const ScriptThread* w, u32 level) {
        return w != nullptr && level < 16 && ((w->activeLevels >> level) & 1) != 0;
    };
    // Each pass through the loop either returns or moves a waiting frame to state 1.
    for (int guard = 0; guard < 4; ++guard) {
        ScriptFrame& frame = t.CurrentFrame();
        switch (frame.state) {
        case 1:
        case 2:
            ScriptInterpreter(group, t, frame);
            return;
        case 3:
            if (frame.waitThread != nullptr && ScriptHasEntryQueued(*frame.waitThread, frame.waitEntry)) return;
            frame.state = 1;
            frame.waitEnded = 1;
            break;
        case 4:
            if (!ScriptConsumeReply(t, frame)) return;
            frame.state = 1;
            break;
        case 5:
        case 7: {
            const bool levelWait = frame.state == 7;
            if (frame.waitList >= 0) {
                const u32 n = ScriptThreadListCount(group, static_cast<u32>(frame.waitList));
                for (; frame.listPosition < n; ++frame.listPosition) {
                    u16 index = 0, entry = 0;
                    ScriptThreadListItem(group, static_cast<u32>(frame.waitList), frame.listPosition, &index, &entry);
                    const ScriptThread* listed = group.Thread(index);
                    const bool busy = levelWait ? levelSet(listed, frame.levelBit)
                                                : listed != nullptr && ScriptHasEntryQueued(*listed, entry);
                    if (busy) return;
                }
            }
            frame.state = 1;
            if (levelWait) frame.waitEnded = 1;
            break;
        }
        case 6:
            if (levelSet(frame.waitThread, frame.levelBit)) return;
            frame.state = 1;
            frame.waitEnded = 1;
            break;
        default:
            return;
        }
    }
}

} // namespace Kivo::Application
