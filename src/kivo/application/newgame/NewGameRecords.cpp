#include "kivo/application/newgame/NewGameRecords.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/save/GameImage.h"

namespace Kivo::Application {

void StoreBirthday(const GAME_DATE& birthday) {
    // Only the month and day change: the record keeps its year and its day count follows.
    GAME_DATE date = GetStoredBirthday();
    GAME_DATE::SetMonth(&date, birthday.month);
    GAME_DATE::SetDay(&date, birthday.day);
    SetProgressDate(date);
}

GAME_DATE GetStoredBirthday() { return GetProgressDate(); }

void SetUnionNameRecord(ARMY& army, const char* text, u16 textId, u8 language) {
    ARMY_NAME_SHORT& name = army.firstName;
    std::memset(name.text, 0, sizeof name.text);
    if (text != nullptr) {
        size_t n = std::strlen(text);
        // The whole text may be used: the record's zero word ends a full-length name.
        if (n > sizeof name.text) {
            n = sizeof name.text;
            // Not inside a UTF-8 sequence.
            while (n > 0 && (static_cast<u8>(text[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(name.text, text, n);
    }
    name.zero = 0;
    name.defaultNameId = textId;
    name.languageTag = language;
}

u8* CompanionDeities() {
    return GetGameImageState().armyPart->value7;
}

} // namespace Kivo::Application
