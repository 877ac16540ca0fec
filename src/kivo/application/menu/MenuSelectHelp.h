#pragma once
// The select help: the explanation mode over every menu screen. Opened by the help button or
// the system button's help, it marks each pane on screen that carries an explanation row, and a
// text box beside the chosen marker explains the thing under it. Directions (or the pointer)
// move between markers; cancel, the help button or a tap leave. One resident window.
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}
namespace ks::lyt {
class TextPane;
}

namespace Kivo::Application {

class MenuSelectHelpListener;

// The select-help tables of the menu data: the kind table (8-byte rows {i32 kind, i32 menu
// text id}, row = explanation row), the per-kind texts (12-byte rows {i32 kind, i32 id, i32 menu
// text id}) and the default text (first i32 of its one row).
inline constexpr u32 SelectHelpKindWord = 87;
inline constexpr u32 SelectHelpTextWord = 88;
inline constexpr u32 SelectHelpDefaultWord = 85;

struct SelectHelpKindRow {
    i32 kind = -1; // -1: no such row
    i32 textId = -1;
};
SelectHelpKindRow GetSelectHelpKind(i32 row);
// The menu text id that kind `kind` gives target id `id`; -1 when its table has none.
i32 GetSelectHelpKindText(i32 kind, i32 id);
// The text shown while no target is chosen; -1 without one.
i32 GetDefaultSelectHelpText();
// Copies `text` into `out` (capacity bytes), cut before the first character that does not fit.
u32 CutSelectHelpText(const char* text, char* out, u32 capacity);

// Direction 0 up, 1 right, 2 down, 3 left from (fromX, fromY): the best of the enabled targets
// (lowest distance weighted by how far off the direction it lies, within ±84 degrees), the
// earlier one on a tie; -1 without a candidate.
struct SelectHelpPoint {
    f32 x = 0, y = 0;
    bool enabled = true;
};
i32 FindSelectHelpTarget(const SelectHelpPoint* targets, i32 count, i32 current, int direction);

class MenuSelectHelpIcon : public Framework::MenuWindowWrap {
public:
    static constexpr u32 ImagePane = 0xF822975Du, FramePane = 0x612BC6E7u;
    static MenuSelectHelpIcon* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetSelected(bool on);
    void Place(i32 px, i32 py);
    void Deactivate();

    u8 selected = 0;
    Framework::MenuDrawObject* image = nullptr;
    Framework::MenuDrawObject* frame = nullptr;
};

class MenuSelectHelpText : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FramePanes[2] = {0x1F9ABA5Au, 0x49C01DDCu};
    static constexpr u32 TextPane = 0x91535293u;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetText(const char* text, bool right, u8 alpha);

    u8 closed = 1;
    Framework::MenuDrawObject* frames[2] = {};
    Framework::MenuDrawObject* text = nullptr;
    f32 baseY = 0;
    i32 lines = 3;
    f32 lineHeight = 0;
    f32 lastY = -1.0f;
    u8 onRight = 0;
};
MenuSelectHelpText* CreateMenuSelectHelpText();

// The explanation of a target with the kind `row` gives its help row and target id `id`: a menu
// text's help, a skill's help (24), a status (25), an action (26), an item or ability (28), a
// movement kind's action (44). Null for kinds that give none here: 27 is built at selection
// (BuildRowKindText), 43 is the help line's own text, kinds above 44 give nothing.
const char* SelectHelpKindText(const SelectHelpKindRow& row, i32 id);
inline constexpr i32 SelectHelpBuiltKind = 27;
inline constexpr i32 SelectHelpRowTemplate = 3671;
// Kind 27: text row 3671's template filled with the class row's label (the id's low byte is the
// row, bit 8 the label) and the row's ability text. Answers the bytes written.
u32 BuildRowKindText(i32 id, char* out, u32 capacity);

class MenuSelectHelp : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
public:
    static constexpr u32 UpperAnchorPane = 0xFF4F5344u, LowerAnchorPane = 0x884863D2u;
    enum Phase : i32 { PhaseCapture = 0, PhaseBuild = 1, PhaseInteractive = 2, PhaseClosing = 4 };
    static constexpr i32 HelpLineKind = 43;
    static constexpr i32 TextBufferSize = 1024;

    // Made once at start-up (priority 70, closed, listening to the system button).
    static MenuSelectHelp* Create();
    static MenuSelectHelp* Current();

    MenuSelectHelp();
    ~MenuSelectHelp() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButtonDecide() override;

    // Forgets the chosen target and captures and builds the targets again.
    void Refresh();
    void AddListener(MenuSelectHelpListener* listener);
    void RemoveListener(MenuSelectHelpListener* listener);
    // Every condition under which the help may open now.
    bool CanOpen() const;
    void BuildTargets();
    void SelectTarget(i32 index, bool immediate);
    void PlaceText(bool upper, bool immediate);
    i32 HitTestTarget(f32 px, f32 py) const;

    Framework::MenuDrawObject* upperAnchor = nullptr;
    Framework::MenuDrawObject* lowerAnchor = nullptr;
    MenuSelectHelpText* textBox = nullptr;
    std::vector<MenuSelectHelpIcon*> icons;
    std::vector<MenuSelectHelpListener*> listeners;
    i32 targetCount = 0;
    i32 current = -1;
    i32 helpLineTarget = -1;
    u8 helpLineAlpha = 255;
    i16 rememberedX = 0, rememberedY = 0;
    i32 rememberedTag = 0;
    u8 remembered = 0;
    std::vector<u8> enabled;
    std::vector<const char*> texts;
    char textBuffer[TextBufferSize] = {};
    u8 closed = 1;
    u8 blockCountdown = 0;
    i32 phase = PhaseCapture;
    u8 openedByTouch = 0;
    u8 refreshRequested = 0;
    u8 padOpening = 1;

private:
    void OnCreate();
    void OnUpdate();
    void OnInput();
    void Close();
    const char* Explain(i32 index);
};

// Opens the resident select help under menu layer 1 (nothing without it).
void OpenSelectHelp();
void DestroySelectHelp();
bool IsSelectHelpClosed();
// The select help's overlay frame: menu layer 1 with input.
void UpdateSelectHelpLayer();
// The alpha byte of a text draw object's colour.
void SetTextAlpha(Framework::MenuDrawObject* text, u8 alpha);

// The text box's measures. The laid-out lines of the text in a draw object's text pane; 0 for
// any other pane or before a text is laid out.
i32 GetTextLineCount(const Framework::MenuDrawObject* object);
// The laid-out height of that text; 0 as above.
f32 GetTextLineExtent(const Framework::MenuDrawObject* object);
// A text pane's line height in pixels: its size by the pane's vertical scale (as 16.16). Our
// layouts keep no line-size byte, so the size is the style's fixed line advance, else its glyph
// height with its line spacing, else the font's line height rounded up.
i32 GetTextPaneLineHeight(const ks::lyt::TextPane& pane);

} // namespace Kivo::Application
