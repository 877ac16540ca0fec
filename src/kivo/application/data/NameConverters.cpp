#include "kivo/application/data/NameConverters.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "ov/util/TextEncoding.h"

namespace Kivo::Application {

namespace name_detail {

int UnitNameConverter::ToId(const char* name) const {
    if (name == nullptr) return 0;
    const i32 rows = g_battleDataManager.Table(GameDataWord::unitNameTable).Count();
    for (i32 id = 0; id < rows; ++id) {
        const char* text = BATTLE_DATA_MANAGER::GetUnitName(id);
        if (text != nullptr && std::strcmp(text, name) == 0) return id;
    }
    return 0;
}

const char* UnitNameConverter::ToName(int id) const {
    return BATTLE_DATA_MANAGER::GetUnitName(id);
}

int UnionNameConverter::ToId(const char* name) const {
    if (name == nullptr) return 0;
    for (int id = FirstId; id <= LastId; ++id) {
        const char* text = ToName(id);
        if (text != nullptr && std::strcmp(text, name) == 0) return id;
    }
    return 0;
}

const char* UnionNameConverter::ToName(int id) const {
    const MenuTextLabels entry = FindMenuTextEntry(id);
    // A row without a second label has no name (the label reads empty).
    if (entry.second == nullptr || entry.second[0] == '\0') return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(entry.second) : entry.second;
}

} // namespace name_detail

const name_detail::UnitNameConverter& UnitNames() {
    static const name_detail::UnitNameConverter converter;
    return converter;
}

const name_detail::UnionNameConverter& UnionNames() {
    static const name_detail::UnionNameConverter converter;
    return converter;
}

void SetDefaultArmyName(ARMY_NAME_SHORT& name) {
    std::memset(&name, 0, sizeof name);
    name.defaultNameId = name_detail::UnionNameConverter::FirstId;
    const char* text = UnionNames().ToName(name_detail::UnionNameConverter::FirstId);
    if (text == nullptr) return;
    std::memcpy(name.text, text, Ov::Utf8CutLength(text, sizeof name.text));
    name.languageTag = static_cast<u8>(GetLanguage() + 1);
}

} // namespace Kivo::Application
