// Event data packs: the input is served as the common, a chapter or a stage file (the first
// byte picks which); the loaded data is then looked up by stage block kinds and text ids, and a
// stage's step resources are selected, which loads the banks its bank list names. A chapter is
// loaded over a sound one already in place: a damaged chapter with none in place ends the
// program, which would end the run.
#include "FuzzSupport.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StepState.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/EventDataPackWriter.h"

using namespace Kivo::Application;

namespace {

fuzz::Input g_file{nullptr, 0};

bool Serve(const Kivo::Platform::GameFileRequest&, Kivo::Platform::GameFileAllocate allocate,
           Kivo::Platform::GameFileReceive receive, void* user) {
    void* at = allocate(g_file.size, user);
    if (at == nullptr) return false;
    if (g_file.size) std::memcpy(at, g_file.data, g_file.size);
    receive(at, g_file.size, user);
    return true;
}

// The sound layer reads a bank to the size its header gives.
i32 LoadBank(const void* image) {
    const auto* b = static_cast<const u8*>(image);
    const u32 total = u32(b[12]) | u32(b[13]) << 8 | u32(b[14]) << 16 | u32(b[15]) << 24;
    (void)*static_cast<const volatile u8*>(b + total - 1);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    Kivo::Platform::SetGameFileReader(Serve);
    fuzz::Input in{data, size};
    const u8 which = in.byte() % 3;
    const u16 id = static_cast<u16>(in.byte());
    g_file = in;
    EventDataManager& m = g_eventDataManager;
    if (which == 0) {
        m.LoadCommonData();
        for (int slot = 0; slot < CommonEventBlockCount; ++slot)
            (void)m.CommonTable(slot).Count();
    } else if (which == 1) {
        static const kivo::tools::Bytes inPlace =
            kivo::tools::taggedEventDataPack({{6, kivo::tools::eventTextTable({{1, 0, 0, "IN_PLACE", 0}})}});
        g_file = {inPlace.data(), inPlace.size()};
        m.LoadChapter(2, false);
        if (!m.IsChapterLoaded()) std::abort();
        g_file = in;
        m.LoadChapter(1, false);
        i16 labels0[256], labels1[256];
        for (u16 t : {u16(0), u16(1), u16(2), id, u16(id * 31)}) {
            const char* text = m.GetText(t, false, labels0, labels1);
            if (text) (void)std::strlen(text);
            text = m.GetText(t, true, nullptr, nullptr);
            if (text) (void)std::strlen(text);
            (void)m.GetTextValue(t, true);
        }
    } else {
        EVENT_PROGRESS_DATA r{};
        r.stageNumber = 1;
        r.stageBlockId = id;
        m.LoadStage(&r, 1, false);
        for (int kind = 0; kind <= 9; ++kind) {
            i32 blockSize = 0;
            const auto* b = static_cast<const u8*>(m.GetStageBlock(kind, id, &blockSize));
            if (b && blockSize > 0) (void)*static_cast<const volatile u8*>(b + blockSize - 1);
        }
        EventSlotServices sound;
        sound.playSe = [](i32, i32) { return -1; };
        sound.isHandlePlaying = [](i32) { return false; };
        sound.loadBank = LoadBank;
        sound.isBankUnloaded = [](i32) { return true; };
        sound.unloadBank = [](i32) { return true; };
        sound.stopBankSounds = [](i32, f32) {};
        SetEventSlotServices(sound);
        SelectStepResources(id);
        (void)PlayEventSound(0, 0, false, false);
    }
    m.Release();
    SetEventSlotServices({});
    SetEventSoundList(nullptr, 0);
    ResetEventSoundTable();
    Kivo::Platform::SetGameFileReader(nullptr);
    return 0;
}
