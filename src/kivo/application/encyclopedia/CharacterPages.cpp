// The encyclopedia's character and reputation pages: the list of the characters met (narrowed
// by a filter), one character's article, which steps through the characters that pass that
// filter, and the standing with the seven groups.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/event/ReputationValues.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr u32 ListPane = 0xD30FC49Eu, RowNamePane = 0x34B7E999u, RowNewPane = 0x43B0D90Fu, RowUnreadPane = 0x11413268u,
              RowButtonPane = 0x529D92C4u, FilterButtonPane = 0x20F38484u, FilterIconPane = 0x57F4B412u,
              AnchorPane = 0x37333DF7u, ChrBackButtonPane = 0x2E9A391Bu, ChrBackLabelPane = 0x599D098Du;
constexpr u32 FilterKey = 0x400;

} // namespace

// ---- the character list -----------------------------------------------------------------

u64 ChrInfoMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        LoadEntry(this, 6, "character list");
        list = Find(this, ListPane);
        // The page hands the list its input; the list's own window stays out of the way.
        if (Framework::MenuListTable* t = MakeInert(list)) t->topIndex = 0;
        filterButton = Find(this, FilterButtonPane);
        filterIcon = Find(this, FilterIconPane);
        backButton = Find(this, ChrBackButtonPane);
        backLabel = Find(this, ChrBackLabelPane);
        if (MenuDrawObject* a = Find(this, AnchorPane); !a->IsDummy()) {
            anchor[0] = static_cast<f32>(a->GetPositionX());
            anchor[1] = static_cast<f32>(a->GetPositionY());
        }
        filter = 0;
        savedCursor = savedTop = 0;
        flags |= Flags::CursorOwned;
        break;
    }
    case Id::OpenStarted: {
        flags |= Flags::Active;
        MenuWindow::SetInputEnable(this, true);
        // The list's rows take their texts again once the page is open.
        const HRCommon* shared = HRCommon::Get();
        const int n = shared != nullptr ? shared->CountCharacters(filter) : 0;
        for (int i = 0; i < n && i < ItemCount(); ++i)
            UpdateRow(i);
        break;
    }
    case Id::CloseStarted:
        DropContextMenu();
        SaveListPlace(list, savedCursor, savedTop);
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & FilterKey) != 0) {
            OpenFilterMenu();
            break;
        }
        if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
            OnListEvent(Framework::ListEvent::Cancel, -1);
            break;
        }
        // The list reports its own cursor moves.
        if (const ListStep step = FeedList(list, in, false); step.event != 0) OnListEvent(step.event, step.row);
        break;
    }
    case Id::ListEvent:
        OnListEvent(msg.param1, static_cast<i64>(msg.param2));
        break;
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 22) {
            ClearRowMarks();
            const HRCommon* shared = HRCommon::Get();
            const int fp = shared != nullptr
                               ? shared->FilteredPosition(static_cast<int>(static_cast<i64>(msg.param2)), filter)
                               : -1;
            Framework::MenuListTable* t = TableOf(list);
            if (fp >= 0 && t != nullptr) {
                (void)t->SetCursor(fp, true);
                t->flags |= Framework::ListFlag::ScrolledThisFrame;
                currentRow = fp;
                SendMaster(23, Signed(shared->CharacterAtPosition(fp, filter)));
            } else {
                const int cursor = t != nullptr ? t->CurrentIndex() : -1;
                SendMaster(23, Signed(shared != nullptr ? shared->CharacterAtPosition(cursor, filter) : -1));
            }
        } else if (command == 38) {
            OpenContextMenu();
        } else if (command == 39) {
            PlaySound(3);
            SendMaster(17);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void ChrInfoMenu::OnListEvent(u64 event, i64 position) {
    const HRCommon* shared = HRCommon::Get();
    if (shared == nullptr) return;
    switch (event) {
    case Framework::ListEvent::CursorMoved:
        SendMaster(23, Signed(shared->CharacterAtPosition(static_cast<int>(position), filter)));
        if (position >= 0) {
            ClearRowMarks();
            currentRow = static_cast<i32>(position);
        }
        break;
    case Framework::ListEvent::Decide: {
        if (shared->characters.count <= 0) break;
        int i = shared->ListPosition(static_cast<int>(position), filter);
        if (i < 0) i = 0;
        const u16 id = shared->characters.ids[i];
        const u8* record = id < HRCommon::MaxCharacters ? shared->characters.records[id] : nullptr;
        if (record == nullptr) break;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the character list decides character %u (row %lld, filter %d)",
                             static_cast<unsigned>(id), static_cast<long long>(position), filter);
        PlaySound(2);
        SendMaster(12, id | 0x5000u);
        break;
    }
    case Framework::ListEvent::Cancel:
        Back();
        break;
    default:
        break;
    }
}

