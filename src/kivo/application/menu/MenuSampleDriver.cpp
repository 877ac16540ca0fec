#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSampleDriver.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/TitleCommon.h"

#include "kivo/application/menu/EntryMessage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battlemenu/BattleActionsSample.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/application/battlemenu/CameraControlMenu.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmySample.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/menu/DirectTextSample.h"
#include "kivo/application/menu/KeyboardSample.h"
#include "kivo/application/menu/LayoutHelpersSample.h"
#include "kivo/application/menu/ListDrawSample.h"
#include "kivo/application/event/EventMessageCommand.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadWindow.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/OrganizeUnitList.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/result/ResultItemsSample.h"
#include "kivo/application/menu/StatusPagesSample.h"
#include "kivo/application/result/SortieCallsSample.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/menu/SystemMessage.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/SaveDataBase.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/PaneParam.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuScrollBarType2.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

enum class Sample {
    None,
    Message,
    MessageVariant1,
    MessageChoice,
    MessageComment,
    Command,
    Confirm,
    Save,
    Load,
    PartsWindow,
    Window,
    ContextMenu,
    Panes,
    Camera,
    ElementList,
    LineBanner,
    Army,
    SystemMessage,
    DirectText,
    ListHelpers,
    ListDraw,
    Keyboard,
    Organize,
    OrganizeEntry,
    ResultItems,
    SortieCalls,
    Sortie,
    StatusPages,
    ScrollBar,
    Notice,
    UnitDetail,
    UnitFinisher,
    BattleActions,
    UnitPresentation,
    UnitAdmit,
    ItemIcons,
};

std::string g_sampleName;

// The menus are up and the title shows by then; the fading window waits for the title's own
// fade-in to end, so its frames show its fade alone, and so does the save window, whose
// thumbnail is the title's picture under it.
constexpr int OpenFrame = 20;
// A world-map sample run that failed stops stepping (its log line names the file).
constexpr int FadingWindowOpenFrame = 240;
// The command sample decides its third row this many frames after opening and opens a sub-menu.
constexpr int SubMenuDelay = 40;
constexpr int HelpScrollDelay = 150;

// Two pages of two lines: the line and page breaks are the text codes 0x80 and 0x86.
constexpr const char SampleMessage[] = "Welcome to the meadow. Every letter of\xEF\xA3\xBF\x80"
                                       "this message is typed out in turn.\xEF\xA3\xBF\x86"
                                       "The second page follows once\xEF\xA3\xBF\x80"
                                       "the first has been read.";

// The message window's sample goes on to a third page of four short lines, which takes the
// smaller style of long pages.
constexpr const char SampleLongMessage[] = "Welcome to the meadow. Every letter of\xEF\xA3\xBF\x80"
                                           "this message is typed out in turn.\xEF\xA3\xBF\x86"
                                           "The second page follows once\xEF\xA3\xBF\x80"
                                           "the first has been read.\xEF\xA3\xBF\x86"
                                           "The third has four lines:\xEF\xA3\xBF\x80"
                                           "the fog,\xEF\xA3\xBF\x80"
                                           "the road\xEF\xA3\xBF\x80"
                                           "and the camp.";

// Three lines to choose from, the cursor starting on the second (choice code 0x8C, argument 2).
constexpr const char SampleChoice[] = "\xEF\xA3\xBF\x8C\x03Take the meadow path\xEF\xA3\xBF\x80"
                                      "Wait for the others\xEF\xA3\xBF\x80"
                                      "Go back to the camp";
// A battle comment of the sample's first unit, shown for three seconds.
constexpr const char SampleComment[] = "Stay close, the fog hides them.";
constexpr i16 SampleCommentFrames = 180;

Sample g_sample = Sample::None;
int g_frame = 0;
// Frames the camera sample waits once the battle's units are deployed.
constexpr int CameraOpenDelay = 120;
constexpr u32 WeatherMessageRow = 15;
int g_cameraWait = 0;
bool g_opened = false;
EventMessageCommand* g_message = nullptr;
MessageWindow* g_messageWindow = nullptr; // held in the modal stack while it shows the message
i32 g_loggedPage = -1, g_loggedGlyphs = -1, g_loggedState = -1;

MenuCommand* g_command = nullptr;
MenuCommand* g_subMenu = nullptr;
Framework::ContextMenuInfo g_rows[5];
Framework::ContextMenuInfo g_subRows[3];

Sample SampleOf(const std::string& name) {
    if (name == "message") return Sample::Message;
    if (name == "message-window") return Sample::MessageVariant1;
    if (name == "message-choice") return Sample::MessageChoice;
    if (name == "message-comment") return Sample::MessageComment;
    if (name == "command") return Sample::Command;
    if (name == "confirm") return Sample::Confirm;
    if (name == "save") return Sample::Save;
    if (name == "load") return Sample::Load;
    if (name == "parts-window") return Sample::PartsWindow;
    if (name == "window") return Sample::Window;
    if (name == "context") return Sample::ContextMenu;
    if (name == "scroll-bar") return Sample::ScrollBar;
    if (name == "notice") return Sample::Notice;
    if (name == "panes") return Sample::Panes;
    if (name == "camera") return Sample::Camera;
    if (name == "element") return Sample::ElementList;
    if (name == "banner") return Sample::LineBanner;
    if (name == "army") return Sample::Army;
    if (name == "system-message") return Sample::SystemMessage;
    if (name == "direct-text") return Sample::DirectText;
    if (name == "list-helpers") return Sample::ListHelpers;
    if (name == "keyboard") return Sample::Keyboard;
    if (name == "organize") return Sample::Organize;
    if (name == "organize-entry") return Sample::OrganizeEntry;
    if (name == "result-items") return Sample::ResultItems;
    if (name == "sortie-calls") return Sample::SortieCalls;
    if (name == "sortie") return Sample::Sortie;
    if (name == "status-pages") return Sample::StatusPages;
    if (name == "unit-detail") return Sample::UnitDetail;
    if (name == "unit-finisher") return Sample::UnitFinisher;
    if (name == "battle-actions") return Sample::BattleActions;
    if (name == "unit-presentation") return Sample::UnitPresentation;
    if (name == "unit-admit") return Sample::UnitAdmit;
    if (name == "list-draw") return Sample::ListDraw;
    if (name == "item-icons") return Sample::ItemIcons;
    return Sample::None;
}

int CountPanes(const Framework::MenuWindow* w) {
    int n = 0;
    if (w != nullptr && w->drawObjects != nullptr)
        for (u32 i = 0; i < w->drawObjects->count; ++i)
            if (w->drawObjects->objects[i] != nullptr && w->drawObjects->objects[i]->pane != nullptr) ++n;
    return n;
}

// The message window's sound effects still play; each is logged with its frame, so a run can
// tell the typing rhythm apart from the machine's pace.
void (*g_messagePlaySe)(i32) = nullptr;
void LoggedMessageSe(i32 id) {
    nn::diag::LogVerbose(1, "kivo: menu sample: frame %d message sound %d", g_frame, int(id));
    if (g_messagePlaySe != nullptr) g_messagePlaySe(id);
}

// The sample speaker: the balloon stands above this point, its face is the sample unit's picture.
constexpr i16 SpeakerX = 760, SpeakerY = 760;
constexpr const char SpeakerName[] = "Arlen";
bool DrawSampleFace(Framework::MenuDrawObject* portrait, void*, int) {
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(portrait);
    if (image == nullptr) return false;
    image->SetTextureId(FindIconTextureId("icon_arlen"));
    nn::diag::LogVerbose(0, "kivo: menu sample: frame %d message face drawn at %d,%d", g_frame,
                         int(portrait->owner != nullptr ? portrait->owner->x + portrait->x : portrait->x),
                         int(portrait->owner != nullptr ? portrait->owner->y + portrait->y : portrait->y));
    return true;
}

