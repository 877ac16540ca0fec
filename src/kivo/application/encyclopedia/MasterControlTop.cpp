// The encyclopedia's top page with its achievement overlay, and the front overlay over every
// page. The panes are found by their name hashes; list rows by their children's hashes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/CollectionCount.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/HRCommonWork.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application::HadrelReport {

namespace {

const char* Label(int row) {
    const HRCommon* shared = HRCommon::Get();
    return shared != nullptr ? shared->GetLabel(row) : "";
}

const char* MenuText(i32 id) {
    const char* t = GetMenuTextEntry(id >= -999 && id <= 19999 ? id : 0);
    return t != nullptr ? t : "";
}

void SetNumber(MenuDrawObject* o, i64 value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    Framework::SetDrawObjectText(o, digits);
}

} // namespace

f32 CompletionRate(u32 obtained, u32 total) {
    return total == 0 ? NoCompletionData : static_cast<f32>(obtained) / static_cast<f32>(total);
}

// ---- the top page ----

namespace {

constexpr u32 Counter0Pane = 0xD1497AC7u, Counter1Pane = 0x36F157C0u, Label56Pane = 0xB763019Au,
              Counter2Pane = 0x41F66756u, Label65Pane = 0x50DB2C9Du, YearsPane = 0x4EEF8553u, DaysPane = 0xBF557B10u,
              HoursPane = 0x4F2DEF64u, MinutesPane = 0xD624BEDEu, YearsUnitPane = 0xA0E1E47Fu,
              DaysUnitPane = 0x3E8571DCu, Counter15Pane = 0x3F471BEBu, Counter15UnitPane = 0xA915F4C2u,
              RecordListA = 0x162CF671u, RecordTextA = 0x612BC6E7u, RecordNumberA = 0x515B1A3Cu,
              RecordListB = 0x1F9ABA5Au, RecordHeaderB = 0x2A834057u, RecordTextB = 0x689D8ACCu,
              RecordNumberB = 0xC8524B86u, CompletionList = 0x13078C31u, CompletionText = 0x6400BCA7u,
              CompletionRatePane = 0x8A0EDD8Bu, CompletionShown = 0x8D631992u, CompletionClosed = 0x592F3C20u,
              CounterList = 0xDE12C454u, CounterText = 0x407651F7u, CounterNumber = 0x265C2AAAu,
              ListCursorPane = 0xF8C4D1EDu, ItemButtonPane = 0xB9FAD53Eu;

// The counters by the progress record's period counter they show; -1 for none (counter 2's
// word has no place in the record, counter 14 is never filled).
constexpr i8 CounterSources[TopMenu::CounterCount] = {0, 1, -1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 6, -1, 14, 15, 16};
struct RecordRow {
    i32 label, counter;
};
constexpr RecordRow RecordRows[TopMenu::RecordRows] = {{57, 3}, {58, 4}, {59, 5}, {84, 6},  {85, 7}, {86, 8},
                                                       {87, 9}, {88, 10}, {89, 11}, {90, 12}, {83, 13}};
struct CompletionRow {
    i32 label, paneValue, kind;
};
constexpr CompletionRow CompletionRows[3] = {{119, 318, 0}, {120, 319, 1}, {118, 317, 2}};
constexpr RecordRow CounterRows[2] = {{63, 16}, {64, 17}};
constexpr i32 CounterMaximum = 999999999;
constexpr u32 HighlightColor = 0xFF66D9FFu, NormalColor = 0xFFFFFFFFu;

u32 Clamp(i32 value, u32 maximum) {
    return std::min(static_cast<u32>(value), maximum);
}

} // namespace

TopMenu::PlayTime TopMenu::SplitPlayTime(u64 frames) {
    const u64 t = std::min(frames, ProgressPlayFrameLimit);
    PlayTime p;
    p.minutes = static_cast<i32>(t / 3600 % 60);
    p.hours = static_cast<i32>(t / 216000 % 24);
    p.days = static_cast<i32>(t / 5184000 % 365);
    p.years = static_cast<i32>(std::min<u64>(t / 1892160000ull, 999));
    p.yearsShown = t / 64 / 27000 > 1094;
    p.daysShown = p.days != 0 || p.yearsShown;
    return p;
}