void ChrInfoMenu::BindBackButton() {
    SendMaster(27, 10038);
}

void ChrInfoMenu::Back() {
    PlaySound(3);
    SendMaster(17);
}

void ChrInfoMenu::Open() {
    HRCommon* shared = HRCommon::Get();
    Framework::MenuListTable* t = TableOf(list);
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    const int visible = l != nullptr ? std::max(1, l->GetItemCount()) : 1;
    currentRow = std::clamp(savedCursor, savedTop, savedTop + visible);
    if (shared == nullptr) return;
    shared->BuildCharacterList();
    shared->characters.filter = filter;
    MenuCommandRow r;
    if (GetMenuCommandRow(FilterRowBase + filter, r)) (void)ShowNamedTexture(filterIcon, GetIconPartsName(r.iconRow));
    const int n = shared->CountCharacters(filter);
    if (t != nullptr) {
        t->SetItemCount(n);
        t->flags |= Framework::ListFlag::ScrolledThisFrame;
    }
    // Rows past the list stay empty.
    if (l != nullptr) l->SetVisibleItemCount(1, static_cast<u32>(std::min(n, l->GetItemCount())));
    SendMaster(23, Signed(currentRow < 0 ? -1 : shared->CharacterAtPosition(currentRow, filter)));
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the character list shows %d of %d characters (filter %d)", n,
                         shared->characters.count, filter);
    for (int i = 0; i < n && i < ItemCount(); ++i)
        UpdateRow(i);
    SyncScroll(savedTop);
}

int ChrInfoMenu::ItemCount() const {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    return l != nullptr ? l->GetItemCount() : 0;
}

void ChrInfoMenu::SyncScroll(int top) {
    ClearRowMarks();
    if (Framework::MenuListTable* t = TableOf(list)) {
        if (t->itemCount > 0) t->SyncScroll(top, std::clamp(currentRow, 0, t->itemCount - 1), true);
    }
}

void ChrInfoMenu::ClearRowMarks() {
    if (auto* l = dynamic_cast<MenuListDrawObject*>(list)) l->CancelItemHover(RowButtonPane);
}

u32 ChrInfoMenu::GetEntryMarks(int id) {
    const HRCommon* shared = HRCommon::Get();
    if (shared == nullptr || id < 0 || id >= HRCommon::MaxCharacters) return 0;
    if (!HRCommon::ProgressBit(static_cast<u32>(255 + id))) return 1;
    const u8* record = shared->characters.records[id];
    // The profile stage is the record's first byte: its 16 page bits follow the id's.
    const u32 stage = record != nullptr ? record[0] : 0;
    return HRCommon::ProgressBit(432 + 16 * static_cast<u32>(id) + stage) ? 0 : 2;
}

