// Sound and music bank images of any content: the block check the game makes, registration
// with the bank manager, then a walk of every record view and sub-record accessor, the sound
// information requests, and the unload through the manager's tick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankFile.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/Memory.h"
#include "sonk/decode/HcaDecoder.h"
#include "sonk/track/TrackEventPlayer.h"

namespace {

// Walks stop after this many records of a table, so one input stays quick to run.
constexpr i32 kMaxWalk = 64;

i32 Cap(i32 n) {
    return n < kMaxWalk ? n : kMaxWalk;
}

void* FuzzAlloc(std::size_t size, i32) {
    return std::malloc(size);
}
void FuzzFree(void* p) {
    std::free(p);
}

volatile float g_sink;

float Record(const sonk::RecordView& r) {
    float s = r.Volume() + r.FloatP() + r.FloatQ() + r.FloatR();
    for (i32 t = -1; t < 6; ++t)
        s += static_cast<float>(r.MacroIndex(t));
    for (i32 k = -1; k < 5; ++k)
        s += static_cast<float>(r.SendBus(k)) + r.SendLevel(k);
    s += static_cast<float>(r.RecordId() + r.CategoryId() + r.ByteB() + r.ByteC() + r.ByteD() + r.ByteE() +
                            r.ChannelCode() + r.FlagX() + r.FlagY() + r.FlagZ());
    if (const char* n = r.Name()) s += static_cast<float>(std::strlen(n));
    return s;
}

float Sub(const sonk::DataRecord& r) {
    namespace sr = sonk::subrecord;
    float s = 0;
    for (i32 a = -1; a < 4; ++a) {
        for (i32 g = 0; g < 4; ++g)
            s += static_cast<float>(sr::GroupedEntry(r, g, a).U8(0));
        s += static_cast<float>(sr::FixedEntry16(r, a).U8(0) + sr::FixedEntry32(r, a).U8(0) +
                                sr::StridedEntry(r, a).U8(0) + sr::GappedEntry(r, a).U8(0) + sr::ChooseIndex(r, a, 50) +
                                sr::ChoiceEntry(r, a).U8(0) + sr::VersionedFixedEntry16(r, a).U8(0) +
                                sr::VersionedEntry32(r, a).U8(0) + sr::TableEntry(r, a).U8(0) +
                                sr::VersionedTableEntry(r, a).U8(0) + sr::RawTableOffset(r, a) % 7);
        const sr::ModulationEntry m = sr::GetModulationEntry(r, a);
        float span = 0;
        s += sr::CurveValue(m.entry, 0.5f, &span) + span + static_cast<float>(m.number);
    }
    s += static_cast<float>(sr::ModulationCount(r) + sr::Start(r).U8(0) + sr::VersionedByteA(r) +
                            sr::VersionedByteB(r) + sr::PaddedTableSize(r));
    s += sr::VersionedFloatA(r) + sr::VersionedFloatB(r) + sr::CurveValue(r, 2.0f);
    return s;
}

float Walk(const sonk::BankObject& bank) {
    float s = 0;
    const sonk::BankHeaderView h = bank.Header();
    if (const char* n = h.Name()) s += static_cast<float>(std::strlen(n));
    const sonk::SoundBankView sounds = bank.SoundBank();
    for (i32 i = -1; i <= Cap(sounds.sounds.Count()); ++i) {
        const sonk::SoundRecordView r = sounds.Sound(i);
        s += Record(r) + r.Float72() + r.Float92() + static_cast<float>(r.Value36() % 9 + r.Flag81Bit1());
        for (i32 e = -1; e <= Cap(r.EffectCount()); ++e) {
            const sonk::DataRecord entry = r.EffectEntry(e);
            s += static_cast<float>(entry.U8(1) + sonk::subrecord::EffectParameters(entry).U8(0));
        }
        s += Sub(r);
        // The sound object manager reads each record bounded to its own bytes before it builds
        // the record's sound type.
        const sonk::SoundRecordView bounded(sounds.sounds.BoundedRecord(i));
        if (bounded.KeepsItsPartsInside()) s += 1.0f;
        if (const char* n = bounded.SwitchParameterName()) s += static_cast<float>(std::strlen(n));
    }
    for (const sonk::DataChunk* c : {&sounds.sequences, &sounds.tracks, &sounds.materials})
        for (i32 i = 0; i < Cap(c->Count()); ++i)
            s += Sub(c->Record(static_cast<u32>(i)));
    // Track records as the track players read them: a material track names a material and a
    // bank, a sound track a sound of this bank (which may be the sound that plays it).
    for (i32 i = -1; i <= Cap(sounds.tracks.Count()); ++i) {
        const sonk::TrackRecordView t(sounds.tracks.BoundedRecord(i));
        s += static_cast<float>(t.Type() + t.EventListOffset() % 5 + t.BankId() % 3);
        if (t.Type() == 1) s += static_cast<float>(sounds.materials.Record(t.MaterialIndex()).U8(5));
        if (t.Type() == 2) s += static_cast<float>(sounds.SoundExists(t.MaterialIndex()));
        for (i32 e = -1; e <= Cap(t.EffectCount()); ++e)
            s += static_cast<float>(t.EffectEntry(e).U8(1));
    }
    const sonk::MusicBankView music = bank.MusicBank();
    for (i32 i = -1; i <= Cap(music.music.Count()); ++i) {
        const sonk::MusicRecordView m = music.Music(i);
        s += Record(m) + m.Value76();
        for (i32 g = -1; g < 7; ++g)
            for (i32 a = -1; a <= Cap(m.GroupCount(g)); ++a)
                s += Sub(m.GroupEntry(g, a));
    }
    for (i32 i = -1; i <= Cap(music.instruments.Count()); ++i)
        s += Record(music.Instrument(i)) + music.Instrument(i).Value24();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Registered as at engine start, so a codec-7 material's stream header is checked.
    static const bool hooked = (sonk::InstallMemoryHooks(&FuzzAlloc, &FuzzFree), sonk::RegisterHcaLibrary(), true);
    (void)hooked;
    if (!sonk::CheckBankImage(data, size)) return 0;
    // Banks are read in place from an aligned, writable block, as the game loads them.
    std::vector<u64> block((size + 7) / 8);
    std::memcpy(block.data(), data, size);
    if (sonk::CreateBankManager(4, 2) != 0) __builtin_trap();
    sonk::Handle handle = 0;
    if (sonk::LoadBankFromMemory(&handle, block.data(), nullptr, 0) == 0) {
        const sonk::BankObject* bank = sonk::GetBankManager()->FindByHandle(handle);
        if (bank == nullptr) __builtin_trap();
        float s = Walk(*bank);
        sonk::SoundInfo info{};
        for (i32 sel : {-1, 0, 1, 2, 5, sonk::kSelectByRecordId | 0, sonk::kSelectByRecordId | 1})
            if (sonk::GetBankSoundInfo(&handle, &info, sel) == 0) s += info.value1 + static_cast<float>(info.name[0]);
        sonk::Handle found = 0;
        sonk::FindBankById(&found, static_cast<u32>(bank->BankId()) << 16);
        g_sink = s;
        sonk::UnloadBank(&handle, true);
        sonk::GetBankManager()->Tick(0.01f);
        sonk::GetBankManager()->Tick(0.01f);
        if (sonk::GetBankManager()->BankCount() != 0) __builtin_trap();
    }
    sonk::ReleaseBankManager();
    return 0;
}
