// Plays the sample tone bank's PCM16 material (440 Hz, mono) and then its Opus material (880 Hz,
// stereo) through the bank's "Tone" sound, its track and the "Effects" mix row, and ends: a
// headless check of material players end to end (with --audio-out FILE the mix lands there).
// Until the material tracks exist this program starts the material players the way they will
// and runs the managers' updates every 10 ms itself.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nn/host/HostOptions.h"
#include "support/SilentTrackOutput.h"
#include "support/SoundRun.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/track/TrackOutput.h"
#include "sonk/track/TrackPlayerManager.h"

namespace {

using test_support::SoundAllocate;
using test_support::SoundRelease;

// Steps are timed by the mix written so far: under load the wall clock runs ahead of the
// output, and the silences between the tones would shrink until the tones overlap.
test_support::RunClock* g_clock = nullptr;
int g_steps = 0;

void Step() {
    g_clock->At(0.01 * ++g_steps);
    sonk::GetSoundObjectManager()->UpdateAll(0.01f);
    sonk::GetSequencePlayerManager()->UpdateAll(0.01f);
    sonk::UpdateTrackPlayers(0.01f);
    sonk::UpdateMaterialPlayers(0.01f);
}

int Fail(const char* what) {
    std::fprintf(stderr, "sonk_material_run: %s\n", what);
    return 1;
}

// Plays material `index` to its end; false when it does not start or does not end in 5 s.
bool PlayMaterial(sonk::Handle track, sonk::Handle bank, u32 index) {
    sonk::MaterialStartRequest r;
    r.owner = track;
    r.bank = bank;
    r.loop = false;
    r.material = sonk::GetBankManager()->FindByHandle(bank)->SoundBank().materials.Record(index);
    sonk::Handle h = 0;
    if (sonk::CreateMaterialPlayer(&h, r) != 0) return false;
    sonk::MaterialPlayer* p = sonk::FindMaterialPlayer(h);
    if (p == nullptr || p->SetPan(0, 1, 0, 0, 0) != 0 || p->Play() != 0) return false;
    for (int i = 0; i < 500 && sonk::FindMaterialPlayer(h) != nullptr; ++i)
        Step();
    return sonk::FindMaterialPlayer(h) == nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = test_support::ParseSoundRunArguments(argc, argv, "sonk_material_run", "DATA_DIR"); code >= 0)
        return code;
    const std::string data = argv[1];
    const std::vector<char> config = test_support::ReadWholeFile(data + "/sound/sonk.config");
    std::vector<char> image = test_support::ReadWholeFile(data + "/sound/tone.sabf");
    if (config.empty()) return Fail("cannot read sound/sonk.config");
    if (image.empty()) return Fail("cannot read sound/tone.sabf");
    // The bank's records are read in place with 8-byte alignment.
    std::vector<u64> aligned((image.size() + 7) / 8);
    std::copy(image.begin(), image.end(), reinterpret_cast<char*>(aligned.data()));

    sonk::InstallMemoryHooks(&SoundAllocate, &SoundRelease);
    const sonk::ConfigView view(reinterpret_cast<const u8*>(config.data()), u32(config.size()));
    sonk::BusInitRecord init;
    init.voiceCount = 16;
    if (sonk::BusList::Create(view) != 0 || sonk::CreateBusManager() != 0 ||
        sonk::GetBusManager()->Setup(view, init) != 0)
        return Fail("the bus graph does not start");
    // The material players are started below; the track itself plays nothing.
    test_support::SilentTrackOutputs sides;
    i32 sounds = 8, players = 8;
    if (sonk::CreateBankManager(8, 1) != 0 || !sonk::InstallStandardObjectServices() ||
        sonk::SoundObjectManager::Initialize(&sounds) != 0 || sonk::SequencePlayerManager::Initialize(&players) != 0 ||
        sonk::TrackPlayerManager::Create(8, 8) != 0 || sonk::CreateMaterialPlayerManager(8) != 0)
        return Fail("the object managers do not start");
    sonk::GetTrackPlayerManager()->SetOutputFactory(&sides);

    int result = 0;
    test_support::RunClock clock;
    g_clock = &clock;
    sonk::Handle bank = 0, sound = 0;
    sonk::SoundRequest request;
    request.index = (1u << 30) | 2u; // the "Tone" sound, by id
    if (sonk::LoadBankFromMemory(&bank, aligned.data(), nullptr, 0) != 0) {
        result = Fail("the tone bank does not load");
    } else if ((request.bank = bank, sonk::GetSoundObjectManager()->CreateSound(&sound, request)) != 0 ||
               sonk::FindSoundObject(sound)->Play(0, 0.0f, 0.0f, 0.0f) != 0) {
        result = Fail("the tone sound does not play");
    } else {
        for (int i = 0; i < 3; ++i)
            Step();
        sonk::PlainSoundObject* s = sonk::FindSoundObject(sound);
        sonk::SequencePlayer* q =
            s != nullptr && s->sequenceCount > 0 ? sonk::FindSequencePlayer(s->sequenceHandles[0]) : nullptr;
        const sonk::Handle track = q != nullptr ? q->GetTrackHandle() : 0;
        // 0.2 s of silence, the PCM tone, 0.3 s of silence, the Opus tone, 0.3 s of silence.
        for (int i = 0; i < 20; ++i)
            Step();
        if (track == 0) {
            result = Fail("the tone sound started no track");
        } else if (!PlayMaterial(track, bank, 1)) {
            result = Fail("the PCM16 material did not play to its end");
        } else {
            for (int i = 0; i < 30; ++i)
                Step();
            if (!PlayMaterial(track, bank, 0)) result = Fail("the Opus material did not play to its end");
        }
        for (int i = 0; i < 30; ++i)
            Step();
    }
    sonk::DestroyMaterialPlayerManager();
    sonk::TrackPlayerManager::Destroy();
    sonk::SequencePlayerManager::Finalize();
    sonk::SoundObjectManager::Finalize();
    sonk::RemoveStandardObjectServices();
    sonk::ReleaseBankManager();
    sonk::GetBusManager()->Teardown();
    sonk::ReleaseBusManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
    return result;
}