void ChrInfoMenu::UpdateRow(int row) {
    const HRCommon* shared = HRCommon::Get();
    if (shared == nullptr) return;
    const int i = shared->ListPosition(row, filter);
    const int id = i >= 0 ? shared->characters.ids[i] : 0;
    const char* name = shared->GetEntryName(id);
    if (id == 1 && g_systemSaveData != nullptr && g_systemSaveData->playerName[0] != '\0')
        name = g_systemSaveData->playerName;
    Framework::SetDrawObjectText(ItemChild(this, list, row, RowNamePane), name != nullptr ? name : "");
    const u32 marks = GetEntryMarks(id);
    SetShown(ItemChild(this, list, row, RowNewPane), (marks & 1) != 0);
    SetShown(ItemChild(this, list, row, RowUnreadPane), (marks & 2) != 0);
}

int ChrInfoMenu::BuildFilterItems(bool pointerForm) {
    items.clear();
    const HRCommon* shared = HRCommon::Get();
    const bool flag2092 = FlagRow(2092);
    for (int f = 0; f < FilterCount; ++f) {
        if (f == 1 && !(flag2092 && (pointerForm || (shared != nullptr && shared->CountCharacters(1) != 0)))) continue;
        items.push_back(CommandItem(FilterRowBase + f, static_cast<u16>(f)));
    }
    if (pointerForm) items.push_back(CommandItem(BackItem, BackItem));
    return static_cast<int>(items.size());
}

void ChrInfoMenu::OpenFilterMenu() {
    f32 x = anchor[0], y = anchor[1];
    if (!PointerMode()) {
        Framework::MenuListTable* t = TableOf(list);
        MenuDrawObject* row = ItemChild(this, list, t != nullptr ? std::max(t->CurrentIndex(), 0) : 0, RowButtonPane);
        const MenuDrawObject::Rect r = row->GetPaneRect(false);
        x = r.x + r.w;
        y = r.y;
    }
    const int n = BuildFilterItems(false);
    if (contextMenu == nullptr) contextMenu = Framework::CreateContextMenuWindow(0, nullptr);
    if (contextMenu == nullptr) return;
    contextMenu->Popup(items.data(), static_cast<i16>(n), static_cast<i32>(x), static_cast<i32>(y));
    Framework::MenuContextMenu::SetCallback(contextMenu->onSelect, [this](i16 value) { OnContextItem(value); });
    contextMenu->closeOnSelect = 1;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the filter popup offers %d filters", n);
}

void ChrInfoMenu::OpenContextMenu() {
    const int n = BuildFilterItems(true);
    (void)PopupAtPointer(n, [this](i16 value) { OnContextItem(value); });
}

void ChrInfoMenu::OnContextItem(i16 value) {
    if (value == BackItem) {
        SendMaster(17);
        return;
    }
    if (value < 0 || value >= FilterCount) return;
    filter = value;
    if (HRCommon* shared = HRCommon::Get()) shared->characters.filter = value;
    savedCursor = savedTop = 0;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the character list takes filter %d", filter);
    Open();
}

// ---- one character's article -----------------------------------------------------------

namespace {

constexpr u32 TextPane = 0x8000B2F1u, ScrollPane = 0x9A218A94u, UpperPane = 0x9315ECCAu, LowerPane = 0x55727CA8u,
              NearGroup = 0x0CB3135Eu, FarGroup = 0x72026FE3u, NearLocalized0 = 0x077F1613u,
              NearLocalized1 = 0xF61F59DFu, NearName = 0x97C00B82u, NearAge = 0xF7078267u, FarLocalized0 = 0x449F4180u,
              FarLocalized1 = 0x6F160865u, FarNameFrame = 0xDD96103Au, FarAge = 0xAA9120ACu, Shared0 = 0xEE1CB326u,
              Shared1 = 0x8675AD50u, PreviousArrow = 0x1C1E6E34u, NextArrow = 0xFCCB872Au, BackButtonPane = 0x39608070u,
              BackEffectPane = 0x4E67B0E6u;

// Languages whose names are text; the others carry the name in the portrait's localized layer.
bool NameAsText(int language) {
    return language == 0 || language == 5 || language == 6 || language == 7;
}

// The slide offset of a progress 0..2: in from the left up to 1, out to the right after it.
f32 SlideOffset(f32 p) {
    const f32 s = std::sin(p * 3.14159265f / 2.0f) - 1.0f;
    return (p <= 1.0f ? s : -s) * 128.0f;
}

} // namespace

