#include "kivo/application/save/GameStateDigest.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/framework/SaveDataBase.h"
#include "ks/util/LittleEndian.h"
#include "ks/util/MD5.h"

namespace Kivo::Application {

namespace {

constexpr u32 ImageBlockIds = ArmyExtensionBlock + 1;

void AppendWord(std::vector<u8>& out, u32 v) {
    u8 bytes[4];
    ks::util::storeLE32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// A load empties the army's second name and hands the story's step to the event flow (the step
// id, the stage number and the map parameter are written again when the step starts); the play
// time counts on from it. The digest takes the state as a load leaves it.
void AsALoadLeavesIt(ARMY& army, GAME_PROGRESS_RECORD& progress) {
    EmptySecondName(army);
    std::memset(reinterpret_cast<u8*>(&progress) + ProgressPlayFramesAt, 0, 8);
}

void AsALoadLeavesIt(GAME_FLAG_WORK& work) {
    u8* bytes = reinterpret_cast<u8*>(&work);
    std::memset(bytes + StoryField::StepId, 0, 2);
    std::memset(bytes + StoryField::StageNumber, 0, 2);
    bytes[StoryField::MapParameter] = 0;
}

} // namespace

std::string GameStateDigest(bool withBattle) {
    std::vector<u8> state;
    u8 header[SaveLoad::SaveHeaderSize];
    SaveLoad::WriteSaveHeader(header, withBattle);
    state.insert(state.end(), header, header + SaveLoad::SaveHeaderSize);

    // An image of its own over copies: the game's image may still be on its way to a save, and
    // the live state stays as it is.
    GameImageState live = GetGameImageState();
    const auto army = std::make_unique<ARMY>(*live.army);
    const auto progress = std::make_unique<GAME_PROGRESS_RECORD>(*live.progress);
    AsALoadLeavesIt(*army, *progress);
    live.army = army.get();
    live.progress = progress.get();
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    const u32 used = withBattle ? WriteGameImage(image, live) : WriteGameImageNoBattle(image, live);
    if (used == 0 || image.image == nullptr) return {};
    // Block 1 is the flag work's record, copied once the writer has brought it up to date.
    const auto work = std::make_unique<GAME_FLAG_WORK>(g_gameFlagWork);
    AsALoadLeavesIt(*work);
    std::vector<u8> workRecord(GAME_FLAG_WORK::StreamSize);
    SaveWriteStream workOut(workRecord.data(), workRecord.size());
    work->Write(GameImageVersions::Current, workOut);

    AppendWord(state, image.ImageVersion());
    for (u32 id = 0; id < ImageBlockIds; ++id) {
        const Kivo::Framework::SaveImage::Block b = Kivo::Framework::SaveImage::Find(image.image, used, id);
        if (b.payload == nullptr || b.length < 4) continue;
        const u32 length = b.length - 4;
        const u8* payload = id == 1 && length == workRecord.size() && !workOut.failed ? workRecord.data() : b.payload;
        AppendWord(state, id);
        AppendWord(state, length);
        state.insert(state.end(), payload, payload + length);
    }
    unsigned char digest[16];
    ks::util::calcMD5(digest, state.data(), state.size());
    std::string hex;
    char two[3];
    for (unsigned char d : digest) {
        std::snprintf(two, sizeof two, "%02x", d);
        hex += two;
    }
    return hex;
}

namespace {

bool g_digestAsked = false;

} // namespace

void SetGameStateDigestAsked(bool asked) {
    g_digestAsked = asked;
}

void PrintGameStateDigestIfAsked() {
    if (!g_digestAsked) return;
    const std::string hex = GameStateDigest(g_battleManager.setUp != 0);
    if (hex.empty())
        std::printf("kivo: game state digest unavailable (no room for the game image)\n");
    else
        std::printf("kivo: game state digest %s\n", hex.c_str());
    std::fflush(stdout);
}

void PrintSavedGameStateDigestIfAsked(int slot, bool withBattle) {
    if (!g_digestAsked) return;
    const std::string hex = GameStateDigest(withBattle);
    if (hex.empty()) return;
    std::printf("kivo: game state digest %s (saved into slot %d)\n", hex.c_str(), slot);
    std::fflush(stdout);
}

} // namespace Kivo::Application
