#include "kivo/application/save/GameStateDigest.h"

#include <cstdio>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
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

} // namespace

std::string GameStateDigest(bool withBattle) {
    std::vector<u8> state;
    u8 header[SaveLoad::SaveHeaderSize];
    SaveLoad::WriteSaveHeader(header, withBattle);
    state.insert(state.end(), header, header + SaveLoad::SaveHeaderSize);

    // An image of its own: the game's image may still be on its way to a save.
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    const GameImageState live = GetGameImageState();
    const u32 used = withBattle ? WriteGameImage(image, live) : WriteGameImageNoBattle(image, live);
    if (used == 0 || image.image == nullptr) return {};
    AppendWord(state, image.ImageVersion());
    for (u32 id = 0; id < ImageBlockIds; ++id) {
        const Kivo::Framework::SaveImage::Block b = Kivo::Framework::SaveImage::Find(image.image, used, id);
        if (b.payload == nullptr || b.length < 4) continue;
        AppendWord(state, id);
        AppendWord(state, b.length - 4);
        state.insert(state.end(), b.payload, b.payload + (b.length - 4));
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