namespace {

constexpr u16 NamePlateFile = 750, NamePlateFirst = 30002;
// The arrows' name plates: where they stand and the menu texts they carry.
constexpr u32 PreviousPlateAnchor = 0xCAF2B36Fu, NextPlateAnchor = 0xBDF583F9u;
constexpr i32 PreviousPlateText = 7363, NextPlateText = 7362;
constexpr int NamePlateFlagRow = 1;

// Past a leading tag block: the marker, a 5-byte record, and 6-byte records while the record
// before has bit 0 of its first byte set. A text that ends inside the block skips to its end.
const char* SkipTagBlock(const char* t) {
    if (t == nullptr) return "";
    if (std::strncmp(t, "\xEF\xA3\xBC", 3) != 0) return t;
    const char* p = t + 3;
    const char* record = p;
    if (std::strlen(p) < 5) return p + std::strlen(p);
    p += 5;
    while ((static_cast<u8>(record[0]) & 1) != 0) {
        record = p;
        if (std::strlen(p) < 6) return p + std::strlen(p);
        p += 6;
    }
    return p;
}

} // namespace

int GetFlagValueByKind(int kind, int n) {
    static constexpr int Bases[5] = {570, 730, 940, -1, 1149};
    if (n < 1 || kind < 0 || kind > 4 || Bases[kind] < 0) return 0;
    return GetVariable(GameFlagWorkStore(), n + Bases[kind]);
}

int CompareDisplayText(const char* a, const char* b) {
    return std::strcmp(SkipTagBlock(a), SkipTagBlock(b));
}

TextWindowCommon::Callback TextWindowChrMenu::Sender() {
    return [](u32 command, u64 argument) { SendMaster(command, argument); };
}

void TextWindowChrMenu::BindLanguageObjects() {
    const bool near = NameAsText(GetLanguage());
    SetShown(Find(this, NearGroup), near);
    SetShown(Find(this, FarGroup), !near);
    pictureObjects[0] = Find(this, near ? NearLocalized0 : FarLocalized0);
    pictureObjects[1] = Find(this, Shared0);
    pictureObjects[2] = Find(this, near ? NearLocalized1 : FarLocalized1);
    pictureObjects[3] = Find(this, Shared1);
    nameObject = near ? Find(this, NearName) : &Framework::DummyDrawObject();
    ageObject = Find(this, near ? NearAge : FarAge);
    nameFrameObject = near ? &Framework::DummyDrawObject() : Find(this, FarNameFrame);
    TakePictureBases();
}

