#pragma once
// The two name converters (unit name numbers, and the army names of menu texts 19051-19065)
// and the default army name.
#include "common/Types.h"
#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

struct ARMY_NAME_SHORT;

namespace name_detail {

class UnitNameConverter final : public NameConverter {
public:
    // The first unit name number (0 to the table's rows - 1) whose name equals the text.
    int ToId(const char* name) const override;
    const char* ToName(int id) const override;
};

class UnionNameConverter final : public NameConverter {
public:
    static constexpr int FirstId = 19051;
    static constexpr int LastId = 19065;
    int ToId(const char* name) const override;
    // The second label's text of the menu text entry; null when the entry has none.
    const char* ToName(int id) const override;
};

} // namespace name_detail

// The converters the start-up installs.
const name_detail::UnitNameConverter& UnitNames();
const name_detail::UnionNameConverter& UnionNames();

// Id 19051 with stamp 0; its text (at most 48 bytes) with the current language + 1 when the
// menu text has one.
void SetDefaultArmyName(ARMY_NAME_SHORT& name);

} // namespace Kivo::Application
