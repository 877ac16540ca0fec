#include "kivo/application/menu/CommandListItem.h"

#include <cstring>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuTextEntry.h"

namespace Kivo::Application {

void InitCommandListItem(CommandListItem* item) {
    if (item == nullptr) return;
    std::memset(static_cast<void*>(item), 0, sizeof *item);
    item->word14 = -1;
    item->flags = CommandListItem::ClearedFlags;
    item->state = CommandListItem::ClearedState;
    item->nameKind = item->helpKind = CommandListItem::TextKindLabel;
}

int BuildCommandListItems(CommandListItem out[], int count, const i32 in[][3]) {
    if (count <= 0 || out == nullptr || in == nullptr) return 0;
    for (int i = 0; i < count; ++i)
        InitCommandListItem(&out[i]);
    int filled = 0;
    for (; filled < count && in[filled][1] != -1; ++filled) {
        CommandListItem& item = out[filled];
        const i32 commandRow = in[filled][0];
        item.row = commandRow;
        MenuCommandRow command;
        if (GetMenuCommandRow(commandRow, command)) {
            const i32 textId = command.nameTextId;
            if (textId >= MenuTextIdLimit) {
                item.name = item.help = "";
                item.nameKind = item.helpKind = CommandListItem::TextKindLabel;
            } else if (IsMenuTextTableLoaded(textId)) {
                item.name = GetMenuText(textId, 0);
                item.help = GetMenuText(textId, 1);
                item.nameKind = item.helpKind = CommandListItem::TextKindLabel;
            }
            item.parameter = command.iconRow;
        }
        item.value = in[filled][1];
        item.extra = in[filled][2];
        item.state = CommandListItem::ClearedState;
    }
    return filled;
}

} // namespace Kivo::Application