u64 TextWindowChrMenu::Procedure(const WindowMsg& msg) {
    if (TextPageMessage(*this, msg.id)) return 0;
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 2, "character page");
        BindPanes(this, TextPane, ScrollPane, UpperPane, LowerPane, true);
        BindLanguageObjects();
        arrows[0] = Find(this, PreviousArrow);
        arrows[1] = Find(this, NextArrow);
        backButton = Find(this, BackButtonPane);
        backEffect = Find(this, BackEffectPane);
        arrows[0]->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<TextWindowChrMenu*>(o)->navigationRequest = -1; }, this, 0);
        arrows[1]->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<TextWindowChrMenu*>(o)->navigationRequest = 1; }, this, 0);
        plates.Destroy();
        (void)plates.Add(arrows[0], Find(this, PreviousPlateAnchor), PreviousPlateText);
        (void)plates.Add(arrows[1], Find(this, NextPlateAnchor), NextPlateText);
        TextWindowCommon::Reset();
        characterMode = 1;
        // The arrows answer the pointer through the layout.
        flags |= Flags::CursorOwned | Flags::LayoutPointer;
        break;
    case Id::Update:
        TextWindowCommon::Update();
        StepSlides();
        ShowPictures();
        plates.Step();
        break;
    case Id::Destroy:
        plates.Destroy();
        break;
    case Id::Draw:
        DrawNamePlate();
        PlaceText();
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        const Framework::MenuInputState& in = InputOf(this);
        const TextPad pad{in.hold, in.trigger, in.trigger | in.repeat, in.pointer.wheel};
        if (OnInput(pad, Sender()) && resultMessage == 17) Back(true);
        break;
    }
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 39) {
            Back(true);
        } else if (command == 38) {
            if (BuildContextItems() < 2)
                Back(true);
            else
                ShowContextMenu();
        } else {
            return Page::Procedure(msg);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void TextWindowChrMenu::SetEntry(int id) {
    entry = id;
    newSlide = oldSlide = newSlideTarget = oldSlideTarget = 0.0f;
    namePlate = -1;
    direction = 0;
    HRCommon* shared = HRCommon::Get();
    characterList = shared != nullptr ? &shared->characters : nullptr;
    relatedIndex = shared != nullptr ? shared->CharacterPosition(id) : -1;
    ShowEntry(id, true);
    const int passing = shared != nullptr ? shared->CountCharacters(shared->characters.filter) : 0;
    navigationEnabled = passing > 1 ? 1 : 0;
    SetShown(arrows[0], passing >= 2);
    SetShown(arrows[1], navigationEnabled != 0);
}

void TextWindowChrMenu::MarkViewed(int id) {
    const HRCommon* shared = HRCommon::Get();
    if (shared == nullptr || id < 0 || id >= HRCommon::MaxCharacters) return;
    HRCommon::SetProgressBit(static_cast<u32>(id + 255));
    const u8* record = shared->characters.records[id];
    HRCommon::SetProgressBit(432 + 16 * static_cast<u32>(id) + (record != nullptr ? record[0] : 0));
}

void TextWindowChrMenu::ShowEntry(int id, bool) {
    HRCommon* shared = HRCommon::Get();
    if (shared == nullptr) return;
    entryId = id;
    entry = id;
    const int pos = shared->CharacterPosition(id);
    MarkViewed(id);
    (void)shared->RunFlagScript(5, pos);
    SetText(shared->GetEntryText(id));
    SendMaster(23, Signed(pos >= 0 ? shared->characters.displayNumbers[pos] : -1));
    SendMaster(22, Signed(pos));
    const bool aged = shared->FormatAge(id, ageText, sizeof ageText);
    SetShown(ageObject, aged);
    if (NameAsText(GetLanguage())) {
        const char* name = shared->GetEntryName(id);
        Framework::SetDrawObjectText(nameObject, name != nullptr ? name : "");
    } else {
        SetShown(nameFrameObject, aged);
    }
    if (aged) Framework::SetDrawObjectText(ageObject, ageText);
    // The old portrait leaves the way the player stepped.
    if (pictures[0].localizedRequested != 0 || pictures[0].sharedRequested != 0 || namePlate != -1) {
        oldSlide = 1.0f;
        oldSlideTarget = direction == 1 ? -2.0f : 2.0f;
        pictures[1].CopyFrom(pictures[0]);
        pictures[1].alpha = 1.0f;
        pictures[1].localizedX = pictures[1].sharedX = 0.0f;
    }
    newSlide = direction == 1 ? 2.0f : 0.0f;
    newSlideTarget = 1.0f;
    const u8* record = id >= 0 && id < HRCommon::MaxCharacters ? shared->characters.records[id] : nullptr;
    const u16 portrait = record != nullptr ? static_cast<u16>(record[10] | record[11] << 8) : 0;
    pictures[0].Set(portrait);
    pictures[0].localizedX = 0.0f;
    pictures[0].sharedX = -128.0f;
    for (MenuDrawObject* o : pictureObjects)
        SetShown(o, false);
    namePlate = -1;
    namePlateBuffer = nullptr;
    namePlatePicture.Release();
    // The leader with a name of the player's own wears a name plate instead of the portrait's
    // localized layer.
    if (id == 1 && g_systemSaveData != nullptr) {
        const char* fallback = SystemSaveData::DefaultPlayerName();
        if (CompareDisplayText(g_systemSaveData->playerName, fallback != nullptr ? fallback : "") != 0) {
            namePlate = GetFlagValueByKind(4, NamePlateFlagRow) < 50 ? 1 : 0;
            pictures[0].localizedRequested = 1;
            SetShown(pictureObjects[0], false);
        }
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the leader is named \"%s\": %s", g_systemSaveData->playerName,
                             namePlate < 0    ? "the portrait as it is"
                             : namePlate == 0 ? "name plate 30002"
                                              : "name plate 30003");
    }
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the character page shows character %d (position %d, portrait %u%s%s)",
                         id, pos, static_cast<unsigned>(portrait), aged ? ", " : "", aged ? ageText : "");
}

