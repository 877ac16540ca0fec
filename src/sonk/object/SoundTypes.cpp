#include "sonk/object/SoundTypes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "sonk/object/SequenceLink.h"
#include "sonk/param/ConfigManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/sequence/SequenceRecordView.h"

namespace sonk {
namespace {

constexpr u8 kNoGroup = 0xFF;

// The chosen group is remembered in the record itself, shared by every instance of the sound.
void WriteLastGroup(const DataRecord& record, u8 value) {
    if (record.Has(1, 1)) const_cast<u8*>(record.Data())[1] = value;
}

// The sequence references of a sound grouped by the group id of each group's first reference.
class Groups {
public:
    explicit Groups(const PlainSoundObject& sound) : sound_(sound), count_(sound.record.U8(5)) {}

    i32 Count() const { return count_; }
    SequenceRecordView Sequence(i32 ref) const {
        return {SequenceRecordOf(sound_.bank, sound_.SequenceIndexOf(ref))};
    }
    u8 Weight(i32 ref) const { return Sequence(ref).GetWeight(); }
    u8 Group(i32 ref) const { return Sequence(ref).GetGroup(); }
    // The reference after the last one of the group headed by head.
    i32 End(i32 head) const {
        const u8 g = Group(head);
        i32 i = head + 1;
        while (i < count_ && Group(i) == g)
            ++i;
        return i;
    }
    template <typename F> void ForEachGroup(F&& f) const {
        for (i32 head = 0; head < count_; head = End(head))
            if (!f(head)) return;
    }

private:
    const PlainSoundObject& sound_;
    i32 count_;
};

void StartGroup(PlainSoundObject& sound, const Groups& groups, i32 head) {
    const i32 end = groups.End(head);
    for (i32 i = head; i < end; ++i)
        sound.AddSequence(sound.SequenceIndexOf(i));
}

void StartUnweightedGroups(PlainSoundObject& sound, const Groups& groups) {
    groups.ForEachGroup([&](i32 head) {
        if (groups.Weight(head) == 0) StartGroup(sound, groups, head);
        return true;
    });
}

// The group ids of the sound's live sequence players that play weighted records.
struct PlayingGroups {
    bool has[256] = {};
    i32 count = 0;
};

PlayingGroups FindPlayingGroups(const PlainSoundObject& sound) {
    PlayingGroups p;
    SequenceFactory* f = GetSequenceFactory();
    if (f == nullptr) return p;
    for (i32 i = 0; i < sound.sequenceCount; ++i) {
        SequenceTarget* t = f->Find(sound.sequenceHandles[i]);
        if (t == nullptr) continue;
        const SequenceRecordView v{t->PlayedRecord()};
        if (v.GetWeight() == 0) continue;
        if (!p.has[v.GetGroup()]) ++p.count;
        p.has[v.GetGroup()] = true;
    }
    return p;
}

// The weighted choice; interval sounds also refuse a group that plays already.
void ChooseRandomGroup(PlainSoundObject& sound, bool interval) {
    const Groups groups(sound);
    const i32 r = std::rand() % 101;
    i32 sum = 0;
    i32 chosen = -1;
    groups.ForEachGroup([&](i32 head) {
        const u8 w = groups.Weight(head);
        sum += w;
        if (w > 0 && r <= sum) {
            chosen = head;
            return false;
        }
        return true;
    });
    if (chosen < 0) {
        WriteLastGroup(sound.record, kNoGroup);
        return;
    }
    const u8 last = sound.record.U8(1);
    PlayingGroups playing;
    if (interval) playing = FindPlayingGroups(sound);
    const bool repeat = chosen == last;
    const bool replace = interval ? repeat || playing.has[groups.Group(chosen)]
                                  : repeat && (sound.record.U8(25) & 0x20) == 0;
    if (replace) {
        i32 replacement = -1;
        for (i32 i = 0; i < groups.Count(); ++i) {
            if (i == chosen) continue;
            const u8 w = groups.Weight(i);
            if (w == 0) continue;
            if (interval && playing.has[groups.Group(i)]) continue;
            if (replacement < 0 || w > groups.Weight(replacement)) {
                replacement = i;
                const u8 g = groups.Group(i);
                while (i + 1 < groups.Count() && groups.Group(i + 1) == g)
                    ++i;
            }
        }
        if (replacement < 0) {
            WriteLastGroup(sound.record, kNoGroup);
            return;
        }
        chosen = replacement;
    }
    WriteLastGroup(sound.record, static_cast<u8>(chosen));
    StartGroup(sound, groups, chosen);
}

} // namespace

i32 RandomSound::StartSequences() {
    const Groups groups(*this);
    StartUnweightedGroups(*this, groups);
    ChooseRandomGroup(*this, false);
    return 0;
}

i32 SequentialSound::StartSequences() {
    const Groups groups(*this);
    i32 n = 0;
    groups.ForEachGroup([&](i32 head) {
        if (groups.Weight(head) != 0)
            StartGroup(*this, groups, head);
        else
            ++n;
        return true;
    });
    if (n == 0) return 0;
    i32 k = record.U8(1);
    if (k >= n) k = 0;
    i32 ordinal = 0;
    groups.ForEachGroup([&](i32 head) {
        if (groups.Weight(head) != 0) return true;
        if (ordinal++ != k) return true;
        StartGroup(*this, groups, head);
        return false;
    });
    WriteLastGroup(record, static_cast<u8>((k + 1) % n));
    return 0;
}

void IntervalSound::DrawInterval() {
    const u32 minimum = record.U32(16);
    u32 maximum = record.U32(20);
    // A range written backwards is its minimum.
    if (maximum < minimum) maximum = minimum;
    const u64 span = static_cast<u64>(maximum) - minimum + 1u;
    intervalTimer = static_cast<f32>(static_cast<u64>(std::rand()) % span + minimum) * 0.001f;
}

i32 IntervalSound::Init(const SoundCreateParams& params) {
    record = params.record;
    DrawInterval();
    return PlainSoundObject::Init(params);
}

i32 IntervalSound::StartSequences() {
    const Groups groups(*this);
    StartUnweightedGroups(*this, groups);
    ChooseRandomGroup(*this, true);
    return 0;
}

i32 IntervalSound::Update(f32 dt) {
    if (GetStatus(this) == 2) {
        if (FindPlayingGroups(*this).count < record.U8(24)) {
            intervalTimer -= dt;
            if (intervalTimer <= 0.0f) {
                ChooseRandomGroup(*this, true);
                DrawInterval();
            }
        }
    }
    return PlainSoundObject::Update(dt);
}

i32 ParameterSwitchSound::StartSequences() {
    const f32 x = SoundGameParameter(*this);
    const i32 count = record.U8(5);
    for (i32 i = 0; i < count; ++i) {
        const SequenceRecordView v{SequenceRecordOf(bank, SequenceIndexOf(i))};
        if (v.RangeStart() <= x && x < v.RangeEnd()) AddSequence(SequenceIndexOf(i));
    }
    return 0;
}

i32 PlaceholderSound::Init(const SoundCreateParams& params) {
    SoundCreateParams p = params;
    p.record = DataRecord();
    const i32 r = PlainSoundObject::Init(p);
    requestedSound = static_cast<i32>(params.index);
    return r;
}

PlainSoundObject* ConstructSoundOfType(void* block, u8 type) {
    switch (type) {
    case 1:
        return new (block) PlainSoundObject;
    case 2:
        return new (block) RandomSound;
    case 3:
        return new (block) SequentialSound;
    case 4:
        return new (block) IntervalSound;
    case 5:
        return new (block) ParameterSwitchSound;
    default:
        return nullptr;
    }
}

PlaceholderSound* ConstructPlaceholder(void* block) {
    return new (block) PlaceholderSound;
}

f32 SoundGameParameter(const PlainSoundObject& sound) {
    if (sound.IsPlaceholder()) return sound.gameParameterDefault;
    const char* name = SoundRecordView(sound.record).SwitchParameterName();
    if (name == nullptr || std::strcmp(name, "default") == 0) return sound.gameParameterDefault;
    if (std::strcmp(name, "distance") == 0) return sound.distance;
    f32 value = 0.0f;
    return GetParameter(&value, name) >= 0 ? value : 0.0f;
}

} // namespace sonk