// Layout 3 variant 0 (the speech window, as a balloon above the sample speaker) or variant 1
// (the message window, at the lower left marker).
void OpenMessage(u8 variant, const char* text = SampleMessage) {
    static EventMessageCommand command;
    static EventMessageRequest request;
    request = EventMessageRequest{};
    request.layoutVariant = variant;
    request.positionKind = variant == 0 ? 9 : 2;
    if (variant == 0) {
        request.anchorX = SpeakerX;
        request.anchorY = SpeakerY;
        request.speakerName = SpeakerName;
        request.faceCallback = DrawSampleFace;
    }
    request.records[0].text = text;
    request.records[0].hasText = 1;
    request.recordCount = 1;
    if (g_messageWindowSound.playSe != LoggedMessageSe) {
        g_messagePlaySe = g_messageWindowSound.playSe;
        g_messageWindowSound.playSe = LoggedMessageSe;
    }
    if (!command.Start(request)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no message window could be opened");
        return;
    }
    g_message = &command;
    MessageWindow* w = g_messageWindowSlots[0];
    // The speaker stands on the screen: the tail follows it.
    if (w != nullptr && variant == 0) w->tailFollows = 1;
    // The title's menus come in meanwhile: the message keeps the input as an event's would.
    if (w != nullptr) Framework::PushModalWindow(Framework::g_menuSystem.modal, w);
    g_messageWindow = w;
    nn::diag::LogVerbose(0, "kivo: menu sample: message window on layout 3 variant %d with %d panes, text pane %s",
                         int(variant), CountPanes(w), w != nullptr && !w->textPane[0]->IsDummy() ? "found" : "missing");
}

// Where the balloon went, its tail and its name plate, logged when they change.
void LogPlacement(const MessageWindow* w) {
    static int loggedX = -1, loggedY = -1, loggedTail = -2;
    const int tail = [&] {
        for (int i = 0; i < 4; ++i)
            if (w->tail[i]->IsVisible()) return i;
        return -1;
    }();
    if (int(w->x) == loggedX && int(w->y) == loggedY && tail == loggedTail) return;
    loggedX = int(w->x);
    loggedY = int(w->y);
    loggedTail = tail;
    const Framework::MenuDrawObject* t = tail >= 0 ? w->tail[tail] : nullptr;
    const auto* image = dynamic_cast<const Framework::MenuImageDrawObject*>(t);
    const char* texture = "none";
    static const char* const names[8] = {"hige_down_00", "hige_down_01", "hige_down_02", "hige_down_03",
                                         "hige_up_00",   "hige_up_01",   "hige_up_02",   "hige_up_03"};
    for (const char* n : names)
        if (image != nullptr && image->textureId != -1 && image->textureId == FindIconTextureId(n)) texture = n;
    const int plate = w->namePlate[0]->IsVisible() ? 0 : w->namePlate[1]->IsVisible() ? 1 : -1;
    nn::diag::LogVerbose(
        0,
        "kivo: menu sample: frame %d message at %d,%d size %dx%d kind %d anchor %d,%d tail %s at %d,%d, "
        "name plate %d",
        g_frame, loggedX, loggedY, int(w->placement[2]), int(w->placement[3]), int(w->positionKind), int(w->anchorX),
        int(w->anchorY), texture, t != nullptr ? int(w->x + t->x) : -1, t != nullptr ? int(w->y + t->y) : -1, plate);
}

void StepMessage() {
    if (g_message == nullptr) return;
    MessageWindow* w = nullptr;
    for (MessageWindow* s : g_messageWindowSlots)
        if (s != nullptr) w = s;
    if (w != nullptr && w->GetState() == MessageState::Done && g_messageWindow != nullptr) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_messageWindow);
        g_messageWindow = nullptr;
    }
    if (!g_message->Poll()) {
        nn::diag::LogVerbose(0, "kivo: menu sample: message closed");
        g_message = nullptr;
        return;
    }
    if (w == nullptr) return;
    if (w->paneGlyphs != g_loggedGlyphs || w->panePage != g_loggedPage) {
        g_loggedGlyphs = w->paneGlyphs;
        g_loggedPage = w->panePage;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d message page %d of %d shows %d of %d glyphs", g_frame,
                             w->panePage + 1, w->PageCount(), w->paneGlyphs, w->PageChars(w->panePage));
    }
    LogPlacement(w);
    static i32 loggedCursor = -1, loggedResult = -1;
    if (w->choiceCursor != loggedCursor && w->choicesBuilt != 0) {
        loggedCursor = w->choiceCursor;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d message choice cursor on line %d", g_frame,
                             int(loggedCursor));
    }
    if (w->GetChoiceResult() != loggedResult) {
        loggedResult = w->GetChoiceResult();
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d message choice result %d", g_frame, int(loggedResult));
    }
    if (w->GetState() != g_loggedState) {
        g_loggedState = w->GetState();
        nn::diag::LogVerbose(1, "kivo: menu sample: frame %d message state %d", g_frame, g_loggedState);
    }
}

// The sample's first unit: a player unit (side 1) standing where the battle camera looks.
UNIT g_commentUnit;
BattleMessageWindow* g_comment = nullptr;

void OpenComment() {
    g_commentUnit.param.side = 1;
    g_commentUnit.param.nameId = 1;
    static BattleCommentRecord record;
    record = BattleCommentRecord{&g_commentUnit, SampleComment, SampleCommentFrames, 0, 1};
    if (g_messageWindowSound.playSe != LoggedMessageSe) {
        g_messagePlaySe = g_messageWindowSound.playSe;
        g_messageWindowSound.playSe = LoggedMessageSe;
    }
    g_comment = CreateBattleMessageWindow(&record);
    if (g_comment == nullptr) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no comment window could be opened");
        return;
    }
    g_comment->ShowComment();
    // Over the title no battle camera shows the unit: it stands where the sample speaker does.
    g_comment->anchorX = SpeakerX;
    g_comment->anchorY = SpeakerY;
    nn::diag::LogVerbose(
        0,
        "kivo: menu sample: frame %d battle comment of a side %d unit on layout 3 variant %d, kind %d, "
        "tail side %u, priority %d, for %d frames",
        g_frame, int(g_commentUnit.param.side), int(g_comment->layoutVariant), int(g_comment->positionKind),
        g_comment->tailSide, int(g_comment->priority), int(g_comment->duration));
}

void StepComment() {
    if (g_comment == nullptr) return;
    LogPlacement(g_comment);
    static i32 loggedPhase = -1;
    if (g_comment->phase != loggedPhase) {
        loggedPhase = g_comment->phase;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d battle comment phase %d after %d updates", g_frame,
                             int(loggedPhase), int(g_comment->counter));
    }
    if (g_comment->phase == 3) {
        DestroyMessageWindow(g_comment);
        g_comment = nullptr;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d battle comment closed", g_frame);
    }
}

void FillRows(Framework::ContextMenuInfo* rows, const char* const* labels, const i16* commands, int count,
              const char* const* helps = nullptr) {
    for (int i = 0; i < count; ++i) {
        rows[i] = Framework::ContextMenuInfo{};
        if (helps != nullptr) rows[i].helpText = helps[i];
        rows[i].kind = Framework::ContextMenuInfo::KindCommand;
        rows[i].textId = commands[i];
        rows[i].label = labels[i];
        rows[i].enabled = 1;
        rows[i].value = static_cast<u16>(i);
    }
}

void LogRows(const char* what, const MenuCommand* m) {
    nn::diag::LogVerbose(0, "kivo: menu sample: %s on \"mn_command\" with %d panes, %d rows of %.0f x %.0f", what,
                         CountPanes(m), m->info.rowCount, m->rowWidth, m->rowHeight);
}