void TopMenu::ShowPlayTime(u64 frames) {
    const PlayTime p = SplitPlayTime(frames);
    SetNumber(Find(this, YearsPane), p.years);
    SetNumber(Find(this, DaysPane), p.days);
    SetNumber(Find(this, HoursPane), p.hours);
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, "%02d", p.minutes);
    Framework::SetDrawObjectText(Find(this, MinutesPane), minutes);
    SetShown(Find(this, YearsPane), p.yearsShown);
    SetShown(Find(this, YearsUnitPane), p.yearsShown);
    SetShown(Find(this, DaysPane), p.daysShown);
    SetShown(Find(this, DaysUnitPane), p.daysShown);
}

f32 TopMenu::GetCompletionRate(int kind) {
    u64 counts = 0;
    switch (kind) {
    case 0:
        counts = CountRecordCollection(g_battleDataManager.Table(ChallengeTableWord), g_battleManager.earnedChallenges,
                                       BattleManager::EarnedChallengeBits);
        break;
    case 1:
        for (int category = 1; category <= 6; ++category) {
            const u64 c = CountItemCollection(category);
            counts += c;
        }
        break;
    case 2:
        counts = CountAchievements(AchievementTable(), -1);
        break;
    default:
        return NoCompletionData;
    }
    return CompletionRate(CollectionObtained(counts), CollectionTotal(counts));
}

void TopMenu::FillRecordList(u32 listHash, u32 textHash, u32 numberHash, int firstRow) {
    MenuDrawObject* list = Find(this, listHash);
    const int items = ItemCount(list);
    for (int i = 0; i < items && firstRow + i < RecordRows; ++i) {
        const RecordRow& r = ::Kivo::Application::HadrelReport::RecordRows[firstRow + i];
        Framework::SetDrawObjectText(ItemChild(this, list, i, textHash), Label(r.label));
        SetNumber(ItemChild(this, list, i, numberHash), Clamp(counters[r.counter], RecordMaximum));
    }
    MakeInert(list);
}

void TopMenu::Setup() {
    if (HRCommon* shared = HRCommon::Get()) shared->BuildEntryList(6);
    for (int i = 0; i < CounterCount; ++i)
        counters[i] = CounterSources[i] >= 0 ? static_cast<i32>(GetPeriodCounter(CounterSources[i])) : 0;
    const bool statistics = FlagRow(1172);
    SetShown(Find(this, Label56Pane), statistics);
    SetShown(Find(this, Counter2Pane), statistics);
    SetShown(Find(this, Label65Pane), statistics);
    SetNumber(Find(this, Counter0Pane), Clamp(counters[0], RecordMaximum));
    SetNumber(Find(this, Counter1Pane), Clamp(counters[1], RecordMaximum));
    SetNumber(Find(this, Counter2Pane), Clamp(counters[2], RecordMaximum));
    SetNumber(Find(this, Counter15Pane), Clamp(counters[15], 99999));
    Framework::SetDrawObjectText(Find(this, Counter15UnitPane),
                                 Label(counters[15] == 0 ? 138 : counters[15] == 1 ? 139 : 67));
    active = 0;
    FillRecordList(RecordListA, RecordTextA, RecordNumberA, 0);
    SetNumber(Find(this, RecordHeaderB), Clamp(counters[5], RecordMaximum));
    FillRecordList(RecordListB, RecordTextB, RecordNumberB, 3);

    completionShown = FlagRow(2188) ? 1 : 0;
    SetShown(Find(this, CompletionShown), completionShown != 0);
    SetShown(Find(this, CompletionClosed), completionShown == 0);
    completionList = Find(this, CompletionList);
    listCursor = Find(this, ListCursorPane);
    Framework::MenuListTable* table = TableOf(completionList);
    if (table != nullptr) {
        // The page hands the list its input while the page is active.
        MakeInert(completionList);
        table->flags &= ~Framework::ListFlag::Sounds;
    }
    const int items = completionShown != 0 ? std::min(ItemCount(completionList), 3) : 0;
    if (table != nullptr) table->SetItemCount(items);
    char rates[64] = "";
    for (int i = 0; i < ItemCount(completionList); ++i) {
        MenuDrawObject* text = ItemChild(this, completionList, i, CompletionText);
        MenuDrawObject* rate = ItemChild(this, completionList, i, CompletionRatePane);
        if (i >= items) {
            SetShown(text, false);
            SetShown(rate, false);
            SetShown(ItemChild(this, completionList, i, ItemButtonPane), false);
            continue;
        }
        const CompletionRow& r = CompletionRows[i];
        char shown[32];
        std::snprintf(shown, sizeof shown, "%4.2f", static_cast<double>(GetCompletionRate(r.kind)) * 100.0);
        Framework::SetDrawObjectText(text, Label(r.label));
        Framework::SetDrawObjectText(rate, shown);
        const std::size_t used = std::strlen(rates);
        std::snprintf(rates + used, sizeof rates - used, "%s%s", used != 0 ? ", " : "", shown);
    }
    counterList = Find(this, CounterList);
    RefreshCounters(true);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the top page is set up (completion rows %d, counter 15 %d; rates %s)",
                         items, counters[15], rates);
}

