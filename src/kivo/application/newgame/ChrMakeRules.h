#pragma once
// The rules of character creation that stand apart from its frame-timed sequence: the card
// draws with the game's generator, the title data's card and hero tables checked before a
// new game starts, the card bonuses added to the hero and the companion deities picked from
// the answers.
#include <string>

#include "common/Types.h"

namespace Kivo::Application {
struct UNIT_PARAM;
}

namespace Kivo::Application::Title {

inline constexpr int CardDraws = 5;
inline constexpr u32 CardRows = 44;      // two rows a card, 22 cards
inline constexpr u32 CardRowBytes = 57;  // the last companion byte of answer 2 is byte 56
inline constexpr u32 CardStatByte = 9;   // + answer + 3i, i = 0-9
inline constexpr u32 CardDeityByte = 39; // + answer + 3k, k = 0-5
inline constexpr u16 TitleDataFile = 2500;

// state = state * 214013 + 2531011; the value is bits 16-30.
u32 NextCreationRandom(u32& state);
// Draw k (0-4): an even card code 0-42 none of the other draws holds (bit 0 ignored); a taken
// card moves on by one card, from card 21 to card 0. Unset draws are -1.
i32 DrawCard(u32& state, i32 draws[CardDraws], int k);

// The card rows and the hero's base row of the title data, bounds-checked.
struct CreationTables {
    const u8* cards = nullptr;
    u32 cardStride = 0;
    const u8* hero = nullptr;
    u32 heroBytes = 0;
    const u8* CardRow(i32 code) const {
        return code >= 0 && static_cast<u32>(code) < CardRows ? cards + static_cast<u64>(code) * cardStride : nullptr;
    }
};
// False, with the reason in *error naming file 2500 and the row, when the card table has
// fewer than 44 rows, rows shorter than 57 bytes or lies outside the file, or when the hero
// table has no hero row (16-bit value 1 at byte 2).
bool ReadCreationTables(const u8* data, u64 size, CreationTables& out, std::string* error);

// The ten stat bonuses of an answer, added to the hero as whole points (x 10 in the stat
// record; stat 0 saturating at INT32_MAX, the others at 65535).
void ApplyCardStats(UNIT_PARAM& hero, const u8* cardRow, int answer);

// Companion deity entries 1-6 in order: a random answered card each, its deity byte of that
// answer, clamped to 1-8 (0 gives 1). Entry 0, the hero's, is left alone.
void FillCompanionDeities(u32& state, const CreationTables& tables, const i32 draws[CardDraws],
                          const u8 answers[CardDraws], u8 entries[7]);

} // namespace Kivo::Application::Title
