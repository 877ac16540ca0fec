// Game images. The masked reader reads any image to its end, inside its blocks, and never
// keeps a battle snapshot longer than the block that carried it. The program's entry record and
// item hooks are in, so block 5's entry record is read as the program reads it.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/SaveDataBase.h"
#include "ov/memory/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    static const bool hooks = [] {
        GameImageSerialisers s;
        InstallEntryAndItemSerialisers(s);
        SetGameImageSerialisers(s);
        return true;
    }();
    (void)hooks;
    Kivo::Framework::SaveDataBase image(0);
    void* copy = Ov::Memory::Allocate(size + 1, 16, Ov::Memory::MS_SAVELOAD, "fuzz", 0);
    if (copy == nullptr) return 0;
    if (size) std::memcpy(copy, data, size);
    image.Adopt(copy, size);
    const GameImageState state = GetGameImageState();
    (void)ReadGameImage(image, GameImageMask::LoadMask, state);
    BattleManager& m = g_battleManager;
    if (m.savedStateSize > size) std::abort();
    Ov::Memory::Free(m.savedState);
    m.savedState = nullptr;
    m.savedStateSize = 0;
    return 0;
}