void TextWindowChrMenu::DrawNamePlate() {
    HRCommon* shared = HRCommon::Get();
    if (namePlate < 0 || shared == nullptr) return;
    Platform::CacheSlot& slot = shared->cacheSlots[0];
    void* block = slot.Request(static_cast<u16>(NamePlateFile + std::clamp(GetLanguage(), 0, 7)),
                               static_cast<u16>(NamePlateFirst + namePlate), 1);
    if (block != nullptr && block != namePlateBuffer && namePlatePicture.texture == nullptr) {
        namePlateBuffer = block;
        const u32 capacity = slot.CapacityOf(block);
        u32 offset = 0;
        if (capacity >= 12) std::memcpy(&offset, static_cast<const u8*>(block) + 8, 4);
        if (offset < capacity)
            (void)namePlatePicture.SetData(static_cast<u8*>(block) + offset, capacity - offset, "hr_name_plate",
                                           GetLanguage());
    }
    Ov::Graphics::Texture* texture = namePlatePicture.BackEndTexture();
    MenuDrawObject* o = pictureObjects[0];
    if (texture == nullptr || o == nullptr || o->IsDummy()) return;
    Framework::MenuImageDrawObject::SetTextureSlot(o->pane, texture->GetInstanceId(), 0);
    pictures[0].localizedRequested = 1;
    o->SetVisible(true, false);
    o->SetAlpha(static_cast<u8>(std::clamp(pictures[0].alpha, 0.0f, 1.0f) * 255.0f));
}

void TextWindowChrMenu::StepSlides() {
    newSlide = StepToward(newSlide, newSlideTarget);
    pictures[0].sharedX = SlideOffset(newSlide);
    pictures[0].localizedX = 0.0f;
    oldSlide = StepToward(oldSlide, oldSlideTarget);
    pictures[1].sharedX = SlideOffset(oldSlide);
    pictures[1].localizedX = 0.0f;
}

int TextWindowChrMenu::BuildContextItems() {
    items.clear();
    if (characterList != nullptr) {
        items.push_back(CommandItem(425, 425));
        items.push_back(CommandItem(426, 426));
    }
    items.push_back(CommandItem(ChrInfoMenu::BackItem, ChrInfoMenu::BackItem));
    return static_cast<int>(items.size());
}

void TextWindowChrMenu::ShowContextMenu() {
    (void)PopupAtPointer(static_cast<int>(items.size()), [this](i16 value) { OnContextItem(value); });
}

void TextWindowChrMenu::OnContextItem(i16 value) {
    if (value == ChrInfoMenu::BackItem)
        Back(true);
    else if (value == 425)
        ShowNext(Sender(), true);
    else if (value == 426)
        ShowPrevious(Sender(), true);
}

void TextWindowChrMenu::Back() {
    Back(true);
}