void TopMenu::SetActive(bool on, int scrollTo, bool takeFocus) {
    Framework::MenuListTable* table = TableOf(completionList);
    if (scrollTo >= 0 && table != nullptr) (void)table->SetCursorImmediate(scrollTo, false);
    if (takeFocus) {
        if (on) {
            MenuWindow::SetActive(true);
            Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        } else {
            Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        }
    }
    active = on ? 1 : 0;
    SetShown(listCursor, on);
    if (!on) return;
    (void)Framework::PlaySe(Framework::GetCursorSeId(), 0, true, 1.0f);
    const i32 current = table != nullptr ? table->CurrentIndex() : -1;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the top page is active on completion row %d", current);
    SendMaster(36, static_cast<u64>(static_cast<i64>(current)));
}

void TopMenu::RefreshCounters(bool hidden) {
    const int items = std::min(ItemCount(counterList), 2);
    for (int i = 0; i < items; ++i) {
        const RecordRow& r = CounterRows[i];
        MenuDrawObject* text = ItemChild(this, counterList, i, CounterText);
        MenuDrawObject* number = ItemChild(this, counterList, i, CounterNumber);
        Framework::SetDrawObjectText(text, Label(r.label));
        SetNumber(number, Clamp(counters[r.counter], CounterMaximum));
        SetShown(text, !hidden);
        SetShown(number, !hidden);
    }
    MakeInert(counterList);
}

void TopMenu::StepCompletionColours() {
    Framework::MenuListTable* table = TableOf(completionList);
    const i32 current = table != nullptr ? table->CurrentIndex() : -1;
    const bool pointer = Framework::GetMenuInputState()->source == Framework::InputSourcePointer;
    // The cursor frame sits on the current row.
    if (auto* l = dynamic_cast<MenuListDrawObject*>(completionList); l != nullptr && current >= 0 && !listCursor->IsDummy()) {
        const MenuDrawObject::Rect row = completionList->GetPaneRect(false);
        listCursor->SetPosition(row.x - 10, row.y - 4 + l->GetItemPitch() * static_cast<f32>(current));
    }
    for (int i = 0; i < ItemCount(completionList); ++i)
        ItemChild(this, completionList, i, ItemButtonPane)
            ->SetColor(pointer && active != 0 && i == current ? HighlightColor : NormalColor);
}

u64 TopMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 7, "top page");
        Framework::SetDrawObjectText(Find(this, Label56Pane), Label(56));
        Framework::SetDrawObjectText(Find(this, Label65Pane), Label(65));
        flags &= ~Flags::CursorOwned;
        break;
    case Id::Update:
        ShowPlayTime(GetProgressPlayFrames());
        StepCompletionColours();
        break;
    case Id::OpenStarted:
        MenuWindow::SetActive(true);
        Framework::AddInputWindow(this);
        break;
    case Id::CloseStarted:
        Framework::RemoveInputWindow(this);
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        if (active == 0 || (flags & Framework::MenuWindowFlags::HasFocus) == 0) break;
        const Framework::MenuInputState& in = *Framework::GetMenuInputState();
        if ((in.trigger & Framework::MenuButton::Left) != 0) {
            (void)Framework::PlaySe(1, 0, true, 1.0f);
            SetActive(false, -1, true);
        } else if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
            SendMaster(37);
        } else if (Framework::MenuListTable* table = TableOf(completionList)) {
            table->TakeInput(in);
        }
        break;
    }
    case Id::FocusGained: {
        Framework::HideMenuCursor();
        Framework::MenuListTable* table = TableOf(completionList);
        if (table != nullptr) table->flags |= Framework::ListFlag::ScrolledThisFrame;
        SendMaster(34, static_cast<u64>(static_cast<i64>(table != nullptr ? table->CurrentIndex() : -1)));
        break;
    }
    case Id::FocusLost:
        SendMaster(35);
        break;
    case Id::ListEvent:
        if (msg.param1 == Framework::ListEvent::CursorMoved && static_cast<i64>(msg.param2) >= 0) {
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the top page's cursor is on completion row %d",
                                 static_cast<int>(static_cast<i64>(msg.param2)));
            SendMaster(36, msg.param2);
        }
        break;
    case Id::InputDeviceChanged:
        if (msg.param1 == 3 && (flags & Framework::MenuWindowFlags::HasFocus) != 0) SetActive(false, -1, true);
        break;
    default:
        return Page::Procedure(msg);
    }
    return 0;
}