void OpenCommand() {
    // The sample's menu stands for a scene root that has finished opening: the scene change's
    // block bit goes, so the select help may open over it.
    MenuBlockFlags[15] &= ~(1u << 4);
    static const char* const labels[5] = {"Attack", "Guard", "Item", "System", "End"};
    static const i16 commands[5] = {1, 2, 3, 4, 5};
    FillRows(g_rows, labels, commands, 5);
    MenuCommandOpenInfo info;
    info.rows = g_rows;
    info.rowCount = 5;
    info.displayedRows = 5;
    g_command = CreateMenuCommand(&info);
    if (g_command == nullptr) return;
    g_command->Open(false, true);
    LogRows("command menu", g_command);
}

void StepCommand() {
    // The title box sizes its plate to its name on its updates after it was filled.
    if (g_command != nullptr && g_command->title != nullptr && g_frame == OpenFrame + SubMenuDelay + 5) {
        const MenuMainCommandItem* t = g_command->title;
        nn::diag::LogVerbose(
            0, "kivo: menu sample: title box plate %d wide, its name %d wide at %d", static_cast<int>(t->plate->w),
            static_cast<int>(Framework::GetDrawObjectTextWidth(t->name)), static_cast<int>(t->name->x));
        return;
    }
    // Later the cursor goes to the second row, whose help line is too wide and scrolls.
    if (g_subMenu != nullptr && g_frame == OpenFrame + SubMenuDelay + HelpScrollDelay) {
        if (g_subMenu->table != nullptr) g_subMenu->table->SetCursorImmediate(1, false);
        g_subMenu->MoveCursorTo(1);
        MenuHelp* help = MenuHelp::GetCurrent();
        nn::diag::LogVerbose(0, "kivo: menu sample: sub-menu cursor on row 1, its help line %d wide",
                             help != nullptr ? static_cast<int>(Framework::GetDrawObjectTextWidth(help->Text())) : 0);
        return;
    }
    if (g_command == nullptr || g_subMenu != nullptr || g_frame != OpenFrame + SubMenuDelay) return;
    // As an owner does on a decided row that has a sub-menu: the menu closes on the row (its
    // title box shows it) and the sub-menu opens under it.
    static const char* const labels[3] = {"Potion", "Ether", "Antidote"};
    static const i16 commands[3] = {3, 3, 3};
    // The help line shows the row under the cursor.
    // The second row's line is wider than the help window: it scrolls and starts over.
    static const char* const helps[3] = {
        "Restores a little health.",
        ("Restores a little magic to one ally: brewed from blue meadow flowers, it works at once, even in the "
         "middle of a battle in the hills."),
        "Cures poison."};
    FillRows(g_subRows, labels, commands, 3, helps);
    CloseCommand(g_command, 2, false, false);
    MenuCommandOpenInfo info;
    info.rows = g_subRows;
    info.rowCount = 3;
    info.displayedRows = 3;
    g_subMenu = CreateMenuCommand(&info);
    if (g_subMenu == nullptr) return;
    g_subMenu->parentMenu = g_command;
    g_subMenu->Open(false, true);
    g_subMenu->SetCursor(); // its first row's help line shows
    LogRows("sub-menu", g_subMenu);
    const MenuMainCommandItem* t = g_command->title;
    nn::diag::LogVerbose(0, "kivo: menu sample: title box %s for row %d",
                         t != nullptr && t->shown != 0 ? "shown" : "hidden", t != nullptr ? t->shownRow : -1);
}

void OpenConfirm() {
    ConfirmParam p;
    p.message = "Return to the title screen?";
    p.labels[0] = "Yes";
    p.labels[1] = "No";
    p.defaultCursor = 1;
    OpenConfirmWindow(&p);
    const MenuConfirmWindow* w = g_confirmWindows.main;
    nn::diag::LogVerbose(0,
                         "kivo: menu sample: confirm dialog on \"mn_commonwin_confirm\" with %d panes, caption \"%s\"",
                         CountPanes(w), w != nullptr && w->param.caption != nullptr ? w->param.caption : "");
}

void StepConfirm() {
    const i32 state = GetConfirmWindowState();
    if (state == g_loggedState) return;
    g_loggedState = state;
    if (state == MenuConfirmWindow::Finished) {
        nn::diag::LogVerbose(0, "kivo: menu sample: confirm answered %d", GetConfirmWindowCursor());
        CloseConfirmWindow();
    } else {
        nn::diag::LogVerbose(1, "kivo: menu sample: frame %d confirm state %d", g_frame, state);
    }
}

// The sample parts window: its package and chip picture read through a load group, its draw
// objects made from the package's first window record once the group has finished.
class SamplePartsWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
    Framework::MenuLoadGroup group;
    bool loaded = false;
    bool shown = false;
    bool logMessages = false;
    int layoutId = -1;
    int openedFrame = -1;
};
SamplePartsWindow* g_partsWindow = nullptr;

u64 SamplePartsWindow::Procedure(const Framework::WindowMsg& msg) {
    namespace Id = Framework::WindowMsgId;
    if (msg.id == Framework::MenuLoadGroupDoneMsg) loaded = true;
    if (!logMessages) return 0;
    if (msg.id == Id::OpenStarted || msg.id == Id::OpenFinished || msg.id == Id::CloseStarted ||
        msg.id == Id::CloseFinished || msg.id == Id::Destroy)
        nn::diag::LogVerbose(0, "kivo: menu sample: window message %u at frame %d", msg.id, g_frame);
    if (msg.id == Id::OpenFinished) openedFrame = g_frame;
    if (msg.id == Id::Destroy) g_partsWindow = nullptr;
    return 0;
}
constexpr i32 SampleNumber = 1234;
constexpr u8 SampleGaugePercent = 60;
constexpr const char* SampleCaption = "PARTS";

void OpenPartsWindow(const char* layout = "mn_sample_window") {
    const int id = Framework::GetLayoutIdByName(layout);
    SamplePartsWindow* w = Framework::NewMenuWindow<SamplePartsWindow>();
    if (w == nullptr || id < 0) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no parts window (layout id %d)", id);
        return;
    }
    w->Open(0, nullptr);
    w->layoutId = id;
    w->group.Begin(w);
    const bool reading = w->group.RequestLayout(id, true, 0) != nullptr;
    w->group.Close();
    g_partsWindow = w;
    nn::diag::LogVerbose(0, "kivo: menu sample: parts window layout %d requested (%s)", id,
                         reading ? "reading" : "cached");
}

void StepPartsWindow() {
    SamplePartsWindow* w = g_partsWindow;
    if (w == nullptr || !w->loaded || w->shown) return;
    w->shown = true;
    Framework::PartsPack* pack = Framework::FindPartsPack(static_cast<u32>(w->layoutId));
    int chips = 0;
    for (u32 i = 0; i < pack->parts.GetChipCount(); ++i) {
        i16 chipId = 0;
        u16 number = 0;
        if (pack->parts.GetChip(i, chipId, number) &&
            Framework::FindChipTexture(pack->parts.ChipCode(number))->texture != nullptr)
            ++chips;
    }
    if (!Framework::BuildDrawObjectsFromParts(w, &pack->parts, 0)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: parts window layout %d has no window record", w->layoutId);
        return;
    }
    // A value to show: the number and the gauge's fill.
    for (u32 i = 0; i < w->drawObjects->count; ++i) {
        Framework::MenuDrawObject* o = w->drawObjects->objects[i];
        if (auto* number = dynamic_cast<Framework::MenuNumDrawObject*>(o)) number->SetValue(SampleNumber);
        if (auto* gauge = dynamic_cast<Framework::MenuGaugeDrawObject*>(o)) gauge->percent = SampleGaugePercent;
        if (dynamic_cast<Framework::MenuTextDrawObject*>(o) != nullptr) Framework::SetDrawObjectText(o, SampleCaption);
    }
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    if (root != nullptr) Framework::MenuWindow::Open(root->root, w, nullptr);
    // The frame's centre slice, as the group's frame took it from the pack.
    Framework::PartsSprite centre;
    if (Framework::GetChipRecord(*pack, 1, 0, 4, centre))
        nn::diag::LogVerbose(0, "kivo: menu sample: chip record 1/0/4 of the pack: (%u, %u) %u x %u", unsigned(centre.u),
                             unsigned(centre.v), unsigned(centre.Width()), unsigned(centre.Height()));
    nn::diag::LogVerbose(0,
                         "kivo: menu sample: parts window on layout %d with %d draw objects, %d of %u chip textures "
                         "made, %d requests",
                         w->layoutId, w->drawObjects != nullptr ? int(w->drawObjects->count) : 0, chips,
                         pack->parts.GetChipCount(), int(w->group.completed));
}

