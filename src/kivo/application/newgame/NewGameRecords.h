#pragma once
// The game records a new game writes: the birthday in the progress record, the union name
// in the army and the army's companion deity table.
#include "common/Types.h"
#include "kivo/application/data/GAME_DATE.h"

namespace Kivo::Application {

struct ARMY;

// The birthday as the progress record keeps it: its first date field (day count, year, game
// month, game day), which the game image saves with the record.
void StoreBirthday(const GAME_DATE& date);
GAME_DATE GetStoredBirthday();
// Byte 6 (the 0-based game month) and byte 7 (the 0-based game day) of a date.
inline u8 GetBirthdayRecordByte6(const GAME_DATE& date) {
    return date.month;
}
inline u8 GetBirthdayRecordByte7(const GAME_DATE& date) {
    return date.day;
}

// The union name record: the text cut to fit (never inside a character), its text id and the
// language byte; a null text leaves the name empty.
void SetUnionNameRecord(ARMY& army, const char* text, u16 textId, u8 language);

// The seven companion deity bytes (entry 0 the hero's, 1-6 the story companions'; 0 unset),
// saved with the army.
inline constexpr int CompanionDeityEntries = 7;
u8* CompanionDeities();

} // namespace Kivo::Application
