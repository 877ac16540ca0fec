#include "kivo/application/menu/ListDrawSample.h"

#include <memory>
#include <new>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/framework/MenuDrawObject.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr int RowCount = 8, ShownRows = 4, RowWidth = 200, RowHeight = 24;
constexpr int ListX = 140, ListY = 70;
constexpr int ScrollFrame = 40, BackFrame = 80;

class ListDrawWindow final : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg&) override { return 0; }
};

ListDrawWindow* g_window = nullptr;
Framework::MenuListTable* g_table = nullptr;
Framework::ChipTexture g_shades[2];

constexpr u32 Blue = 0xFFDC6E3Cu, Green = 0xFF5AAA28u, Gold = 0xFF30C8F0u; // packed red lowest
i32 g_row = -1;                                                            // the row the list asks for
i32 g_heldRows[2] = {}; // the cursor and second-highlight rows, drawn last

// The row's colour by the state's alpha and brightness: the list's shadow pass draws it dark and
// faint.
u32 Shaded(u32 colour, u32 alpha, u32 brightness) {
    u32 out = (alpha & 0xFF) << 24;
    for (int c = 0; c < 3; ++c)
        out |= (((colour >> (8 * c)) & 0xFF) * (brightness & 0xFF) / 255) << (8 * c);
    return out;
}

// The one object of the draw window's set: the row the list asks for, where the list puts it.
class RowObject final : public Framework::MenuDrawObject {
public:
    void Draw(Ov::Graphics::CommandContext& c, Framework::MenuDrawState& s) override {
        const bool held = g_row == g_heldRows[0] || g_row == g_heldRows[1];
        const u32 colour = held ? Gold : g_row % 2 == 0 ? Blue : Green;
        Framework::MenuSpriteContext sprite;
        const i32 x = static_cast<i32>(s.x), y = static_cast<i32>(s.y);
        Framework::DrawColorRect(sprite, c, x, y, x + RowWidth, y + RowHeight,
                                 Framework::SpriteColorsOf(Shaded(colour, s.alpha, s.brightness)));
    }
};

bool AskRow(void*, void*, Framework::MenuListTable* list, Framework::MenuDrawObjectList*, i32 index) {
    g_row = index;
    g_heldRows[0] = list->CurrentIndex();
    g_heldRows[1] = list->secondHighlight;
    return true;
}

// The draw window's set with the row object, made as the windows' own sets are (the window
// frees it).
bool GiveRowObject(Framework::MenuWindow* w) {
    void* block = Ov::Memory::Allocate(sizeof(Framework::MenuDrawObjectList), 8, Ov::Memory::MS_MENU, __FILE__, 0);
    void* slots = Ov::Memory::Allocate(sizeof(Framework::MenuDrawObject*), 16, Ov::Memory::MS_MENU, __FILE__, 0);
    void* object = Ov::Memory::Allocate(sizeof(RowObject), 8, Ov::Memory::MS_MENU, __FILE__, 0);
    if (block == nullptr || slots == nullptr || object == nullptr) {
        Ov::Memory::Free(block);
        Ov::Memory::Free(slots);
        Ov::Memory::Free(object);
        return false;
    }
    auto* set = ::new (block) Framework::MenuDrawObjectList();
    auto* row = ::new (object) RowObject();
    row->flags = Framework::MenuDrawObject::FlagVisible;
    row->insideList = 1; // drawn by the list only
    set->objects = static_cast<Framework::MenuDrawObject**>(slots);
    set->objects[0] = row;
    set->count = 1;
    w->drawObjects = set;
    return true;
}

void ScrollTo(int row, int frame) {
    if (g_table == nullptr) return;
    g_table->scrollRow = static_cast<i16>(row);
    g_table->ApplyScroll();
    nn::diag::LogVerbose(0, "kivo: menu sample: the shaded list shows rows %d-%d of %d at frame %d", row + 1,
                         row + ShownRows, RowCount, frame);
}

} // namespace

void OpenListDrawSample() {
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    auto solid = [](u32 colour) { return [colour](int, int) { return colour; }; };
    if (root == nullptr || !Framework::MakeShadeTexture(g_shades[0], 16, 16, solid(0xFF78E6FAu)) ||
        !Framework::MakeShadeTexture(g_shades[1], 16, 16, solid(0xFFC85AE6u))) {
        nn::diag::LogVerbose(0, "kivo: menu sample: no shaded list");
        return;
    }
    g_window = Framework::NewMenuWindow<ListDrawWindow>();
    if (g_window == nullptr) return;
    g_window->Open(0, nullptr);
    Framework::MenuWindow::AddChild(root->root, g_window);
    Framework::ListTableParams p;
    p.owner = g_window;
    p.columns = 1;
    p.cellWidth = RowWidth;
    p.cellHeight = RowHeight;
    p.itemCount = RowCount;
    p.flags = Framework::ListTableParams::Passive | Framework::ListTableParams::TemplateDrawing;
    g_table = Framework::MenuListTable::Create(p);
    if (g_table == nullptr || !GiveRowObject(g_table->contentWindow)) return;
    g_table->templateDraw = AskRow;
    // The cursor on the second row and the fourth highlighted: both come last, over a shadow.
    g_table->cursorRow = 1;
    g_table->drawCursorLast = 1;
    g_table->secondHighlight = 3;
    // The list window is the visible area; the draw window holds every row.
    Framework::MenuWindow::SetScreenPosition(g_table->listWindow, ListX, ListY);
    g_table->listWindow->height = ShownRows * RowHeight;
    g_table->contentWindow->height = RowCount * RowHeight;
    g_table->listWindow->flags |= Framework::MenuWindowFlags::ListEdgeShading;
    g_table->flags |= Framework::ListFlag::VerticalShading;
    g_table->shadeTextureA = &g_shades[0];
    g_table->shadeTextureB = &g_shades[1];
    Framework::MenuWindow::AddChild(g_window, g_table->listWindow);
    nn::diag::LogVerbose(0, "kivo: menu sample: a shaded list of %d rows, %d shown, at (%d, %d)", RowCount, ShownRows,
                         ListX, ListY);
}

void StepListDrawSample(int frame) {
    if (g_table == nullptr) return;
    if (frame == ScrollFrame) ScrollTo(2, frame);
    if (frame == BackFrame) ScrollTo(0, frame);
}

void EndListDrawSample() {
    g_window = nullptr;
    g_table = nullptr;
    for (Framework::ChipTexture& c : g_shades)
        c = Framework::ChipTexture{};
}

} // namespace Kivo::Application