// The item-icon sample: a list of three item pictures (window 1 of the sample package), the
// sample's first two items and an empty row, each carrying the item-icon overlay of the resident
// icon window and its own parts.
constexpr u16 SampleIconRowItems[3] = {1, 2, 0};
constexpr i32 SampleIconRowIds[3] = {10, 11, 12};
constexpr u64 SampleIconFilledRow = 717;

void StepItemIconsSample() {
    SamplePartsWindow* w = g_partsWindow;
    if (w == nullptr || !w->loaded || w->shown) return;
    w->shown = true;
    Framework::PartsPack* pack = Framework::FindPartsPack(static_cast<u32>(w->layoutId));
    MenuIcon* icon = MenuIcon::Current();
    nn::diag::LogVerbose(0, "kivo: menu sample: item icon window holds %d of 5 parts",
                         icon != nullptr ? icon->PartCount() : 0);
    if (pack == nullptr || !Framework::BuildDrawObjectsFromParts(w, &pack->parts, 1)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: item icon list on layout %d has no window record", w->layoutId);
        return;
    }
    for (int r = 0; r < 3; ++r) {
        Framework::MenuDrawObject* picture = Framework::FindDrawObjectById(w->drawObjects, SampleIconRowIds[r]);
        const u64 user = SampleIconRowItems[r] != 0 ? SampleIconFilledRow : 0;
        picture->SetUserData(DrawItemIconOverlay, user);
        nn::diag::LogVerbose(0, "kivo: menu sample: item row %d holds %u, its picture %s with user value %u", r,
                             unsigned(SampleIconRowItems[r]), picture->IsDummy() ? "missing" : "overlaid",
                             unsigned(user));
    }
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0); root != nullptr)
        Framework::MenuWindow::Open(root->root, w, nullptr);
}

// The parts window opened and closed with a timed fade: its transition messages and its alpha
// on the way are logged; it closes a second after it has opened.
constexpr u16 SampleFadeMs = 1500;
constexpr int SampleShownFrames = 60;

void StepTransitionWindow() {
    SamplePartsWindow* w = g_partsWindow;
    if (w == nullptr) return;
    if (!w->shown && w->loaded) {
        w->logMessages = true;
        w->transition.kind = Framework::MenuWindowAnim::KindFade;
        w->transition.durationMs = SampleFadeMs;
        StepPartsWindow();
        return;
    }
    if (!w->shown) return;
    const u8 state = w->transition.state;
    if (state == Framework::MenuWindowAnim::Opening || state == Framework::MenuWindowAnim::Closing)
        nn::diag::LogVerbose(0, "kivo: menu sample: window %s at frame %d, alpha %u",
                             state == Framework::MenuWindowAnim::Opening ? "opening" : "closing", g_frame,
                             w->drawState.alpha);
    if (w->openedFrame >= 0 && g_frame == w->openedFrame + SampleShownFrames) Framework::MenuWindow::StartClose(w);
}

// The panes sample: a window over "mn_sample_panes" that takes the pointer. Its slider's value
// is logged as it changes and shown by the numeric pane and, times five, by the gauge.
class SamplePanesWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Destroy) destroyed = true;
        return 0;
    }
    bool destroyed = false;
};
SamplePanesWindow* g_panesWindow = nullptr;
i32 g_loggedSliderValue = -1;
constexpr i32 SampleGaugeScale = 5;

void OpenPanesWindow() {
    const int id = Framework::GetLayoutIdByName("mn_sample_panes");
    SamplePanesWindow* w = Framework::NewMenuWindow<SamplePanesWindow>();
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    if (w == nullptr || root == nullptr || id < 0) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no panes window (layout id %d)", id);
        return;
    }
    w->Open(0, nullptr);
    if (!w->LoadLayout(id, 0)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: the panes layout %d did not load", id);
        return;
    }
    w->flags |= Framework::MenuWindowFlags::LayoutPointer;
    Framework::MenuWindow::Open(root->root, w, nullptr);
    // The pointer goes to the window that holds the input, as a game screen's would.
    Framework::PushModalWindow(Framework::g_menuSystem.modal, w);
    g_panesWindow = w;
    ks::lyt::Instance* instance = w->GetLayoutInstance();
    ks::lyt::RootPane* panes = instance != nullptr ? instance->getRootPane() : nullptr;
    const bool slider = panes != nullptr && panes->findChildPaneByName("panes_slider").found;
    const bool gauge = panes != nullptr && panes->findChildPaneByName("panes_gauge").found;
    const bool number = panes != nullptr && panes->findChildPaneByName("panes_number").found;
    nn::diag::LogVerbose(0, "kivo: menu sample: panes window on layout %d (slider %d, gauge %d, numeric %d)", id,
                         slider, gauge, number);
    // The caption's label text is laid out on its pane through the game's text objects.
    const ks::lyt::PaneBase::FoundPane caption =
        panes != nullptr ? panes->findChildPaneByName("panes_caption") : ks::lyt::PaneBase::FoundPane{nullptr, false};
    nn::diag::LogVerbose(0, "kivo: menu sample: panes caption has %d laid-out line(s)",
                         Framework::GetTextPaneLineCount(caption.found ? caption.pane : nullptr));
}

void StepPanesWindow() {
    SamplePanesWindow* w = g_panesWindow;
    if (w == nullptr || w->destroyed) return;
    ks::lyt::Instance* instance = w->GetLayoutInstance();
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    if (root == nullptr) return;
    auto* slider = dynamic_cast<ks::lyt::SliderPane*>(root->findChildPaneByName("panes_slider").pane);
    if (slider == nullptr || slider->getSliderParam() == nullptr) return;
    const i32 value = slider->getSliderParam()->getValue();
    if (value != g_loggedSliderValue) {
        nn::diag::LogVerbose(0, "kivo: menu sample: slider value %d at frame %d%s", value, g_frame,
                             slider->isDragging() ? " (dragging)" : "");
        g_loggedSliderValue = value;
    }
    const ks::lyt::PaneBase::FoundPane gauge = root->findChildPaneByName("panes_gauge");
    // The gauge's draw object hands its fill to the pane, as the menus' gauges do.
    if (gauge.found && gauge.pane->getParam() != nullptr)
        if (auto* g = dynamic_cast<Framework::MenuGaugeDrawObject*>(w->FindDrawObject(gauge.pane->getParam()->hashId)))
            g->percent = static_cast<u8>(std::min(value * SampleGaugeScale, 100));
    const ks::lyt::PaneBase::FoundPane number = root->findChildPaneByName("panes_number");
    // So does the number's, through its draw object.
    if (number.found && number.pane->getParam() != nullptr)
        if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(w->FindDrawObject(number.pane->getParam()->hashId)))
            n->SetValue(value);
}

// The sample context menu: four items, the third opening a three-item sub-menu beside it. The
// pad (an input script) moves the cursor and decides; the chosen value is logged. The menus
// keep the input in the modal stack, as a game screen's would over the title.
constexpr u16 SubMenuValue = 3;
Framework::MenuContextMenu* g_context = nullptr;
Framework::MenuContextMenu* g_contextSub = nullptr;
Framework::ContextMenuInfo g_contextRows[4];
Framework::ContextMenuInfo g_contextSubRows[3];
int g_loggedCursor = -1;

