#include "kivo/application/newgame/ChrMakeRules.h"

#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application::Title {

namespace {

constexpr u32 CardTableWord = 8;
constexpr u32 HeroTableWord = 28;

struct RawTable {
    u64 first = 0;
    u32 count = 0;
    u32 stride = 0;
};

// The sub-table whose header offset is at `word`; false when the header lies outside.
bool TableAt(const u8* data, u64 size, u32 word, RawTable& t) {
    if (data == nullptr || size < word + 4ull) return false;
    const u64 at = ks::util::loadLE32(data + word);
    if (at == 0 || at + 16 > size) return false;
    t.count = ks::util::loadLE32(data + at);
    t.first = at + static_cast<u64>(static_cast<i32>(ks::util::loadLE32(data + at + 8)));
    t.stride = ks::util::loadLE32(data + at + 12);
    return true;
}

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = "title data " + std::to_string(TitleDataFile) + "/0: " + why;
    return false;
}

} // namespace

u32 NextCreationRandom(u32& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

i32 DrawCard(u32& state, i32 draws[CardDraws], int k) {
    i32 d = static_cast<i32>(NextCreationRandom(state) % 22) * 2;
    for (bool taken = true; taken;) {
        taken = false;
        for (int i = 0; i < CardDraws; ++i)
            if (draws[i] >= 0 && (draws[i] & ~1) == d) taken = true;
        if (taken) d = (d + 2) % 44;
    }
    if (k >= 0 && k < CardDraws) draws[k] = d;
    return d;
}

bool ReadCreationTables(const u8* data, u64 size, CreationTables& out, std::string* error) {
    out = {};
    RawTable cards;
    if (!TableAt(data, size, CardTableWord, cards)) return Fail(error, "no card table");
    if (cards.count < CardRows)
        return Fail(error, "the card table has " + std::to_string(cards.count) + " rows, " + std::to_string(CardRows) +
                               " needed");
    if (cards.stride < CardRowBytes)
        return Fail(error, "card row 0 is " + std::to_string(cards.stride) + " bytes, " + std::to_string(CardRowBytes) +
                               " needed");
    if (cards.first > size || static_cast<u64>(CardRows) * cards.stride > size - cards.first)
        return Fail(error, "card row " +
                               std::to_string((size > cards.first ? (size - cards.first) / cards.stride : 0)) +
                               " lies outside the file");
    RawTable heroes;
    if (!TableAt(data, size, HeroTableWord, heroes) || heroes.stride < 4 || heroes.first > size)
        return Fail(error, "no hero table");
    for (u32 i = 0; i < heroes.count; ++i) {
        const u64 at = heroes.first + static_cast<u64>(i) * heroes.stride;
        if (at + heroes.stride > size) break;
        if (static_cast<i16>(ks::util::loadLE16(data + at + 2)) == 1) {
            out.hero = data + at;
            out.heroBytes = heroes.stride;
            break;
        }
    }
    if (out.hero == nullptr)
        return Fail(error, "the hero table (" + std::to_string(heroes.count) + " rows) has no hero row");
    out.cards = data + cards.first;
    out.cardStride = cards.stride;
    return true;
}

void ApplyCardStats(UNIT_PARAM& hero, const u8* cardRow, int answer) {
    if (cardRow == nullptr || answer < 0 || answer > 2) return;
    i32 bonus[UnitStatCount];
    for (u32 i = 0; i < UnitStatCount; ++i)
        bonus[i] = cardRow[CardStatByte + static_cast<u32>(answer) + 3 * i];
    AddStatBonusRecord(hero, bonus);
}

void FillCompanionDeities(u32& state, const CreationTables& tables, const i32 draws[CardDraws],
                          const u8 answers[CardDraws], u8 entries[7]) {
    for (u32 k = 0; k < 6; ++k) {
        const u32 s = NextCreationRandom(state) % CardDraws;
        const u8* row = tables.CardRow(draws[s]);
        const u8 answer = answers[s] <= 2 ? answers[s] : 0;
        const u8 v = row != nullptr ? row[CardDeityByte + 3 * k + answer] : 0;
        entries[k + 1] = v == 0 ? 1 : v > 8 ? 8 : v;
    }
}

} // namespace Kivo::Application::Title
