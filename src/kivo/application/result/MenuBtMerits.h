#pragma once
// The objective card of a battle: the stage's title, up to three condition lines and the merit
// list (the battle's bonus entries with their achieved state). The battle menu opens it as a
// dialog for the current stage; the sortie list opens it for a chosen battle, as a dialog or as
// a start banner that closes at the first press. One card exists at a time and is reused.
#include "common/Types.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

// The objective rows share the start-cell table's rows (catalogue entry 12): the stage name id
// at byte 22, the condition kinds at bytes 78, 80 and 82 (kind 0: no line).
constexpr u32 ObjectiveCatalogueEntry = 12;
constexpr u32 ObjectiveNameByte = 22;
// Stage names are text-table rows from here on, by name id.
constexpr u32 StageTextRow = 3720;
// Game variables (descriptor rows, byte-sized) of the current stage's name id and variant, and
// the 16-bit one of its objective row.
constexpr int StageNameVariable = 320, StageVariantVariable = 321;
constexpr int ObjectiveVariableRow = 100;
// The menu text shown under the title by default.
constexpr i32 MeritsSecondText = 157;

class MenuBtMerits final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_bt_merits";
    // Pane ids of the sample layout: the dialog frame, the banner, the three title copies, the
    // second text, the condition list with its line text, the merit list and its row parts.
    static constexpr u32 FramePane = 2, BannerPane = 3, TitlePanes[3] = {4, 5, 6}, SecondPane = 7;
    static constexpr u32 ConditionListPane = 10, ConditionTextPane = 12;
    static constexpr u32 MeritListPane = 20, RowNamePane = 22, RowCountPane = 23, RowTextPane = 24, RowFramePane = 25,
                         RowAchievedPane = 26;
    static constexpr i32 MeritCapacity = 10;
    static constexpr i32 DefaultPriorityOffset = -15;
    enum : i32 { StateOpening = 0, StateOpen = 1, StateClosing = 2, StateClosed = 3 };
    enum : i32 { ModeStage = 0, ModeDialog = 1, ModeBanner = 2 };

    struct Param {
        i32 priorityOffset = DefaultPriorityOffset;
        const char* title = nullptr;
        const char* second = nullptr; // null: menu text 157
        const char* lines[3] = {};
        u8 lineCount = 0;
        i32 mode = ModeStage;
    };

    // The texts of a stage objective card, kept until the next card is built.
    struct ObjectiveTexts {
        char title[512] = {};
        char lines[3][512] = {};
        u8 lineCount = 0;
    };
    // Kind 0: the current stage (its name and variant from the byte variables, its row from the
    // 16-bit variable); kinds 1 and 2: objective row `id`; any other kind: no title.
    static void BuildStageObjective(int kind, int id, ObjectiveTexts& out);
    // The banner's opening animation for a merit count.
    static const char* StartAnimation(i32 meritCount);

    static void ShowStageObjective(int kind, int id, int priorityOffset = DefaultPriorityOffset);
    static void Show(const Param& param);
    static bool IsClosed();
    static void Close();
    static MenuBtMerits* Instance();

    u64 Procedure(const Framework::WindowMsg& msg) override;
    ~MenuBtMerits() override;

    void onCreate(i32 priorityOffset);
    void onUpdate(const Framework::MenuInputState& in);
    void onOpen();
    void onInput(const Framework::MenuInputState& in);

    char titleBuffer[1024] = {};
    char secondBuffer[1024] = {};
    char lineBuffers[3][512] = {};
    Framework::MenuDrawObject* titles[3] = {};
    Framework::MenuDrawObject* second = nullptr;
    Framework::MenuDrawObject* conditions = nullptr;
    Framework::MenuDrawObject* merits = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* banner = nullptr;
    ResultBonusEntry meritRows[MeritCapacity] = {};
    i32 meritCount = 0;
    i32 mode = ModeStage;
    i32 state = StateClosed;
    Param param;

private:
    void FillMeritRows();
    Framework::MenuDrawObject* Part(Framework::MenuDrawObject* list, i32 row, u32 id) const;
};

} // namespace Kivo::Application