void FillContextRows(Framework::ContextMenuInfo* rows, const char* const* labels, int count, u16 firstValue) {
    for (int i = 0; i < count; ++i) {
        rows[i].Clear();
        rows[i].label = labels[i];
        rows[i].value = static_cast<u16>(firstValue + i);
        rows[i].enabled = 1;
        rows[i].decideSound = 1;
    }
}

void OpenContextSubMenu() {
    static const char* const labels[3] = {"Potion", "Ether", "Antidote"};
    FillContextRows(g_contextSubRows, labels, 3, 31);
    Framework::MenuContextMenu* sub = Framework::CreateContextMenuWindow(0, nullptr);
    if (sub == nullptr) return;
    sub->parentMenu = g_context;
    g_context->subWindow = sub;
    sub->closeOnSelect = 1;
    sub->onSelect = [](i16 v) { nn::diag::LogVerbose(0, "kivo: menu sample: context menu chose %d", v); };
    sub->onClosed = [] {
        if (g_contextSub != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_contextSub);
        g_contextSub = nullptr;
    };
    i32 at[2] = {0, 0};
    g_context->PlaceBesideItem(at, SubMenuValue, false, true);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, sub);
    g_contextSub = sub;
    sub->Popup(g_contextSubRows, 3, at[0], at[1]);
    nn::diag::LogVerbose(0, "kivo: menu sample: sub-menu with %zu rows at %d,%d", sub->items.size(), int(sub->x),
                         int(sub->y));
}

void OpenContextMenu() {
    static const char* const labels[4] = {"Attack", "Defend", "Items", "Wait"};
    FillContextRows(g_contextRows, labels, 4, 1);
    g_contextRows[2].hasSubMenu = 1;
    Framework::MenuContextMenu* m = Framework::CreateContextMenuWindow(0, nullptr);
    if (m == nullptr) return;
    m->onSelect = [](i16 v) {
        if (v == SubMenuValue)
            OpenContextSubMenu();
        else
            nn::diag::LogVerbose(0, "kivo: menu sample: context menu chose %d", v);
    };
    m->onClosed = [] {
        if (g_context != nullptr) {
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_context);
            nn::diag::LogVerbose(0, "kivo: menu sample: context menu closed with its list at top %d, cursor %d",
                                 g_context->closedTop, g_context->closedCursor);
        }
        g_context = nullptr;
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, m);
    g_context = m;
    m->Popup(g_contextRows, 4, 60, 60);
    nn::diag::LogVerbose(0, "kivo: menu sample: context menu on \"%s\" with %d panes, %zu rows", m->LayoutName,
                         CountPanes(m), m->items.size());
}

void StepContextMenu() {
    Framework::MenuContextMenu* m = g_contextSub != nullptr ? g_contextSub : g_context;
    if (m == nullptr || m->list == nullptr) return;
    const int cursor = m->list->cursorIndex + (m == g_contextSub ? 100 : 0);
    if (cursor == g_loggedCursor) return;
    g_loggedCursor = cursor;
    nn::diag::LogVerbose(0, "kivo: menu sample: frame %d %s cursor on row %d", g_frame,
                         m == g_contextSub ? "sub-menu" : "context menu", cursor % 100);
    const int row = cursor % 100;
    if (row >= 0 && static_cast<size_t>(row) < m->items.size())
        nn::diag::LogVerbose(0, "kivo: menu sample: the pointer is %s the button of item %d", 
                             m->IsPointerOnItem(static_cast<i16>(m->items[row].value)) ? "on" : "off",
                             m->items[row].value);
}

// The fading scroll bar beside a context menu that shows two of its four rows: the bar fades in
// (the content is longer than the view) and its thumb follows the list's scroll.
Framework::MenuScrollBarType2* g_scrollBar = nullptr;
bool g_scrollBarFaded = false;
i32 g_scrollBarRow = -1;
constexpr int ScrollBarVariant = 15; // of the common windows, layout 1
constexpr u16 ScrollBarRows = 2;

void OpenScrollBarSample() {
    static const char* const labels[4] = {"Attack", "Defend", "Items", "Wait"};
    FillContextRows(g_contextRows, labels, 4, 1);
    Framework::MenuContextMenu* m = Framework::CreateContextMenuWindow(0, nullptr);
    if (m == nullptr) return;
    m->maxRows = ScrollBarRows;
    m->onClosed = [] {
        if (g_context != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_context);
        g_context = nullptr;
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, m);
    g_context = m;
    m->Popup(g_contextRows, 4, 60, 60);
    Framework::MenuScrollBarType2* bar = Framework::CreateScrollBar(nullptr, 0);
    if (bar == nullptr || m->list == nullptr) return;
    if (!bar->AttachLayout(1, ScrollBarVariant))
        nn::diag::LogVerbose(0, "kivo: menu sample: the scroll bar's layout lacks a part");
    const i32 pitch = m->list->itemHeight;
    bar->viewSize = ScrollBarRows * pitch;
    bar->contentSize = static_cast<i32>(m->items.size()) * pitch;
    bar->SetTrackLength(static_cast<int>(m->list->listWindow->height));
    bar->ResetFade();
    Framework::MenuWindow::Open(Framework::GetMenuRootWindow(0)->root, bar, nullptr);
    g_scrollBar = bar;
    nn::diag::LogVerbose(0, "kivo: menu sample: scroll bar beside %zu rows showing %u: view %d of %d, track %d",
                         m->items.size(), ScrollBarRows, bar->viewSize, bar->contentSize, bar->trackLength);
}

void StepScrollBarSample() {
    Framework::MenuScrollBarType2* bar = g_scrollBar;
    Framework::MenuContextMenu* m = g_context;
    if (bar == nullptr || m == nullptr || m->list == nullptr) return;
    // Beside the menu's frame, at its list's top.
    const Framework::MenuDrawObject::Rect frame = m->frameObject != nullptr ? m->frameObject->GetPaneRect(false)
                                                                            : Framework::MenuDrawObject::Rect{};
    Framework::MenuWindow::SetScreenPosition(bar, static_cast<int>(m->x + frame.w + 8), static_cast<int>(m->y));
    if (m->list->scrollRow != g_scrollBarRow) {
        g_scrollBarRow = m->list->scrollRow;
        bar->SetScrollPosition(g_scrollBarRow * m->list->itemHeight);
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d scroll bar at row %d, alpha %d", g_frame, g_scrollBarRow,
                             bar->alpha);
    }
    if (bar->alpha == 255 && !g_scrollBarFaded) {
        g_scrollBarFaded = true;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d the scroll bar has faded in", g_frame);
    }
}

// Three notices queued at once (an item, a new thing and a warning) for the resident notice
// window to take over the title.
void QueueSampleNotices() {
    GAME_PROGRESS_RECORD& record = GetProgressRecord();
    int queued = 0;
    for (u32 kind : {0u, 1u, 3u})
        queued += AddNotice(record, kind, 1, 3) ? 1 : 0;
    nn::diag::LogVerbose(0, "kivo: menu sample: %d notices queued at frame %d (kinds 0, 1 and 3)", queued, g_frame);
}

// The save/load window: opened as the title's load would open it (the save window as a game
// menu would); its rows, dialogs and outcome are logged.
int g_loggedAnswer = -1;
bool g_rowsLogged = false;
int g_chosenSlot = -1;
std::string g_loggedDialog;

void OpenSaveLoad(bool save) {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr || !m->Open(save ? MenuSaveLoadManager::OpenSave : MenuSaveLoadManager::OpenLoad, !save, 0)) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no save/load window could be opened");
        return;
    }
    nn::diag::LogVerbose(0, "kivo: menu sample: %s window on \"mn_save_load\" with %d panes", save ? "save" : "load",
                         CountPanes(m->window));
}