void TextWindowChrMenu::Back(bool withSound) {
    if (withSound) PlaySound(3);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport

// ---- the reputation page ----------------------------------------------------------------

namespace Kivo::Application::HadrelReport {

namespace {

constexpr u32 ReputationListPane = 0xF06A467Eu, ReputationNamePane = 0x2C2CEE79u, ReputationValuePane = 0x1E642752u,
              ReputationMarkerPane = 0xF9DC0A55u, ReputationBarEndPane = 0x8EDB3AC3u;

} // namespace

int ReputationValue(int entry) {
    return GetReputation(entry);
}

int ReputationMenu::Band(int v) {
    return v > 75 ? 0 : v > 50 ? 1 : v > 25 ? 2 : 3;
}

i32 ReputationMenu::MarkerX(int v, i32 start, i32 width) {
    return start + static_cast<i32>(static_cast<f64>(v) / 100.0 * static_cast<f64>(width));
}

u64 ReputationMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        LoadEntry(this, 3, "reputation page");
        list = Find(this, ReputationListPane);
        (void)MakeInert(list);
        MenuDrawObject* marker = ItemChild(this, list, 0, ReputationMarkerPane);
        MenuDrawObject* barEnd = ItemChild(this, list, 0, ReputationBarEndPane);
        barStart = static_cast<i32>(marker->GetLocalPosition().x);
        barWidth = static_cast<i32>(barEnd->GetLocalPosition().x) - barStart;
        for (int i = 0; i < Rows; ++i)
            values[i] = std::clamp(ReputationValue(i + 1), 0, 100);
        for (int i = 0; i < Rows; ++i)
            SetRow(i, i + 1);
        flags &= ~Flags::CursorOwned;
        break;
    }
    case Id::OpenStarted:
        MenuWindow::SetActive(true);
        MenuWindow::SetInputEnable(this, true);
        SendMaster(27, 10038);
        // The rows take their texts again once the page is open.
        for (int i = 0; i < Rows; ++i)
            SetRow(i, i + 1);
        break;
    case Id::CloseStarted:
        DropContextMenu();
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & Framework::MenuButton::Cancel) != 0) Back(true);
        break;
    }
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 39)
            Back(true);
        else if (command == 38)
            ShowContextMenu();
        else
            return Page::Procedure(msg);
        break;
    }
    default:
        break;
    }
    return 0;
}

void ReputationMenu::SetRow(int row, int entry) {
    const HRCommon* shared = HRCommon::Get();
    const int v = entry >= 1 && entry <= Rows ? values[entry - 1] : 0;
    Framework::SetDrawObjectText(ItemChild(this, list, row, ReputationNamePane),
                                 shared != nullptr ? shared->GetLabel(131 + row) : "");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", v);
    Framework::SetDrawObjectText(ItemChild(this, list, row, ReputationValuePane), digits);
    MenuDrawObject* marker = ItemChild(this, list, row, ReputationMarkerPane);
    char icon[32];
    std::snprintf(icon, sizeof icon, "hr_parts01_icon_%04d", Band(v));
    (void)ShowNamedTexture(marker, icon);
    marker->SetPositionXRaw(static_cast<f32>(MarkerX(v, barStart, barWidth)));
    SetShown(ItemChild(this, list, row, ReputationBarEndPane), false);
    if (row == 0)
        nn::diag::LogVerbose(0, "kivo: encyclopedia: reputation row %d: %s %d, band %d, marker at %d", row,
                             shared != nullptr ? shared->GetLabel(131 + row) : "", v, Band(v),
                             MarkerX(v, barStart, barWidth));
}

void ReputationMenu::ShowContextMenu() {
    items.clear();
    items.push_back(CommandItem(BackItem, BackItem));
    (void)PopupAtPointer(1, [this](i16 value) { OnContextItem(value); });
}

void ReputationMenu::OnContextItem(i16 value) {
    if (value == BackItem) Back(true);
}

void ReputationMenu::Back() {
    Back(true);
}

void ReputationMenu::Back(bool withSound) {
    if (withSound) PlaySound(3);
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport
