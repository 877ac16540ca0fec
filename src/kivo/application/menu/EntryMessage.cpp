#include "kivo/application/menu/EntryMessage.h"

#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/platform/FormatText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

char g_entryMessageText[512];
constexpr int EntryMessageBlockWord = 14;
constexpr i32 ConfirmAnswered = 9, ConfirmClosed = 12;

} // namespace

bool ShowEntryMessage(EntryMessageRecord& record, int which) {
    if (which < 0 || which > 1) return false;
    if (record.question != 0) {
        OpenConfirmMessage(record.pending[0], nullptr, nullptr, nullptr, nullptr);
        return true;
    }
    const i16 id = record.pending[which];
    if (id == -1) return false;
    const char* message = nullptr;
    if (id < -1) {
        const char* name = GetUnitRefName(record.unit);
        // A roster unit without a name record of its own is called what the lists call it.
        std::string shown;
        if ((name == nullptr || *name == '\0') && record.unit.kind == UnitRefRoster &&
            record.unit.id < ArmyRosterSlots && g_army.roster[record.unit.id].inUse != 0) {
            shown = UnitDisplayName(g_army.roster[record.unit.id].param);
            name = shown.c_str();
        }
        Platform::FormatText(g_entryMessageText, sizeof g_entryMessageText, GetMenuText(JoinedUnitMessageText),
                             name != nullptr ? name : "");
        message = g_entryMessageText;
    } else {
        // The messages by id are menu texts in this program.
        message = GetMenuText(id);
    }
    SetMenuBlockBit(0, EntryMessageBlockWord);
    ConfirmParam p = DefaultConfirmDescription();
    p.message = message;
    p.labels[0] = GetMenuText(EntryMessageChoiceText);
    p.cancelAllowed = 0;
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(0, "kivo: menu: entry message %d shows \"%s\"", int(id), message);
    return true;
}

bool PollEntryMessage(EntryMessageRecord& record, int which) {
    if (which < 0 || which > 1) return true;
    if (g_confirmWindows.main != nullptr) {
        const i32 state = GetConfirmWindowState();
        if (state != ConfirmClosed) {
            if (state == ConfirmAnswered) {
                ClearMenuBlockBit(0, EntryMessageBlockWord);
                CloseConfirmWindow();
            }
            return false;
        }
    }
    record.pending[which] = -1;
    if (which == 0) record.question = 0;
    return true;
}

} // namespace Kivo::Application