// How many of a row's panes the layout shows.
int ShownRowPanes(MenuSaveLoad::MenuSaveLoadWindow* w, int row) {
    auto* lo =
        dynamic_cast<Framework::MenuListDrawObject*>(FindByPaneHash(w->drawObjects, MenuSaveLoad::SaveLoadPane::List));
    int n = 0;
    if (lo != nullptr)
        for (u32 hash : MenuSaveLoad::RowPane::Drawn)
            if (ks::lyt::PaneBase* p = lo->FindItemChild(u32(row), hash);
                p != nullptr && p->getParam()->getData().hidden == 0)
                ++n;
    return n;
}

void LogSaveLoadRows(MenuSaveLoad::MenuSaveLoadWindow* w) {
    using namespace MenuSaveLoad;
    RowSettings settings;
    settings.language = GetLanguage();
    settings.mode = w->mode == 1 ? SaveListMode::Save : SaveListMode::Load;
    nn::diag::LogVerbose(0, "kivo: menu sample: %d rows", w->list.rowsFilled);
    for (i32 i = 0; i < w->list.rowsFilled && size_t(i) < w->list.entries.size(); ++i) {
        const SaveListEntry& e = w->list.entries[size_t(i)];
        const RowView v = DescribeRow(e, *g_menuSaveLoadManager->Slot(e.slot), settings);
        auto text = [&v](u32 pane) {
            const char* t = v.TextOf(pane);
            return t != nullptr ? t : "-";
        };
        const char* what = e.kind == SaveListEntry::NewSave    ? "new save"
                           : v.Shows(RowPane::Empty1)          ? "damaged or empty"
                           : e.kind == SaveListEntry::AutoSave ? "auto-save"
                                                               : "save";
        nn::diag::LogVerbose(0,
                             "kivo: menu sample: row %d slot %d (%s) shows %d panes: number %s, chapter \"%s\", "
                             "date %s %s, play %s:%s",
                             i, e.slot, what, ShownRowPanes(w, i), text(RowPane::Number), text(RowPane::Chapter),
                             text(RowPane::Date), text(RowPane::Time), text(RowPane::Hours), text(RowPane::Minutes));
    }
}

void StepSaveLoad() {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr) return;
    MenuSaveLoad::MenuSaveLoadWindow* w = m->window;
    if (w != nullptr) {
        if (w->state != g_loggedState) {
            g_loggedState = w->state;
            nn::diag::LogVerbose(1, "kivo: menu sample: frame %d save/load window state %d", g_frame, g_loggedState);
        }
        // Once every row made is drawn.
        bool drawn = w->listReady != 0 && w->list.rowsFilled > 0;
        for (i32 i = 0; drawn && i < w->list.rowsFilled; ++i)
            drawn = w->list.entries[size_t(i)].rowDrawn != 0;
        if (drawn && !g_rowsLogged) {
            g_rowsLogged = true;
            LogSaveLoadRows(w);
        }
        if (w->cursorIndex >= 0 && size_t(w->cursorIndex) < w->list.entries.size() &&
            w->state != MenuSaveLoad::MenuSaveLoadWindow::Idle)
            g_chosenSlot = w->list.entries[size_t(w->cursorIndex)].slot;
    }
    const MenuConfirmWindow* c = g_confirmWindows.main;
    const std::string shown =
        c != nullptr && g_confirmWindows.open != 0 && c->param.message != nullptr ? c->param.message : "";
    if (shown != g_loggedDialog) {
        g_loggedDialog = shown;
        if (!shown.empty()) nn::diag::LogVerbose(0, "kivo: menu sample: dialog \"%s\"", shown.c_str());
    }
    const int answer = m->Poll();
    if (answer == g_loggedAnswer) return;
    g_loggedAnswer = answer;
    if (answer == 2) nn::diag::LogVerbose(0, "kivo: menu sample: save/load window cancelled");
    if (answer != 3) return;
    if (g_sample == Sample::Save) {
        nn::diag::LogVerbose(0, "kivo: menu sample: saved slot %d", g_chosenSlot);
    } else {
        const Framework::SaveDataBase& game = SaveLoad::GameImage();
        nn::diag::LogVerbose(0, "kivo: menu sample: loaded slot %d (a game image of %llu bytes)", g_chosenSlot,
                             static_cast<unsigned long long>(game.image != nullptr ? game.capacity : 0));
    }
}

// The system message over the title: "The game was loaded." at the screen's centre, read
// when the player presses on; each display state it passes through is logged.
constexpr i32 SampleSystemMessageText = 1088;
i32 g_systemMessageState = -1;

void OpenSampleSystemMessage() {
    if (!OpenSystemMessage(SampleSystemMessageText, nullptr, 960, 540, 0, true))
        nn::diag::LogVerbose(0, "kivo: menu sample: no system message could be opened");
}

void StepSampleSystemMessage() {
    const CommonMessageWindow* w = GetSystemMessage();
    if (w != nullptr && w->GetDisplayState() != g_systemMessageState) {
        g_systemMessageState = w->GetDisplayState();
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d system message state %d", g_frame, g_systemMessageState);
    }
    if (w == nullptr && g_systemMessageState < 0) return;
    if (PollSystemMessageClose(true, false) && w != nullptr && GetSystemMessage() == nullptr) {
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d system message finished", g_frame);
        g_systemMessageState = -2;
    }
}

// The organize top over the sample army in mode 0, as the world map opens it; once it is gone
// the screen is cleared again (the scene under it would fade in itself).
bool g_organizeOpened = false;

void OpenSampleOrganize(bool entryMessage = false) {
    RunArmySample();
    if (entryMessage) {
        // The third roster slot's unit joined while the army was away: the top tells of it first.
        g_entryMessage = EntryMessageRecord{};
        g_entryMessage.unit = UnitRef{2, UnitRefRoster, -1};
        g_entryMessage.pending[0] = -2;
    }
    // The story has opened the class change, so the list offers the class list.
    SetVariable(GameFlagWorkStore(), ClassChangeFlag, 1);
    // Two units serve under other affiliations than the first: the leader under the army's own
    // name, the third roster slot under the hill clans; the union is number 3.
    g_army.roster[0].param.variantFlags = static_cast<u16>((g_army.roster[0].param.variantFlags & ~0x1Fu) | 19u);
    g_army.roster[2].param.variantFlags = static_cast<u16>((g_army.roster[2].param.variantFlags & ~0x1Fu) | 2u);
    SetVariable(GameFlagWorkStore(), OrganizeUnionName::NumberFlag, 3);
    OrganizeMode = 0;
    SetUnitListMode(0);
    const u32 count = BuildArmyUnitList(OrganizeUnitEntries);
    g_organizeOpened = OpenOrganizeTop(OrganizeUnitEntries, count) != nullptr;
}

void StepSampleOrganize() {
    if (!g_organizeOpened || OrganizeTopInstance != nullptr) return;
    g_organizeOpened = false;
    nn::diag::LogVerbose(0, "kivo: menu sample: frame %d the organize top is gone (menu bit %u)", g_frame,
                         unsigned(MenuActiveMask & 1u));
    StartScreenFade(0, 10, 1);
}