void TopMenu::Back() {
    FrontMenu::Back();
}

// ---- the achievement overlay ----

namespace {

constexpr u32 ModePicturePane = 0x279E409Du, RowListPane = 0x1EFD34D6u, TitlePane = 0x87F4656Cu,
              RowIconPane = 0x69FA0440u, RowNamePane = 0xF79E91E3u, RowNumberPane = 0x6E97C059u,
              RowTotalPane = 0xFE28DDC8u;
struct Mode {
    const char* picture;
    i32 title, titleValue, help, rows;
};
constexpr Mode Modes[3] = {{"hr_ach_window_01", 119, 321, 9398, 8},
                           {"hr_ach_window_02", 120, 322, 9399, 6},
                           {"hr_ach_window_03", 118, 320, 9397, 8}};
// Rows of modes 0 and 2: icon number (0 none), name text, the collection kind of mode 0.
struct KindRow {
    i32 icon, name, kind;
};
constexpr KindRow KindRows[8] = {{1, 8189, 1}, {2, 8190, 2}, {0, 0, 3}, {3, 8191, 4},
                                 {0, 0, 5},    {0, 0, 6},    {4, 8192, 7}, {5, 8193, 9}};
constexpr u32 IconRows = 0xCB;
struct ItemRow {
    const char* icon;
    i32 name, category;
};
constexpr ItemRow ItemRows[6] = {{"complete_icon009", 7105, 1}, {"complete_icon010", 7106, 2},
                                 {"complete_icon011", 7107, 3}, {"complete_icon012", 7108, 4},
                                 {"complete_icon013", 7109, 5}, {"complete_icon014", 7430, 6}};

} // namespace

u64 TopMenuAchievement::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        LoadEntry(this, 9, "achievement overlay");
        Framework::MenuListTable* table = TableOf(Find(this, RowListPane));
        MakeInert(Find(this, RowListPane));
        if (table != nullptr) table->SetShowCursorObject(false);
        flags &= ~Flags::CursorOwned;
        break;
    }
    case Id::OpenStarted:
        MenuWindow::SetActive(true);
        break;
    default:
        break;
    }
    return 0;
}

void TopMenuAchievement::SetMode(int m) {
    if (m < 0 || m > 2) return;
    const Mode& d = Modes[m];
    (void)ShowNamedTexture(Find(this, ModePicturePane), d.picture, true);
    MenuDrawObject* title = Find(this, TitlePane);
    Framework::SetDrawObjectText(title, Label(d.title));
    title->SetUserId(static_cast<u16>(d.titleValue));
    if (m != mode) {
        mode = m;
        Refill();
    }
    const char* help = MenuText(d.help);
    if (help[0] != '\0')
        MenuHelp::SetText(this, 0, help, 255, true);
    else
        MenuHelp::Close();
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the achievement overlay shows mode %d (%s)", m, Label(d.title));
}

