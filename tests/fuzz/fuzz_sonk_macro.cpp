// Sound-macro command lists of any content, run for a sound among a few other playing objects:
// the walk, every filter and every action over recording objects and categories.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sonk/core/Memory.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/engine/EngineFakes.h"

namespace {

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}

void Release(void* p) {
    std::free(p);
}

struct Object : sonk_test::FakeSound {
    Object(sonk_test::Journal* j, const char* n, i32 type, f32 level) : FakeSound(j, n) {
        record[6] = static_cast<u8>(type);          // category
        record[8] = static_cast<u8>(level * 10.0f); // record id
        record[10] = 1;                             // start macro
        facts.type = type;
        facts.state = 2;
        facts.record = sonk::DataRecord(record, sizeof record);
        facts.volume = level;
        facts.distance = 1.0f - level;
        facts.pan[0] = level * 2.0f - 1.0f;
        facts.userValue = static_cast<u64>(level * 100.0f);
        facts.bar = static_cast<i16>(level * 8.0f);
    }
    bool GetMacroFacts(sonk::MacroFacts* out) const override {
        *out = facts;
        return true;
    }
    i32 SetMacroVolume(f32, f32) override { return 0; }
    sonk::MacroFacts facts;
    u8 record[96] = {19};
};

struct World : sonk_test::FakeObjects {
    void VisitObjects(sonk::ObjectManagerKind kind, sonk::ObjectVisitor& v) override {
        if (kind == sonk::kManagerSound) {
            v.Visit(&a);
            v.Visit(&b);
        } else {
            v.Visit(&m);
        }
    }
    Object a{&journal, "a", 1, 0.25f};
    Object b{&journal, "b", 1, 0.75f};
    Object m{&journal, "m", 3, 0.5f};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooks = (sonk::InstallMemoryHooks(&Allocate, &Release), true);
    (void)hooks;
    static World world;
    Object running(&world.journal, "r", 1, 0.5f);
    sonk::MacroCandidateList list;
    if (!list.Init(2)) return 0;
    sonk::MacroRun run;
    run.running = &running;
    run.candidates = &list;
    sonk::RunMacroCommands(&run, sonk::DataRecord(data, static_cast<u32>(size)));
    world.journal.Take();
    return 0;
}