// The sortie screen before the sample battle: once a new game's story is about to take its
// first step, the army is filled, the story waits and the map's next menu opens the screen; the
// battle follows once the screen is gone.
int g_sortiePhase = 0;
void StepSortieSample() {
    if (g_sortiePhase == 0) {
        // The sample army joins once the title has chosen the new game, while its data (the hero's
        // template) is still there.
        const Title::MasterControl* title = Title::MasterControl::Get();
        if (title == nullptr || title->exitMode != Title::MasterControl::ExitNewGame) return;
        RunArmySample();
        g_sortiePhase = 5;
    } else if (g_sortiePhase == 5) {
        // The story's first step waits from the frame the new game asks for it.
        if (g_gameStateSwitch.sceneKind != 1) return;
        g_gameStateStep.wait = 1;
        g_sortiePhase = 1;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d the story waits for the sortie screen", g_frame);
    } else if (g_sortiePhase == 1) {
        // Once the title is gone, the map asks for the sortie screen.
        if (Title::MasterControl::Get() != nullptr) return;
        SetNextMenu(5);
        g_sortiePhase = 2;
    } else if (g_sortiePhase == 2 && SortieTopInstance != nullptr) {
        g_sortiePhase = 3;
    } else if (g_sortiePhase == 3 && SortieTopInstance == nullptr) {
        g_gameStateStep.wait = 0;
        g_sortiePhase = 4;
        nn::diag::LogVerbose(0, "kivo: menu sample: frame %d the sortie screen is gone; the story goes on", g_frame);
    }
}

// The unit detail's first unit goes armed: the sword and the helm, two carried consumables, a
// skill and a finishing move beside the magic the army sample chose.
void EquipSampleDetailUnit() {
    ARMY_UNIT_SLOT& hero = g_army.roster[1];
    if (hero.inUse == 0) {
        return;
    }
    UNIT_PARAM& u = hero.param;
    (void)EquipItem(u, 0, 1, false, nullptr);
    (void)EquipItem(u, 2, 3, false, nullptr);
    SetSecondEntry(&u, 0, 4);
    SetSecondEntry(&u, 1, 5);
    SetAbilitySlot(&u, 0, 2);
    // A skill with levels, part way to its next one: the item information's skill panel.
    SetAbilitySlot(&u, 1, 6);
    u.abilities.slots[1].a = 2;
    u.abilities.slots[1].c = 145;
    u.heldArts[0] = 12;
    if (u.setSpells[0] == 0) {
        u.setSpells[0] = 1004;
    }
    // A charm of each kind the window lists, and a level cap above the hero's level.
    SetItemCount(g_army, 1604, 1);
    SetItemCount(g_army, 1605, 1);
    SetVariable(GameFlagWorkStore(), 2178, 10);
    // The class change offers the hero his own class and the Squire's, two crests in stock; the
    // hero joined without the event mark that would hold his class, and carries the other word.
    u.variantFlags = static_cast<u16>((u.variantFlags & ~0x20u) | 0x80u);
    GetProgressRecord().entries[1].value |= 1;
    GetProgressRecord().entries[2].value |= 1;
    SetItemCount(g_army, 6, 2);
    // Two buff cards (3 and 5) in the ring, a status and a trait for the condition list.
    u.ring = UNIT_RING{{3, 5, 0, 0, 0}, 0, 2};
    u.status.bytes[40 >> 3] |= static_cast<u8>(1u << (40 & 7));
    u.traits[0] = 1;
    nn::diag::LogVerbose(0, "kivo: menu sample: the hero wears %u %u %u, carries %u %u, spells %u %u",
                         unsigned(u.equipment.itemIds[0]), unsigned(u.equipment.itemIds[1]),
                         unsigned(u.equipment.itemIds[2]), unsigned(u.linkedIds[0]), unsigned(u.linkedIds[1]),
                         unsigned(u.setSpells[0]), unsigned(u.setSpells[1]));
}

// The hero with the sword's own skill at level 1: the sword's finishing moves become his
// candidates in the equipment dialog.
void GiveSampleHeroSwordSkill() {
    ARMY_UNIT_SLOT& hero = g_army.roster[1];
    if (hero.inUse == 0) {
        return;
    }
    SetAbilitySlot(&hero.param, 1, 1);
    hero.param.abilities.slots[1].a = 1;
    nn::diag::LogVerbose(0, "kivo: menu sample: the hero's skills are %u %u", unsigned(hero.param.abilities.slots[0].id),
                         unsigned(hero.param.abilities.slots[1].id));
}

// The last unit of the sample army presented on its own (list mode 7): the scene of its
// leaving, then its line and the notice that it has gone.
std::vector<UnitListEntry> g_presentedEntries;
bool g_presentationOpened = false;

void OpenSampleUnitPresentation() {
    RunArmySample();
    SetUnitListMode(7);
    g_presentedEntries.assign(UnitDetailEntryCapacity, UnitListEntry{});
    const u32 count = BuildArmyUnitList(g_presentedEntries.data());
    if (count == 0) return;
    u32 last = 0;
    for (u32 i = 1; i < count; ++i)
        if (g_presentedEntries[i].rosterSlot > g_presentedEntries[last].rosterSlot) last = i;
    g_presentationOpened = OpenOrganizeUnitDetail(&g_presentedEntries[last], 1, true) != nullptr;
}

// A unit of the sortie group that is not in the army (the gravel imp, in the third member's
// record) asks to join (list mode 5); the name entry gives it the name "Wren" when asked.
UNIT_PARAM g_admittedUnit;

void OpenSampleUnitAdmit() {
    RunArmySample();
    SetUnitListMode(5);
    g_admittedUnit = g_army.roster[2].param;
    g_admittedUnit.unitId = 4;
    g_admittedUnit.nameId = 4;
    g_admittedUnit.flags = static_cast<u8>(g_admittedUnit.flags & ~0x40u);
    g_admittedUnit.rosterIndex = -1;
    g_presentedEntries.assign(UnitDetailEntryCapacity, UnitListEntry{});
    g_presentedEntries[0].unit = &g_admittedUnit;
    g_presentedEntries[0].rosterSlot = -1;
    g_presentationOpened = OpenOrganizeUnitDetail(g_presentedEntries.data(), 1, true) != nullptr;
}

void StepSampleUnitPresentation() {
    if (!g_presentationOpened) return;
    const u8 result = TakeOrganizeUnitDetailResult();
    if (result == 0) return;
    g_presentationOpened = false;
    u32 members = 0;
    for (const ARMY_UNIT_SLOT& slot : g_army.roster)
        members += slot.inUse != 0 ? 1u : 0u;
    nn::diag::LogVerbose(0, "kivo: menu sample: frame %d the presentation ends with %u, %u members left", g_frame,
                         unsigned(result), unsigned(members));
    SetUnitListMode(0);
}

} // namespace

void SetMenuSample(const char* kind) {
    g_sampleName = kind != nullptr ? kind : "";
}