void TopMenuAchievement::Refill() {
    MenuDrawObject* list = Find(this, RowListPane);
    const int rows = Modes[mode].rows;
    if (Framework::MenuListTable* table = TableOf(list)) table->SetItemCount(rows);
    if (auto* l = dynamic_cast<MenuListDrawObject*>(list)) l->SetVisibleItemCount(1, static_cast<u32>(rows));
    char shown[160] = "";
    for (int i = 0; i < rows; ++i) {
        MenuDrawObject* icon = ItemChild(this, list, i, RowIconPane);
        MenuDrawObject* name = ItemChild(this, list, i, RowNamePane);
        u64 counts = 0;
        bool totalShown = true;
        if (mode == 1) {
            const ItemRow& r = ItemRows[i];
            SetShown(icon, ShowNamedTexture(icon, r.icon, true));
            Framework::SetDrawObjectText(name, MenuText(r.name));
            SetShown(name, true);
            counts = CountItemCollection(r.category);
        } else {
            const KindRow& r = KindRows[i];
            const bool named = (IconRows >> i & 1) != 0;
            char iconName[24];
            std::snprintf(iconName, sizeof iconName, "complete_icon%03d", r.icon);
            SetShown(icon, named && ShowNamedTexture(icon, iconName, true));
            if (named) Framework::SetDrawObjectText(name, MenuText(r.name));
            SetShown(name, named);
            counts = mode == 0 ? CountRecordCollectionKind(g_battleDataManager.Table(ChallengeTableWord),
                                                          g_battleManager.earnedChallenges,
                                                          BattleManager::EarnedChallengeBits, r.kind)
                               : CountAchievements(AchievementTable(), i);
            totalShown = FlagRow(2189 + i);
        }
        SetNumber(ItemChild(this, list, i, RowNumberPane), CollectionObtained(counts));
        MenuDrawObject* total = ItemChild(this, list, i, RowTotalPane);
        if (totalShown)
            SetNumber(total, CollectionTotal(counts));
        else
            Framework::SetDrawObjectText(total, "???");
        const std::size_t used = std::strlen(shown);
        std::snprintf(shown + used, sizeof shown - used, "%s%u/", i != 0 ? ", " : "", CollectionObtained(counts));
        const std::size_t after = std::strlen(shown);
        if (totalShown)
            std::snprintf(shown + after, sizeof shown - after, "%u", CollectionTotal(counts));
        else
            std::snprintf(shown + after, sizeof shown - after, "???");
    }
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the achievement overlay's rows in mode %d: %s", mode, shown);
}

// ---- the front overlay ----

namespace {

constexpr u32 FrontPicturePane = 0x9B239640u, FrontTitlePane = 0xC48D217Bu, PartBPane = 0xB38A11EDu,
              CounterPane = 0x0A1CBD70u, PartCPane = 0x05A0BBCEu, PartAPane = 0x1C5C32A2u,
              CounterAlternativePane = 0xF252538Eu, Button0Pane = 0x259AA252u, Button1Pane = 0x99652819u,
              HeaderGroupPane = 0x022AC7FAu;
constexpr const char* TitlePictures[FrontMenu::HeaderCount] = {
    nullptr,
    nullptr,
    "hr_text_img_title_02",
    "hr_text_img_title_03",
    "hr_text_img_title_04",
    "hr_text_img_title_06",
    "hr_text_img_title_07",
    "hr_text_img_title_05",
    nullptr,
    "hr_text_img_title_08",
    "hr_text_img_title_09",
    "hr_text_img_title_02"};
constexpr int PictureStep = 16;
constexpr int HeaderAlphaStep = 8;

} // namespace

const char* FrontMenu::TitlePicture(int h) {
    return h >= 0 && h < HeaderCount ? TitlePictures[h] : nullptr;
}

FrontMenu::~FrontMenu() {
    picture.Release();
}

u64 FrontMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 8, "front overlay");
        pictureObject = Find(this, FrontPicturePane);
        title = Find(this, FrontTitlePane);
        partA = Find(this, PartAPane);
        partB = Find(this, PartBPane);
        partC = Find(this, PartCPane);
        counterObject = Find(this, CounterPane);
        counterAlternative = Find(this, CounterAlternativePane);
        buttonObjects[0] = Find(this, Button0Pane);
        buttonObjects[1] = Find(this, Button1Pane);
        headerGroup = Find(this, HeaderGroupPane);
        alpha = headerAlpha = headerAlphaTarget = 255;
        pictureAlpha = 0;
        frontPicture = 0;
        SetShown(pictureObject, false);
        pictureObject->SetAlpha(0);
        for (MenuDrawObject* o : {title, partA, counterObject, counterAlternative}) SetShown(o, false);
        // Bound to the empty action as any binding does: hidden, so no bare plate shows.
        SetButtonCallback(0, Nothing);
        SetButtonCallback(1, Nothing);
        flags |= Flags::CursorOwned;
        break;
    case Id::Update:
        Step();
        break;
    case Id::OpenStarted:
        SendMaster(27, 10038);
        Framework::AddInputWindow(this);
        break;
    case Id::Destroy:
        Framework::RemoveInputWindow(this);
        break;
    default:
        break;
    }
    return 0;
}

