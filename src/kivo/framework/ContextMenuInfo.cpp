#include "kivo/framework/ContextMenuInfo.h"

#include <cstring>

namespace Kivo::Framework {

void ContextMenuInfo::SetIconName(const char* name) {
    if (name == nullptr) {
        iconName[0] = '\0';
        return;
    }
    std::strncpy(iconName, name, IconNameCapacity - 1);
    iconName[IconNameCapacity - 1] = '\0';
}

namespace {

struct BattleCommandTable {
    ContextMenuInfo items[BattleCommandInfoCount];
    BattleCommandTable() {
        for (int i = 0; i < BattleCommandInfoCount; ++i) {
            ContextMenuInfo& r = items[i];
            r.kind = ContextMenuInfo::KindCommand;
            r.textId = static_cast<i16>(i);
            r.value = static_cast<u16>(i);
            r.enabled = 1;
            r.decideSound = 1;
        }
    }
};

} // namespace

const ContextMenuInfo* BattleCommandInfos() {
    static const BattleCommandTable table;
    return table.items;
}

} // namespace Kivo::Framework