void StepMenuSampleDriver() {
    const std::string& name = g_sampleName;
    if (name.empty()) return;
    if (g_frame == 0) {
        g_sample = SampleOf(name);
        if (g_sample == Sample::None)
            nn::diag::LogVerbose(
                0,
                "kivo: menu sample: unknown sample \"%s\" (message, message-window, message-choice, "
                "message-comment, command, confirm, save, load, parts-window, window, context, "
                "panes, camera, element, banner, army, system-message, direct-text, "
                "list-helpers, keyboard, organize, organize-entry, result-items, sortie-calls, sortie, status-pages, scroll-bar, notice, unit-detail, unit-finisher, battle-actions, unit-presentation, unit-admit, list-draw, item-icons)",
                name.c_str());
    }
    ++g_frame;
    if (g_sample == Sample::None || Framework::GetMenuRootWindow(0) == nullptr) return;
    if (g_sample == Sample::Sortie) {
        StepSortieSample();
        return;
    }
    if (g_sample == Sample::SortieCalls) {
        // Over the battle once its units stand on the map, as the camera sample.
        Battle* battle = GetCurrentBattle();
        if (g_opened) {
            BattleResult::StepSortieCallsSample(g_frame);
        } else if (battle != nullptr && battle->deployedCount != 0 && ++g_cameraWait >= CameraOpenDelay) {
            g_opened = true;
            BattleResult::OpenSortieCallsSample(g_frame);
        }
        return;
    }
    if (g_sample == Sample::BattleActions) {
        // Over the battle once its units stand on the map, as the camera sample.
        Battle* battle = GetCurrentBattle();
        if (g_opened) StepBattleActionsSample(g_frame);
        if (g_opened || battle == nullptr || battle->deployedCount == 0) return;
        g_opened = OpenBattleActionsSample(*battle, g_frame);
        return;
    }
    if (g_sample == Sample::Camera || g_sample == Sample::ElementList || g_sample == Sample::LineBanner) {
        // Over the battle once its units stand on the map.
        Battle* battle = GetCurrentBattle();
        if (g_opened || battle == nullptr || battle->deployedCount == 0) return;
        if (++g_cameraWait < CameraOpenDelay) return;
        if (g_sample == Sample::Camera) {
            g_opened = OpenCameraControlMenu() != nullptr;
            if (g_opened) nn::diag::LogVerbose(1, "kivo: menu sample: the camera menu opens at frame %d", g_frame);
            return;
        }
        if (g_sample == Sample::LineBanner) {
            // The weather's message, left pending as the status turns leave theirs, is shown
            // where a turn's end shows it.
            battle->endState.pendingMessage = WeatherMessageRow;
            BattleJobs::ShowPendingSystemMessage(*battle);
            g_opened = true;
            nn::diag::LogVerbose(1, "kivo: menu sample: the battle's pending message shows at frame %d", g_frame);
            return;
        }
        // As an action's element shift shows it.
        OpenElementWindow(battle);
        g_opened = g_battleHudWindowSet.element != nullptr;
        if (g_opened) nn::diag::LogVerbose(1, "kivo: menu sample: the element list opens at frame %d", g_frame);
        return;
    }
    // The army's rows are the title data's: under load its read can outlast the open frame.
    const Title::TitleCommon* titleData = Title::TitleCommon::Get();
    const bool titleDataPending = titleData != nullptr && !titleData->IsLoadEnded();
    if (!g_opened && !(g_sample == Sample::Army && titleDataPending) &&
        g_frame >= (g_sample == Sample::Window || g_sample == Sample::Save ? FadingWindowOpenFrame : OpenFrame)) {
        g_opened = true;
        if (g_sample == Sample::Message || g_sample == Sample::MessageVariant1)
            OpenMessage(g_sample == Sample::MessageVariant1 ? 1 : 0,
                        g_sample == Sample::MessageVariant1 ? SampleLongMessage : SampleMessage);
        if (g_sample == Sample::MessageChoice) OpenMessage(0, SampleChoice);
        if (g_sample == Sample::MessageComment) OpenComment();
        if (g_sample == Sample::Command) OpenCommand();
        if (g_sample == Sample::Confirm) OpenConfirm();
        if (g_sample == Sample::Save || g_sample == Sample::Load) OpenSaveLoad(g_sample == Sample::Save);
        if (g_sample == Sample::PartsWindow || g_sample == Sample::Window) OpenPartsWindow();
        if (g_sample == Sample::ItemIcons) OpenPartsWindow("mn_sample_window");
        if (g_sample == Sample::ContextMenu) OpenContextMenu();
        if (g_sample == Sample::ScrollBar) OpenScrollBarSample();
        if (g_sample == Sample::Notice) QueueSampleNotices();
        if (g_sample == Sample::Panes) OpenPanesWindow();
        if (g_sample == Sample::Army) RunArmySample();
        if (g_sample == Sample::SystemMessage) OpenSampleSystemMessage();
        if (g_sample == Sample::ListHelpers) OpenLayoutHelpersSample();
        if (g_sample == Sample::Organize) OpenSampleOrganize();
        if (g_sample == Sample::OrganizeEntry) OpenSampleOrganize(true);
        if (g_sample == Sample::ResultItems) BattleResult::OpenResultItemsSample();
        if (g_sample == Sample::StatusPages) OpenStatusPagesSample();
        // The organize top, whose first unit the script opens in the unit detail; the story has
        // opened the release of units.
        if (g_sample == Sample::UnitDetail || g_sample == Sample::UnitFinisher) {
            SetVariable(GameFlagWorkStore(), UnitDetailReleaseFlag, 1);
            OpenSampleOrganize();
            EquipSampleDetailUnit();
            if (g_sample == Sample::UnitFinisher) {
                GiveSampleHeroSwordSkill();
            }
        }
        if (g_sample == Sample::UnitPresentation) OpenSampleUnitPresentation();
        if (g_sample == Sample::UnitAdmit) OpenSampleUnitAdmit();
        if (g_sample == Sample::ListDraw) OpenListDrawSample();
    }
    if (!g_opened) return;
    if (g_sample == Sample::Message || g_sample == Sample::MessageVariant1 || g_sample == Sample::MessageChoice)
        StepMessage();
    if (g_sample == Sample::MessageComment) StepComment();
    if (g_sample == Sample::Command) StepCommand();
    if (g_sample == Sample::Confirm) StepConfirm();
    if (g_sample == Sample::Save || g_sample == Sample::Load) StepSaveLoad();
    if (g_sample == Sample::PartsWindow) StepPartsWindow();
    if (g_sample == Sample::ItemIcons) StepItemIconsSample();
    if (g_sample == Sample::Window) StepTransitionWindow();
    if (g_sample == Sample::ContextMenu) StepContextMenu();
    if (g_sample == Sample::ScrollBar) StepScrollBarSample();
    if (g_sample == Sample::Panes) StepPanesWindow();
    if (g_sample == Sample::SystemMessage) StepSampleSystemMessage();
    if (g_sample == Sample::DirectText) StepDirectTextSample();
    if (g_sample == Sample::ListHelpers) StepLayoutHelpersSample();
    if (g_sample == Sample::Keyboard) StepKeyboardSample();
    if (g_sample == Sample::Organize || g_sample == Sample::OrganizeEntry) StepSampleOrganize();
    if (g_sample == Sample::ResultItems) BattleResult::StepResultItemsSample(g_frame);
    if (g_sample == Sample::StatusPages) StepStatusPagesSample(g_frame);
    if (g_sample == Sample::UnitDetail || g_sample == Sample::UnitFinisher) StepSampleOrganize();
    if (g_sample == Sample::UnitPresentation || g_sample == Sample::UnitAdmit) StepSampleUnitPresentation();
    if (g_sample == Sample::ListDraw) StepListDrawSample(g_frame);
}

void EndMenuSampleDriver() {
    EndDirectTextSample();
    EndKeyboardSample();
    EndLayoutHelpersSample();
    if (g_sample == Sample::ListDraw) EndListDrawSample();
    if (g_sample == Sample::ResultItems) BattleResult::EndResultItemsSample();
    if (g_sample == Sample::StatusPages) EndStatusPagesSample();
    // The poll is what frees the system message; an unfinished one goes with the menus.
    if (g_sample == Sample::SystemMessage && GetSystemMessage() != nullptr)
        CloseCommonMessageWindow(GetSystemMessage());
    if (g_messageWindow != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_messageWindow);
    g_messageWindow = nullptr;
    if (g_message != nullptr) g_message->Abort();
    g_message = nullptr;
    DestroyMessageWindow(g_comment);
    g_comment = nullptr;
    if (g_messageWindowSound.playSe == LoggedMessageSe) g_messageWindowSound.playSe = g_messagePlaySe;
    g_command = g_subMenu = nullptr;
    g_scrollBar = nullptr;
    if (g_panesWindow != nullptr && !g_panesWindow->destroyed)
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, g_panesWindow);
    g_panesWindow = nullptr;
    if ((g_sample == Sample::Save || g_sample == Sample::Load) && g_menuSaveLoadManager != nullptr)
        g_menuSaveLoadManager->Close(true);
}

} // namespace Kivo::Application
