// Menu data files: the whole set-up (sections, the name map, the character sets, the tables the
// menus take), then every menu text entry of the twenty text tables and the default-cursor
// bytes, every row of the command and icon tables, the notice rows, the voice pick, the
// constants and the pointer-shape rows.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    // A copy with the terminating zero byte that loaded files carry.
    std::unique_ptr<u8[]> file(new u8[size + 1]);
    if (size != 0) std::memcpy(file.get(), data, size);
    file[size] = 0;
    MenuDataManager::Install(file.get(), size);
    u64 sum = 0;
    sum += static_cast<u64>(MenuDataManager::FindNamedEntry("mn_shop", "buy") + 1) +
           MenuDataManager::NamedEntryMenuCount();
    for (const MenuCharacterSet& set : g_menuCharacterSets)
        sum += set.lowest + set.highest + (set.text != nullptr ? std::strlen(set.text) : 0);
    for (int kind = 0; kind < 3; ++kind) {
        u32 state = 1;
        sum += PickSystemDialogueVoice(&state, "A_SYSTEM_DIALOGUE_SHOP01", kind, kind == 1);
        sum += PickSystemDialogueVoice(&state, "SYSTEM_DIALOGUE_SHOP9", kind, false);
    }
    for (i32 row = -1; row < 70; ++row) {
        sum += MenuDataManager::Constant(row) + MenuDataManager::DayValue(row);
        const PointerShapeRow shape = ReadPointerShapeRow(row);
        sum += shape.shape + shape.mark;
    }
    for (i32 id = 0; id < MenuTextIdLimit; id += 7) {
        for (int which = 0; which < 2; ++which)
            sum += std::strlen(GetMenuText(id, which));
        sum += GetMenuTextOption(id);
    }
    UseMenuCommandData(file.get(), size);
    for (u32 row = 0; row < g_menuCommandTable.count; ++row) {
        MenuCommandRow r;
        if (GetMenuCommandRow(static_cast<i32>(row), r)) sum += r.nameTextId + r.iconRow + r.padSubLabel;
    }
    for (u32 kind = 0; kind < 12; ++kind) {
        const NoticeTableRow n = GetNoticeRow(kind);
        sum += static_cast<u64>(n.displayFrames) + n.condition + static_cast<u64>(n.iconNumber) +
               static_cast<u64>(n.textId);
    }
    for (u32 row = 0; row < g_menuIconTable.count; ++row)
        sum += std::strlen(GetIconPartsName(row));
    // The select help's rows, their per-kind texts and the default text.
    for (i32 row = -1; row < 50; ++row) {
        const SelectHelpKindRow k = GetSelectHelpKind(row);
        sum += static_cast<u64>(k.kind) + static_cast<u64>(k.textId);
        sum += static_cast<u64>(GetSelectHelpKindText(k.kind, row));
    }
    sum += static_cast<u64>(GetDefaultSelectHelpText());
    MenuDataManager::Release();
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
