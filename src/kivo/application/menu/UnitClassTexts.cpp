#include "kivo/application/menu/UnitClassTexts.h"

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {
// The class row names two rows of the class-text table: its name variants and its description.
constexpr u32 DescriptionRowWord = 180, FirstLabel = 8, StyleByte = 196;

// A text label of the game data as the current language shows it.
const char* Resolve(const char* label) {
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label) : label;
}
} // namespace

const char* GetUnitClassName(const UNIT_PARAM* unit) {
    if (unit == nullptr) return "";
    const char* text = Resolve(g_battleDataManager.GetRowText(unit->classId, GetUnitClassValue(*unit)));
    return text != nullptr ? text : "";
}

const char* GetClassLabel(int classId, int index) {
    const char* text = Resolve(g_battleDataManager.GetRowText(classId, index));
    return text != nullptr ? text : "";
}

int GetClassStyleIndex(int classId, bool alternative) {
    const u8 style = g_battleDataManager.classTable().RowOrFirst(classId).U8(StyleByte);
    return style == 1 || (style != 2 && alternative) ? classId + 256 : classId;
}

const char* UNIT::GetEquippedAbilityText(const BATTLE_DATA_MANAGER& tables, int classId) {
    const u16 descriptionRow = tables.classTable().RowOrFirst(classId).U16(DescriptionRowWord);
    if (descriptionRow == 0) return nullptr;
    const char* text = tables.Table(GameDataWord::classTextTable).RowOrFirst(descriptionRow).Label(FirstLabel);
    return text != nullptr && text[0] != '\0' ? Resolve(text) : nullptr;
}

} // namespace Kivo::Application