void FrontMenu::SetHeader(int h, bool withHeaderParts) {
    header = h;
    headerPicture = withHeaderParts ? 1 : 0;
    for (MenuDrawObject* o : {title, partA, counterObject, counterAlternative}) SetShown(o, false);
    if (h == 1 || (h == 0 && !withHeaderParts)) return;
    if (h != 8) {
        const char* name = TitlePicture(h);
        SetShown(title, name != nullptr && ShowNamedTexture(title, name, true));
    }
    if (!withHeaderParts) return;
    SetShown(partA, h != 7);
    // The counter shows the value it holds, the one of construction too.
    if (counter >= 0) SetNumber(counterObject, counter);
    SetShown(counterObject, h != 7 && counter >= 0);
    SetShown(counterAlternative, h != 0 && h != 7 && counter < 0);
}

void FrontMenu::SetCounter(int value) {
    counter = value;
    SetNumber(counterObject, value);
    SetShown(counterObject, value >= 0);
    SetShown(counterAlternative, value < 0);
}

void FrontMenu::SetButtonCallback(int button, Action action) {
    if (button != 0 && button != 1) return;
    if (buttonObjects[button] != nullptr) buttonObjects[button]->SetVisible(false, true);
    buttons[button] = action != nullptr ? action : Nothing;
}

void FrontMenu::Back() {
    SendMaster(17);
}

void FrontMenu::Step() {
    if (headerAlpha > headerAlphaTarget)
        headerAlpha = headerAlpha <= HeaderAlphaStep ? 0 : headerAlpha - HeaderAlphaStep;
    else if (headerAlpha < headerAlphaTarget)
        headerAlpha = headerAlpha > 255 - HeaderAlphaStep - 1 ? 255 : headerAlpha + HeaderAlphaStep;
    const i32 overall = std::clamp(alpha, 0, 255);
    const u8 a = static_cast<u8>(overall * std::clamp(headerAlpha, 0, 255) / 255);
    for (MenuDrawObject* o : {title, partA, counterObject, counterAlternative, partB, partC})
        if (o != nullptr) o->SetAlpha(a);
    for (MenuDrawObject* o : buttonObjects)
        if (o != nullptr) o->SetAlpha(static_cast<u8>(overall));
    if (headerGroup != nullptr) SetShown(headerGroup, headerShown != 0);
    StepPicture();
}

void FrontMenu::StepPicture() {
    if (pictureObject == nullptr) return;
    int step = 0;
    if (pictureAlpha > 0 || frontPicture != 0) {
        HRCommonWork* work = GetHRCommonWork();
        Platform::CacheSlot* slot = work != nullptr ? &work->pools[0] : nullptr;
        void* answer = slot != nullptr
                           ? slot->Request(static_cast<u16>(PictureFile + std::clamp(GetLanguage(), 0, 7)), PictureIndex, 1)
                           : nullptr;
        if (answer != nullptr) {
            if (answer != pictureBuffer) {
                pictureBuffer = answer;
                const u32 capacity = slot->CapacityOf(answer);
                u32 offset = 0;
                if (capacity >= 16) std::memcpy(&offset, static_cast<const u8*>(answer) + 12, 4);
                picture.Release();
                if (offset < capacity &&
                    picture.SetData(static_cast<u8*>(answer) + offset, capacity - offset, "hr_front", GetLanguage())) {
                    if (Ov::Graphics::Texture* t = picture.BackEndTexture())
                        Framework::MenuImageDrawObject::SetTextureSlot(pictureObject->pane, t->GetInstanceId(), 0);
                    nn::diag::LogVerbose(0, "kivo: encyclopedia: the front picture is in (%u x %u)", picture.GetWidth(),
                                         picture.GetHeight());
                } else {
                    nn::diag::LogVerbose(1, "kivo: encyclopedia: the front picture's file holds no picture");
                }
            }
            if (picture.GetWidth() != 0) {
                SetShown(pictureObject, true);
                step = PictureStep;
            }
        }
    }
    if (frontPicture == 0) step = -PictureStep;
    pictureAlpha = static_cast<i16>(std::clamp(pictureAlpha + step, 0, 255));
    SetShown(pictureObject, pictureAlpha > 0);
    pictureObject->SetAlpha(static_cast<u8>(pictureAlpha));
}

} // namespace Kivo::Application::HadrelReport
