#include "kivo/application/newgame/NewGameRecords.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/save/GameImage.h"
#include "ov/util/TextEncoding.h"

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
        // The whole text may be used: the record's zero word ends a full-length name.
        std::memcpy(name.text, text, Ov::Utf8CutLength(text, sizeof name.text));
    }
    name.zero = 0;
    name.defaultNameId = textId;
    name.languageTag = language;
}

u8* CompanionDeities() {
    return GetGameImageState().armyPart->value7;
}

} // namespace Kivo::Application
