#include "kivo/application/title/TopMenuList.h"

#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"

namespace Kivo::Application::Title {

namespace {

constexpr int AutoSaveSlot = 0;
constexpr int SuspendSlot = 101;

// Any slot the listing found holds data: one whose information could not be read (damaged) is
// listed by the load window as such, so the title offers Load for it too.
bool HoldsData(const SaveSlotEntry& e) {
    return e.state.load(std::memory_order_acquire) != SaveSlotEntry::Unseen;
}

// A save made in battle is not listed among the player's slots; a cleared summary never is one.
bool Usable(const SaveSlotEntry& e) {
    return HoldsData(e) &&
           (e.summary[SaveSlotEntry::SummaryBroken] == 0 || MenuSaveLoad::IsClearedOrEmpty(e));
}

} // namespace

TitleSaves TitleSavesOf(const SaveSlotTable& slots) {
    TitleSaves saves;
    saves.loadable = HoldsData(slots.entries[AutoSaveSlot]);
    for (int s = 1; s < SuspendSlot && !saves.loadable; ++s)
        saves.loadable = Usable(slots.entries[s]);
    saves.suspended = HoldsData(slots.entries[SuspendSlot]);
    return saves;
}

i32 TopMenuList::IndexOf(u32 entry) const {
    for (u32 i = 0; i < count; ++i)
        if (commands[i] == entry) return static_cast<i32>(i);
    return -1;
}

TopMenuList BuildTopMenuList(const TitleSaves& saves, bool galleryOpen) {
    TopMenuList list;
    auto add = [&list](u32 entry) { list.commands[list.count++] = entry; };
    add(EntryNewGame);
    if (saves.loadable) add(EntryLoad);
    // A suspend save can always be resumed, with or without other saves.
    if (saves.suspended) add(EntryContinue);
    add(EntryOptions);
    add(EntryCredits);
    if (galleryOpen) add(EntryGallery);
    return list;
}

i32 DefaultCursor(const TopMenuList& list, const TitleSaves& saves, i32 preselect) {
    const u32 entry = saves.suspended ? EntryContinue : saves.loadable ? EntryLoad : EntryNewGame;
    i32 index = list.IndexOf(entry);
    if (index < 0) index = 0;
    if (preselect != -1) {
        index = list.IndexOf(static_cast<u32>(preselect));
        if (index < 0) index = 0;
    }
    return index;
}

void TitleWindowHistory::Push(void* window, bool withFade) {
    if (top < Size && entries[top].window == window) {
        entries[top].withFade = withFade ? 1 : 0;
        return;
    }
    if (top == 0) {
        for (u32 i = Size - 1; i > 0; --i)
            entries[i] = entries[i - 1];
    } else {
        --top;
    }
    entries[top] = {static_cast<u8>(withFade ? 1 : 0), window};
}

bool TitleWindowHistory::Back(void** window, bool* withFade) {
    if (top >= Size) return false;
    if (withFade != nullptr) *withFade = entries[top].withFade != 0;
    ++top;
    if (top >= Size) return false;
    if (window != nullptr) *window = entries[top].window;
    return true;
}

} // namespace Kivo::Application::Title
